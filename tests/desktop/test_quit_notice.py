"""Ctrl+Q while the page holds an unsaved edit and a timer's alert waits for "확인":
Zindle stays and says why, on screen where the user sees it, beside the alert."""

import re

from zindle_desktop import Failed, intersects

NOTICE = "작성 중인 내용을 저장하거나 취소한 뒤 종료해 주세요."
TIMER_DONE = "타이머가 완료됐어요"


def run(d):
    with d.step("start where the page has its add button"):
        d.seed({"settings": {"theme": "pink"}})
        d.start(native_list=False)
    with d.step("a timer of a moment ends and its alert waits"):
        d.click(d.find("page tab", "도구", page=True))
        timer = d.find("heading", "타이머", page=True).parent
        d.click(d.find(re.compile("^(entry|spin button)$"), "분", within=timer))
        d.key("ctrl+a")
        d.type("0.02")
        d.click(d.find("push button", "시작", within=timer))
        d.find_in_sight(None, text=TIMER_DONE, page=True, timeout=30)
        d.click(d.find("page tab", "카드", page=True))
    with d.step("click the add button and type a title"):
        d.click(d.find("push button", "항목 추가", page=True))
        title = d.find("entry", "제목", page=True)
        # The editor puts the caret into its title itself.
        d.wait_for(lambda: d.focused(title), "the title field to take the keyboard", timeout=5)
        d.type("draft")
        d.wait_for(lambda: title.content() == "draft", "the title field to hold the typing",
                   timeout=5)
    with d.step("press Ctrl+Q"):
        d.key("ctrl+q")
    with d.step("the notice is on screen beside the waiting alert"):
        notice = d.find_in_sight(None, text=NOTICE, page=True, timeout=10)
        alert = d.find_in_sight(None, text=TIMER_DONE, page=True)
        if intersects(notice.rect, alert.rect):
            raise Failed(f"the alert {alert} lies over the notice {notice}")
        if not d.running():
            raise Failed("zindle quit with an unsaved edit")
    # It would refuse every quit from now on: it is ended without asking.
    d.stop(quit_first=False)
