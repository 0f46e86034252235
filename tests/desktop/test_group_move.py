"""The card list's own “그룹 이동” (the default theme's one way to put a card into a
group): choose the card, choose the group from the menu, and the card is moved."""

from zindle_desktop import Failed

GROUP = "업무"
TITLE = "Move me"


def run(d):
    with d.step("seed a group and a card, and start"):
        made = d.seed({"groups": [GROUP], "cards": [{"title": TITLE, "value": "to file away"}]})
        d.start()
    with d.step("click 편집 under the list and choose the card"):
        d.click(d.find("push button", "항목 편집", page=False))
        d.click(d.find("check box", f"‘{TITLE}’ 카드 선택", within=d.card_row(TITLE)))
    with d.step("click 그룹 이동"):
        d.click(d.find("push button", "선택한 카드 그룹 이동", page=False))
    with d.step(f"choose {GROUP} in the menu"):
        d.click(d.find("menu item", GROUP, page=False))
        d.wait_until_gone("menu item", GROUP, page=False)
    with d.step("the card is in the group"):
        wanted = made["groups"][GROUP]

        def moved():
            card = next(c for c in d.stored()["items"] if c["title"] == TITLE)
            return card.get("groupID") == wanted

        try:
            d.wait_for(moved, f"the card in group {GROUP} in state.vault", timeout=10)
        except Failed as failure:
            notice = d.find_now("alert", "알림", page=False)
            said = f"; the list says {notice.content()!r}" if notice else ""
            raise Failed(f"{failure}{said}") from None
