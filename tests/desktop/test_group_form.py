"""“+ 그룹” in the default theme opens the group form where the user sees it; the group
made there is listed and stored."""

GROUP = "Travel"


def run(d):
    with d.step("start"):
        d.start()
    with d.step("click + 그룹"):
        d.click(d.find("push button", "+ 그룹", page=True))
    with d.step("the group form is in sight"):
        name = d.in_sight(d.find("entry", "그룹 이름", page=True))
        d.in_sight(d.find("push button", "저장", within=name.parent))
    with d.step("name the group and save it"):
        d.click(name)
        d.type(GROUP)
        d.key("Return")
        d.in_sight(d.find("toggle button", GROUP, page=True))
        d.wait_until_gone("entry", "그룹 이름", page=True)
    with d.step("the group is stored"):
        d.wait_for(lambda: any(g.get("name") == GROUP for g in d.stored()["groups"]),
                   "the group in state.vault")
