"""Ctrl+Q while the page holds an unsaved edit: Zindle stays and says why, on screen
where the user sees it."""

from zindle_desktop import Failed

NOTICE = "작성 중인 내용을 저장하거나 취소한 뒤 종료해 주세요."


def run(d):
    with d.step("start where the page has its add button"):
        d.seed({"settings": {"theme": "pink"}})
        d.start(native_list=False)
    with d.step("click 새 메모 and type a title"):
        d.click(d.find("push button", "새 메모", page=True))
        title = d.find("entry", "제목", page=True)
        # The editor puts the caret into its title itself.
        d.wait_for(lambda: d.focused(title), "the title field to take the keyboard", timeout=5)
        d.type("draft")
        d.wait_for(lambda: title.content() == "draft", "the title field to hold the typing",
                   timeout=5)
    with d.step("press Ctrl+Q"):
        d.key("ctrl+q")
    with d.step("the notice is on screen"):
        d.in_sight(d.find(None, text=NOTICE, page=True, timeout=10))
        if not d.running():
            raise Failed("zindle quit with an unsaved edit")
    # It would refuse every quit from now on: it is ended without asking.
    d.stop(quit_first=False)
