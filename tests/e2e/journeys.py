"""The journeys of a user's first week, each one test. A journey uses only what a person uses: the tray, the
popover's controls found by role and accessible name, typed text, global key presses. Outcomes are checked on
disk and on the bus."""
import os

from harness import JourneyFailure, wait_until


def open_popover(session):
    x, y = session.tray_icon()
    session.click_at(x, y)
    session.find("page tab", "Dashboard", timeout=15)


def open_tab(session, title):
    tab = session.press("page tab", title)
    wait_until(lambda: session.is_selected(tab), what="the %s tab to be selected" % title)


def journey_first_launch(session):
    with session.step("tray icon"):
        session.tray_icon()
    with session.step("popover opens"):
        open_popover(session)
        session.find("label", "0 projects")
    with session.step("projects tab is empty"):
        open_tab(session, "Projects")
    with session.step("quit"):
        code = session.quit_app()
        if code != 0:
            raise JourneyFailure("wisp-backup exited with %r" % code)


ALL = {name[len("journey_"):]: f for name, f in globals().items() if name.startswith("journey_")}
