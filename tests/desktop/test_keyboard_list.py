"""The default theme by keyboard alone: Tab from the page's search reaches the native
card list at its place in the page's order, Shift+Tab from its first card goes back
into the page and Tab comes back, Alt+↓ moves the focused card, Ctrl+F from the
list goes to the page's search, a click on the page (its settings) takes the keyboard
from the list, and Ctrl+N opens the list's new-card window from anywhere in the
panel. A screen reader gets the list as a list of its cards in their order on
screen, each button naming its card; "내용 복사" says "복사했어요." in the list."""

import re

from zindle_desktop import FOCUSED, Failed

TITLE = "Tab target"
SECOND = "Second card"


def focused_in_list(d):
    nodes = d.nodes()
    native = d.native_list(nodes)
    if native is None:
        return None
    return next((n for n in nodes if n.has(FOCUSED) and n.within(native)), None)


def tab_into_list(d):
    """Tabs from the page's search until the list has the keyboard; where it went."""
    d.click(d.find("entry", "카드 검색", page=True))
    for _ in range(20):
        d.key("Tab")
        try:
            return d.wait_for(lambda: focused_in_list(d), "the focus in the card list",
                              timeout=1.5)
        except Failed:
            continue
    raise Failed("20 presses of Tab never reached the card list")


def rows_on_screen(d):
    """The list's items as a screen reader reads them, and their names by place."""
    nodes = d.nodes()
    listed = d.find_now("list", "카드", page=False, within=d.native_list(nodes), nodes=nodes)
    if listed is None:
        raise Failed("the card list is not a list")
    items = [n for n in nodes if n.role == "list item" and n.parent == listed and n.showing]
    by_place = [n.name for n in sorted(items, key=lambda n: n.rect[1])]
    return nodes, items, by_place


def run(d):
    with d.step("seed two cards and start"):
        d.seed({"cards": [{"title": TITLE, "value": "reached by Tab"},
                          {"title": SECOND, "value": "below it"}]})
        d.start()
    with d.step("a screen reader gets the cards in order, each button naming its card"):
        nodes, items, by_place = rows_on_screen(d)
        if [n.name for n in items] != by_place or by_place != [TITLE, SECOND]:
            raise Failed(f"the list reads {[n.name for n in items]}, on screen {by_place}")
        for item in items:
            buttons = [n for n in nodes if n.role == "push button" and n.within(item)]
            unnamed = [b for b in buttons if f"‘{item.name}’" not in b.name]
            if not buttons or unnamed:
                raise Failed(f"buttons of {item.name!r} that do not name it: {unnamed or 'none'}")
    with d.step("Tab from the search reaches the card list's first card"):
        reached = tab_into_list(d)
        if not reached.within(d.card_row(TITLE)):
            raise Failed(f"Tab reached {reached} first, not the card {TITLE!r}")
    with d.step("Shift+Tab goes back into the page"):
        d.key("shift+Tab")
        d.wait_for(lambda: focused_in_list(d) is None and
                   d.find_now(page=True, where=lambda n: n.has(FOCUSED)),
                   "the focus back in the page")
    with d.step("Tab comes back to the card, and Alt+↓ moves it down"):
        d.key("Tab")
        d.wait_for(lambda: (focus := focused_in_list(d)) and focus.within(d.card_row(TITLE)),
                   f"the focus on {TITLE!r} again")
        d.key("alt+Down")
        d.wait_for(lambda: rows_on_screen(d)[2] == [SECOND, TITLE], "the card moved down")
        if not focused_in_list(d).within(d.card_row(TITLE)):
            raise Failed("the focus did not stay with the moved card")
    with d.step("a click on the page's 설정 gives it the keyboard, which the list keeps no more"):
        d.click(d.find("push button", "설정", page=True))
        theme = d.find("combo box", re.compile("^테마"), page=True)
        d.wait_for(lambda: d.focused(theme) and focused_in_list(d) is None,
                   "the keyboard in the settings, not in the list", timeout=5)
        d.key("Tab")
        d.wait_for(lambda: d.find_now("check box", "움직임 줄이기", page=True, where=d.focused),
                   "Tab moving on in the settings")
        d.click(d.find("push button", "닫기", page=True))
        tab_into_list(d)
    with d.step("Ctrl+F in the list goes to the search"):
        d.key("ctrl+f")
        d.wait_for(lambda: d.find_now("entry", "카드 검색", page=True, where=d.focused),
                   "the focus in the search field")
    with d.step("내용 복사 says so"):
        d.click(d.find("push button", f"‘{TITLE}’ 내용 복사", within=d.card_row(TITLE)))
        d.find_in_sight("alert", "알림", text="복사했어요.", page=False)
    with d.step("Ctrl+N opens the new-card window"):
        d.key("ctrl+n")
        window = d.find("frame", "새 카드")
    with d.step("취소 closes it"):
        d.click(d.find("push button", "취소", within=window))
        d.wait_until_gone("frame", "새 카드")
