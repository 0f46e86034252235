"""The page by keyboard alone. In the default theme Ctrl+N from the tools opens the
card list's new-card window, and the theme is changed in the settings by keys. In a
theme whose list the page draws: arrows on the 카드 | 도구 tabs show the focus ring
also after a click, Ctrl+F from the tools finds the search, Alt+↓ on a card's ⋯ moves
the card, Ctrl+S saves the editor and the card saved has the focus, and a delete asks
with the focus on "취소", after which the card below the deleted one has the focus."""

import os
import re
import subprocess
import tempfile

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from zindle_desktop import FOCUSED, Failed  # noqa: E402

TITLES = ["첫째", "둘째", "셋째"]


def screen():
    """The screen as it is now."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "screen.png")
        subprocess.run(["import", "-window", "root", path], check=True, timeout=20)
        return GdkPixbuf.Pixbuf.new_from_file(path)


def luminance(pixel):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * linear(pixel[0]) + 0.7152 * linear(pixel[1]) + 0.0722 * linear(pixel[2])


def contrast(a, b):
    x, y = sorted((luminance(a), luminance(b)), reverse=True)
    return (x + 0.05) / (y + 0.05)


def band_above(shot, rect):
    """The pixels of the rows just above `rect`, across its middle half, where a focus
    ring drawn around it lies."""
    x, y, w, _ = rect
    data = shot.get_pixels()
    stride, channels = shot.get_rowstride(), shot.get_n_channels()
    return [tuple(data[row * stride + col * channels:row * stride + col * channels + 3])
            for row in range(y - 3, y) for col in range(x + w // 4, x + 3 * w // 4)]


def focused_node(d):
    """The innermost showing node with the focus (the page's document has it too)."""
    focused = [n for n in d.nodes() if n.showing and n.has(FOCUSED)]
    return focused[-1] if focused else None


def wait_focus(d, what, test, timeout=10):
    """Waits until the node with the keyboard focus passes `test`; says which has it
    when it never does."""
    seen = []

    def look():
        node = focused_node(d)
        seen[:] = [node]
        return node if node is not None and test(node) else None

    try:
        return d.wait_for(look, what, timeout=timeout)
    except Failed as failure:
        raise Failed(f"{failure}; the focus is on {seen[0]}") from None


def stored_titles(d):
    return [card["title"] for card in d.stored()["items"]]


def run(d):
    with d.step("start in the default theme"):
        d.seed({"cards": [{"title": title, "value": f"{title} 본문"} for title in TITLES]})
        d.start()
    with d.step("Ctrl+N from the tools opens the list's new-card window"):
        d.click(d.find("page tab", "도구", page=True))
        d.in_sight(d.find("heading", "타이머", page=True))
        d.key("ctrl+n")
        window = d.find("frame", "새 카드")
        d.click(d.find("push button", "취소", within=window))
        d.wait_until_gone("frame", "새 카드")
    with d.step("the settings change the theme to pink by keys"):
        d.click(d.find("push button", "설정", page=True))
        wait_focus(d, "the theme's select", lambda n: n.role == "combo box" and n.name.startswith("테마"))
        # Mono's next choice is pink; the arrows choose without opening the list.
        d.key("Down")
        wait_focus(d, "pink chosen", lambda n: n.role == "combo box" and n.name == "테마 핑크")
        d.key("ctrl+s")
        d.wait_for(lambda: d.find_now("list item", page=True, where=lambda n: TITLES[0] in n.name),
                   "the page's own list of cards")
    with d.step("arrows on the tabs show the focus ring after a click"):
        d.click(d.find("page tab", "도구", page=True))
        wait_focus(d, "the tools tab", lambda n: n.role == "page tab" and n.name == "도구")
        cards = d.find("page tab", "카드", page=True)
        before = band_above(screen(), cards.rect)
        d.key("Left")
        wait_focus(d, "the cards tab", lambda n: n.role == "page tab" and n.name == "카드")

        def ring():
            after = band_above(screen(), cards.rect)
            return max(contrast(a, b) for a, b in zip(after, before)) >= 2.5

        d.wait_for(ring, "a focus ring around 카드", timeout=5)
        d.key("Right")
        wait_focus(d, "the tools tab", lambda n: n.role == "page tab" and n.name == "도구")
    with d.step("Ctrl+F from the tools finds the search"):
        d.key("ctrl+f")
        wait_focus(d, "the search field", lambda n: n.page and n.name == "카드 검색")
        d.in_sight(focused_node(d))
    with d.step("Alt+Down on a card's ⋯ moves the card"):
        first = d.find("list item", page=True, where=lambda n: TITLES[0] in n.name)
        d.click(d.find("heading", TITLES[0], page=True, within=first))
        d.key("Tab")
        more = wait_focus(d, "the first card's ⋯", lambda n: n.name == f"‘{TITLES[0]}’ 더 보기")
        d.key("alt+Down")
        d.wait_for(lambda: stored_titles(d)[:2] == [TITLES[1], TITLES[0]],
                   "the first card stored second")
        wait_focus(d, "the moved card's ⋯", lambda n: n.name == more.name)
        if d.find_now("menu", page=True):
            raise Failed("Alt+Down opened the card's menu")
    with d.step("Ctrl+S saves the editor and the saved card has the focus"):
        d.key("ctrl+n")
        title = wait_focus(d, "the editor's title", lambda n: n.role == "entry" and n.name == "제목")
        d.type("Saved by keys", into=title)
        d.key("ctrl+s")
        d.wait_for(lambda: "Saved by keys" in stored_titles(d), "the new card stored")
        wait_focus(d, "the saved card",
                   lambda n: n.role == "list item" and "Saved by keys" in n.name)
    with d.step("a delete asks with the focus on 취소, and Enter there keeps the card"):
        target = TITLES[0]
        order = [t for t in stored_titles(d)]
        below = order[order.index(target) + 1]
        card = d.find("list item", page=True, where=lambda n: target in n.name)
        d.click(d.find("heading", target, page=True, within=card))
        d.key("Tab")
        wait_focus(d, "the card's ⋯", lambda n: n.name == f"‘{target}’ 더 보기")
        d.key("Up")
        wait_focus(d, "삭제 in the card's menu", lambda n: n.name == f"‘{target}’ 삭제")
        d.key("Return")
        wait_focus(d, "취소 in the dialog", lambda n: n.name == "취소")
        d.key("Return")
        d.wait_until_gone("alert", re.compile("삭제할까요"), page=True)
        if target not in stored_titles(d):
            raise Failed("Enter on 취소 deleted the card")
        wait_focus(d, "the card's ⋯ again", lambda n: n.name == f"‘{target}’ 더 보기")
    with d.step("Tab and Enter delete it, and the card below takes the focus"):
        d.key("Up")
        wait_focus(d, "삭제 in the card's menu", lambda n: n.name == f"‘{target}’ 삭제")
        d.key("Return")
        wait_focus(d, "취소 in the dialog", lambda n: n.name == "취소")
        d.key("Tab")
        wait_focus(d, "삭제 in the dialog", lambda n: n.name == "삭제")
        d.key("Return")
        d.wait_for(lambda: target not in stored_titles(d), "the card deleted")
        wait_focus(d, "the card below the deleted one",
                   lambda n: n.role == "list item" and below in n.name)
