"""A screen reader's view of the page where the page draws the card list itself
("pink"): the page is part of the program's accessibility tree, its cards are list
items named by their titles, and each card's own buttons say which card they act on
("‘장보기’ 더 보기"), so that a button heard alone is not just "더 보기"."""

from zindle_desktop import Failed

TITLES = ["장보기", "회의 메모"]


def run(d):
    with d.step("seed two memos in the pink theme and start"):
        d.seed({"settings": {"theme": "pink"},
                "cards": [{"title": title, "value": f"{title} 본문"} for title in TITLES]})
        d.start(native_list=False)
    with d.step("every card's buttons name their card"):
        nodes = d.nodes()
        for title in TITLES:
            item = d.find_now("list item", page=True, nodes=nodes,
                              where=lambda n, t=title: t in (n.name or ""))
            if item is None:
                raise Failed(f"no list item of the page is named after {title!r}")
            buttons = [n for n in nodes if n.page and n.showing and n.within(item) and
                       n.role in ("push button", "toggle button")]
            if not buttons:
                raise Failed(f"the card {title!r} shows no button")
            unnamed = [b for b in buttons if title not in (b.name or "")]
            if unnamed:
                raise Failed(f"buttons of {title!r} that do not name it: {unnamed}")
