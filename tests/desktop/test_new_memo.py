"""“항목 추가” where the page draws the card list ("pink"; the default theme adds cards
through its own list): the editor opens where the user sees it, what is typed goes
into it, and the saved card shows in the card list and lies in state.vault, where the
next start finds it."""

TITLE = "Groceries 장보기"
BODY = "milk and eggs"


def run(d):
    with d.step("start over an empty store"):
        d.seed({"settings": {"theme": "pink"}})
        d.start(native_list=False)
    with d.step("click 항목 추가"):
        d.click(d.find("push button", "항목 추가", page=True))
    with d.step("the title field is in sight"):
        title = d.in_sight(d.find("entry", "제목"))
    with d.step("type a title and a text"):
        d.click(title)
        d.type(TITLE, into=title)
        body = d.in_sight(d.find(None, "내용", where=lambda n: n.window == title.window
                                 and n.role in ("entry", "text")))
        d.click(body)
        d.type(BODY, into=body)
        d.wait_for(lambda: title.content() == TITLE, f"the title field to hold {TITLE!r}",
                   timeout=5)
    with d.step("click 저장"):
        d.click(d.find("push button", "저장", page=title.page,
                       where=lambda n: n.window == title.window))
    with d.step("the card is in the card list"):
        d.find("list item", page=True, where=lambda n: TITLE in (n.name or ""))
    with d.step("state.vault holds the card"):
        d.wait_for(lambda: any(card.get("title") == TITLE and card.get("value") == BODY
                               for card in d.stored()["items"]), "the card in state.vault")
    with d.step("after a restart the card is listed again"):
        d.quit()
        d.start(native_list=False)
        d.find("list item", page=True, where=lambda n: TITLE in (n.name or ""))
