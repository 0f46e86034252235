"""A protected card's “내용 보기” in the card list asks for the login password in
Zindle's own dialog; after the right password the text shows at once, with nothing
more from the user: no click elsewhere, no change of focus."""

import zindle_desktop

TITLE = "Bank PIN"
SECRET = "4321-secret"


def run(d):
    with d.step("seed a protected card and start"):
        d.seed({"cards": [{"title": TITLE, "value": SECRET, "protected": True}]})
        d.start()
    with d.step("click 내용 보기 on the card"):
        row = d.card_row(TITLE)
        d.click(d.find("push button", f"‘{TITLE}’ 인증 후 내용 보기", within=row))
    with d.step("the password dialog asks, ready for typing"):
        entry = d.in_sight(d.find("password text", page=False, timeout=30))
        d.wait_for(lambda: d.focused(entry), "the password field to take the keyboard",
                   timeout=5)
    with d.step("type the right password and press Enter"):
        d.type(zindle_desktop.PASSWORD)
        d.key("Return")
        d.wait_until_gone("password text", page=False)
    with d.step("the text shows at once"):
        d.in_sight(d.find(None, text=SECRET, page=False, timeout=5))
