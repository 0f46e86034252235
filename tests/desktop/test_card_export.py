"""An export from a card window: the file card opens in its window, “내보내기…” asks
where in the save dialog, and the file is written with the card's bytes, readable by
its owner only."""

import os
import stat

from zindle_desktop import Failed

DATA = "quarterly numbers\n"


def run(d):
    target = os.path.join(os.environ["HOME"], "exports", "report-copy.txt")
    os.makedirs(os.path.dirname(target))
    with d.step("seed a file card and start"):
        d.seed({"cards": [{"title": "report.txt", "type": "file", "value": "report.txt",
                           "data": DATA}]})
        d.start()
    with d.step("open the card in its window"):
        d.click(d.find("push button", "‘report.txt’ 파일 미리보기",
                       within=d.card_row("report.txt")))
        export = d.find("push button", "내보내기…", page=False, timeout=30)
    with d.step("click 내보내기…"):
        d.click(export)
        chooser = d.find("file chooser", page=False, timeout=30)
        name = d.find("text", within=chooser, where=d.focused)
    with d.step("name the file and click 저장"):
        d.key("ctrl+a")
        d.type(target)
        d.wait_for(lambda: name.content() == target, "the name field to hold the path", timeout=5)
        d.click(d.find("push button", "저장", within=chooser))
    with d.step("the file is written, mode 0600"):
        d.wait_for(lambda: os.path.exists(target) and open(target).read() == DATA,
                   f"{target} with the card's bytes")
        mode = stat.S_IMODE(os.stat(target).st_mode)
        if mode != 0o600:
            raise Failed(f"{target} has mode {mode:o}, not 600")
