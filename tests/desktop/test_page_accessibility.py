"""A screen reader's view of the page where the page draws the card list itself
("pink"): the page is part of the program's accessibility tree, its cards are list
items of a list named "카드" and named by their titles, and each card's own buttons
say which card they act on ("‘장보기’ 더 보기"), so that a button heard alone is not
just "더 보기". The calendar's items are a list as well."""

from zindle_desktop import Failed

TITLES = ["장보기", "회의 메모"]
EVENT = "Dentist"


def run(d):
    with d.step("seed two memos in the pink theme and start"):
        d.seed({"settings": {"theme": "pink"},
                "cards": [{"title": title, "value": f"{title} 본문"} for title in TITLES]})
        d.start(native_list=False)
    with d.step("the cards are items of a list, and every card's buttons name their card"):
        nodes = d.nodes()
        for title in TITLES:
            item = d.find_now("list item", page=True, nodes=nodes,
                              where=lambda n, t=title: t in (n.name or ""))
            if item is None:
                raise Failed(f"no list item of the page is named after {title!r}")
            if item.parent is None or (item.parent.role, item.parent.name) != ("list", "카드"):
                raise Failed(f"the card {title!r} lies in {item.parent}, not the list 카드")
            buttons = [n for n in nodes if n.page and n.showing and n.within(item) and
                       n.role in ("push button", "toggle button")]
            if not buttons:
                raise Failed(f"the card {title!r} shows no button")
            unnamed = [b for b in buttons if title not in (b.name or "")]
            if unnamed:
                raise Failed(f"buttons of {title!r} that do not name it: {unnamed}")
    with d.step("a calendar item is an item of the calendar's list"):
        d.click(d.find("page tab", "도구", page=True))
        calendar = d.find("heading", "일정", page=True).parent
        d.click(d.find("entry", "일정 이름", within=calendar))
        d.type(EVENT)
        d.click(d.find("push button", "추가", within=calendar))
        item = d.find("list item", page=True, within=calendar,
                      where=lambda n: EVENT in (d.bus.text(n.ref) or n.name or ""))
        if item.parent is None or (item.parent.role, item.parent.name) != ("list", "일정 목록"):
            raise Failed(f"the calendar item lies in {item.parent}, not the list 일정 목록")
