"""A protected card's “내용 보기” in the card list asks for the login password in
Zindle's own dialog; after the right password the text shows at once, with nothing
more from the user: no click elsewhere, no change of focus.

With another application's window on screen, a card window that closes (“새 카드”
saved by Ctrl+S or left by “취소”, the protected editor left by Escape or “닫기”)
hands the keyboard back to the panel: Zindle stays in front and the revealed card
stays revealed. An editor with typed text asks before it throws the text away, and
“취소” in that question keeps the text. The password dialog, answered or left by
Escape, and the question hand the keyboard back as well, also when the window manager
reads what Zindle asks of it late (on a busy machine)."""

import zindle_desktop
from zindle_desktop import PANEL, Failed

TITLE = "Bank PIN"
SECRET = "4321-secret"
DISCARD = "작성 중인 내용을 버릴까요?"


def panel_keeps_the_keyboard(d, visits):
    """The panel has the keyboard and keeps it, the other application never had it
    since it had been there `visits` times, and the card is still revealed."""
    d.keeps_the_keyboard(PANEL, visits)
    d.find(None, text=SECRET, page=False, timeout=1)


def ask_for_password(d):
    row = d.card_row(TITLE)
    d.click(d.find("push button", f"‘{TITLE}’ 인증 후 내용 보기", within=row))
    entry = d.in_sight(d.find("password text", page=False, timeout=30))
    d.wait_for(lambda: d.focused(entry), "the password field to take the keyboard", timeout=5)


def open_editor(d):
    """카드 편집 on the revealed card: its protected editor."""
    d.click(d.find("push button", f"‘{TITLE}’ 카드 편집", within=d.card_row(TITLE)))
    return d.find("frame", "카드 편집", timeout=30)


def run(d):
    with d.step("seed a protected card, show another application and start"):
        d.seed({"cards": [{"title": TITLE, "value": SECRET, "protected": True}]})
        d.other_application()
        d.start()
    with d.step("click 내용 보기 on the card: the password dialog asks"):
        ask_for_password(d)
    with d.step("Escape leaves the password dialog while the window manager lags"):
        visits = d.keyboard_visits()
        with d.window_manager_late():
            d.key("Escape")
        d.wait_until_gone("password text", page=False)
    with d.step("the panel has the keyboard, and the card stays masked"):
        d.keeps_the_keyboard(PANEL, visits)
        if d.find_now(None, text=SECRET, page=False):
            raise Failed("the card shows its text after a cancel")
    with d.step("내용 보기 again: the password dialog asks, ready for typing"):
        ask_for_password(d)
    with d.step("type the right password and press Enter while the window manager lags"):
        visits = d.keyboard_visits()
        d.type(zindle_desktop.PASSWORD)
        # The dialog goes before the window manager reads that the panel wants the
        # keyboard back.
        with d.window_manager_late():
            d.key("Return")
        d.wait_until_gone("password text", page=False)
    with d.step("the text shows at once, and the panel has the keyboard"):
        d.in_sight(d.find(None, text=SECRET, page=False, timeout=5))
        panel_keeps_the_keyboard(d, visits)

    with d.step("Ctrl+N, a title and Ctrl+S save a new card"):
        visits = d.keyboard_visits()
        d.key("ctrl+n")
        window = d.find("frame", "새 카드")
        title = d.find("text", "제목", within=window, where=d.focused)
        d.type("Saved by keys", into=title)
        d.key("ctrl+s")
        d.wait_until_gone("frame", "새 카드")
    with d.step("the panel has the keyboard after Ctrl+S"):
        panel_keeps_the_keyboard(d, visits)

    with d.step("Escape leaves the protected editor"):
        visits = d.keyboard_visits()
        editor = open_editor(d)
        d.find("text", "제목", within=editor, where=d.focused)
        d.key("Escape")
        d.wait_until_gone("frame", "카드 편집")
    with d.step("the panel has the keyboard after Escape"):
        panel_keeps_the_keyboard(d, visits)

    with d.step("Escape with typed text asks first"):
        visits = d.keyboard_visits()
        editor = open_editor(d)
        memo = d.find("text", "내용", within=editor)
        d.click(memo)
        d.key("End")
        d.type("-more", into=memo)
        d.key("Escape")
        question = d.find("alert", DISCARD, page=False)
        d.find("push button", "취소", within=question, where=d.focused)
    with d.step("취소 in the question keeps the text"):
        d.click(d.find("push button", "취소", within=question))
        d.wait_until_gone("alert", DISCARD, page=False)
        if memo.content() != SECRET + "-more":
            raise Failed(f"the editor holds {memo.content()!r} after 취소")
        d.wait_for(lambda: d.active_window() == "카드 편집", "the editor with the keyboard again")
    with d.step("닫기, then 버리기 by keys while the window manager lags, closes the editor"):
        d.click(d.find("push button", "닫기", within=editor))
        question = d.find("alert", DISCARD, page=False)
        d.find("push button", "취소", within=question, where=d.focused)
        d.key("Tab")
        d.find("push button", "버리기", within=question, where=d.focused)
        # The question and the editor go before the window manager reads that the
        # question stopped being modal, and that the panel wants the keyboard.
        with d.window_manager_late():
            d.key("space")
        d.wait_until_gone("frame", "카드 편집")
    with d.step("the panel has the keyboard after 버리기"):
        panel_keeps_the_keyboard(d, visits)

    with d.step("취소 leaves an untouched 새 카드 without asking"):
        visits = d.keyboard_visits()
        d.key("ctrl+n")
        window = d.find("frame", "새 카드")
        d.click(d.find("push button", "취소", within=window))
        d.wait_until_gone("frame", "새 카드")
        if d.find_now("alert", DISCARD, page=False):
            raise Failed("an untouched form asked before closing")
    with d.step("the panel has the keyboard after 취소"):
        panel_keeps_the_keyboard(d, visits)
