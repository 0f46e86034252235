"""× in the panel's header hides the panel when clicked near the panel's top edge,
10 px below it, where the drag strip must not take the click. The panel has the
keyboard when it shows, at the start and by the launcher, although another
application's window had it."""

from zindle_desktop import Failed, inside


def run(d):
    with d.step("start beside another application's window"):
        d.other_application()
        d.start()
    with d.step("the panel has the keyboard"):
        d.keeps_the_keyboard("Zindle", d.keyboard_visits())
    with d.step("click × 10 px below the panel's top edge"):
        close = d.in_sight(d.find("push button", "숨기기", page=True))
        panel = d.panel()
        point = (close.center()[0], panel.rect[1] + 10)
        if not inside(point + (1, 1), close.rect):
            raise Failed(f"× at {close.rect} does not reach 10 px below the top edge at {point}")
        d.click(point)
    with d.step("the panel is hidden"):
        d.wait_until_gone("document web", timeout=10)
    with d.step("a click on the launcher shows the panel with the keyboard"):
        d.click(d.find("push button", "Zindle 열기", page=False))
        d.find("document web", timeout=10)
        d.keeps_the_keyboard("Zindle", d.keyboard_visits())
