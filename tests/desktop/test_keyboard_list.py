"""The default theme by keyboard alone: Tab from the page's search reaches the native
card list at its place in the page's order, Shift+Tab from its first card goes back
into the page, and Ctrl+N opens the list's new-card window from anywhere in the panel."""

from zindle_desktop import FOCUSED, Failed

TITLE = "Tab target"


def focused_in_list(d):
    nodes = d.nodes()
    native = d.native_list(nodes)
    if native is None:
        return None
    return next((n for n in nodes if n.has(FOCUSED) and n.within(native)), None)


def run(d):
    with d.step("seed a card and start"):
        d.seed({"cards": [{"title": TITLE, "value": "reached by Tab"}]})
        d.start()
    with d.step("Tab from the search reaches the card list's first card"):
        d.click(d.find("entry", "카드 검색", page=True))
        reached = None
        for _ in range(20):
            d.key("Tab")
            try:
                reached = d.wait_for(lambda: focused_in_list(d), "the focus in the card list",
                                     timeout=1.5)
                break
            except Failed:
                continue
        if reached is None:
            raise Failed("20 presses of Tab never reached the card list")
        if not reached.within(d.card_row(TITLE)):
            raise Failed(f"Tab reached {reached} first, not the card {TITLE!r}")
    with d.step("Shift+Tab goes back into the page"):
        d.key("shift+Tab")
        d.wait_for(lambda: focused_in_list(d) is None and
                   d.find_now(page=True, where=lambda n: n.has(FOCUSED)),
                   "the focus back in the page")
    with d.step("Ctrl+N opens the new-card window"):
        d.key("ctrl+n")
        window = d.find("frame", "새 카드")
    with d.step("취소 closes it"):
        d.click(d.find("push button", "취소", within=window))
        d.wait_until_gone("frame", "새 카드")
