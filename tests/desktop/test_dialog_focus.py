"""With another application's window on screen, a dialog of Zindle's on the panel hands
the keyboard back to the panel when the user answers it, also when the window manager
reads what Zindle asks of it late (on a busy machine): the card list's delete question
left by Escape or answered "삭제" by keys, and the import's folder chooser left by
Escape or "취소". The other application never has the keyboard on the way."""

import re
import subprocess

from zindle_desktop import PANEL

QUESTION = "선택한 항목을 삭제할까요?"
CHOOSER = "이전 저장소 가져오기"
TITLES = ["First card", "Second card"]


def ask_to_delete(d):
    d.click(d.find("push button", re.compile("^선택한 항목 삭제"), page=False))
    question = d.find("alert", QUESTION, page=False)
    d.find("push button", "취소", within=question, where=d.focused)
    return question


def open_import_chooser(d):
    """The launcher's menu, by a right click on it, and its import item."""
    launcher = d.in_sight(d.find("push button", "Zindle 닫기", page=False))
    x, y = launcher.center()
    d.finish_screenshots()
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=True,
                   timeout=30)
    d.click(d.find("menu item", re.compile("^" + CHOOSER), page=False))
    d.wait_for(lambda: d.active_window() == CHOOSER, "the chooser with the keyboard")


def run(d):
    with d.step("seed two cards, show another application, start and click the search"):
        d.seed({"cards": [{"title": title, "value": "text"} for title in TITLES]})
        d.other_application()
        d.start()
        d.click(d.find("entry", "카드 검색", page=True))
        d.wait_for(lambda: d.active_window() == PANEL, "the panel with the keyboard")

    with d.step("항목 편집, select all and 삭제 ask first"):
        visits = d.keyboard_visits()
        d.click(d.find("push button", "항목 편집", page=False))
        d.click(d.find("push button", "모든 항목 선택", page=False))
        ask_to_delete(d)
    with d.step("Escape leaves the question while the window manager lags"):
        with d.window_manager_late():
            d.key("Escape")
        d.wait_until_gone("alert", QUESTION, page=False)
    with d.step("the panel has the keyboard and both cards stay selected"):
        d.keeps_the_keyboard(PANEL, visits)
        for title in TITLES:
            d.card_row(title, timeout=1)
            d.find("check box", f"‘{title}’ 카드 선택", page=False, where=d.checked, timeout=1)

    with d.step("삭제 by keys while the window manager lags"):
        question = ask_to_delete(d)
        d.key("Tab")
        d.find("push button", "삭제", within=question, where=d.focused)
        with d.window_manager_late():
            d.key("space")
        d.wait_until_gone("alert", QUESTION, page=False)
    with d.step("the panel has the keyboard and the cards are gone"):
        d.keeps_the_keyboard(PANEL, visits)
        d.wait_for(lambda: not d.find_now("list item", re.compile("card$"), page=False),
                   "the cards gone from the list")
        d.wait_for(lambda: not d.stored()["items"], "the cards gone from state.vault")

    with d.step("the import chooser, from the launcher's menu"):
        open_import_chooser(d)
    with d.step("Escape leaves it while the window manager lags"):
        with d.window_manager_late():
            d.key("Escape")
        d.wait_until_gone(None, CHOOSER, page=False)
    with d.step("the panel has the keyboard after Escape"):
        d.keeps_the_keyboard(PANEL, visits)
    with d.step("the chooser again, left by 취소"):
        open_import_chooser(d)
        d.click(d.find("push button", "취소", page=False,
                       where=lambda n: n.window is not None and n.window.name == CHOOSER))
        d.wait_until_gone(None, CHOOSER, page=False)
    with d.step("the panel has the keyboard after 취소"):
        d.keeps_the_keyboard(PANEL, visits)
