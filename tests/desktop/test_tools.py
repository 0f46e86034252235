"""The page's tools (timer, calendar, exchange rates) in the default theme: each is
brought into sight the way the page offers (its 도구 view) and used there, and none of
them lies under the card list."""

import re

EVENT = "Dentist"
RATES_UNSET = "환율 서비스가 설정되지 않았어요."


def run(d):
    with d.step("start"):
        d.start()
    with d.step("open the tools"):
        d.click(d.find("page tab", "도구", page=True))
    with d.step("timer, calendar and rates are in sight"):
        for heading in ("타이머", "일정", re.compile("^환율")):
            d.in_sight(d.find("heading", heading, page=True))
    with d.step("start the timer"):
        timer = d.find("heading", "타이머", page=True).parent
        d.click(d.find(re.compile("^(entry|spin button)$"), "분", within=timer))
        d.key("ctrl+a")
        d.type("3")
        d.click(d.find("push button", "시작", within=timer))
        d.in_sight(d.find("push button", "취소", within=timer))
    with d.step("cancel the timer"):
        d.click(d.find("push button", "취소", within=timer))
        d.in_sight(d.find("push button", "시작", within=timer))
    with d.step("add a calendar event"):
        calendar = d.find("heading", "일정", page=True).parent
        d.click(d.find("entry", re.compile("^일정"), within=calendar))
        d.type(EVENT)
        d.click(d.find("push button", "추가", within=calendar))
        d.find_in_sight(None, text=re.compile(EVENT), within=calendar,
                        where=lambda n: n.role not in ("entry", "text"))
    with d.step("the rates say that no rate service is set up"):
        rates = d.find("heading", re.compile("^환율"), page=True).parent
        d.in_sight(d.find(None, text=RATES_UNSET, within=rates))
    with d.step("scrolling leaves every tool in sight"):
        heading = d.find("heading", "타이머", page=True)
        d.scroll_down(heading.center(), clicks=10)
        for heading in ("타이머", "일정", re.compile("^환율")):
            d.in_sight(d.find("heading", heading, page=True))
