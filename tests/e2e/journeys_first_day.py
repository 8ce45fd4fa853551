"""The first day: the app is launched, a project is added and backed up by hand."""
import os
import subprocess

from harness import JourneyFailure, wait_until
from steps import (add_project, back_up_with_description, find_starting, make_project, open_popover, open_tab,
                   scroll_into_view, stored_projects)

DEMO_FILES = {"src/main.c": "int main(void) { return 0; }\n"}


def journey_first_launch(session):
    folder, destination = make_project(session, "demo", DEMO_FILES)
    with session.step("tray icon"):
        session.tray_icon()
    with session.step("popover opens"):
        open_popover(session)
        session.find("label", "0 projects")
    with session.step("projects tab is empty"):
        open_tab(session, "Projects")
        session.find("label", "No Projects Yet")
    with session.step("add a project"):
        add_project(session, folder, destination, password="correct horse battery staple", always_ask=True)
    with session.step("the project shows with its badges"):
        session.find("label", "demo", timeout=15)
        session.find("label", "1 project")
        session.find(None, "Encrypted")
        rows = stored_projects(session)
        if [(name, path) for name, path, _ in rows] != [("demo", folder)]:
            raise JourneyFailure("the store holds %r" % (rows,))
    with session.step("quit"):
        code = session.quit_app()
        if code != 0:
            raise JourneyFailure("wisp-backup exited with %r" % code)


def completed_notifications(session):
    return sum(n["summary"] == "Backup Completed" and "demo" in n["body"] for n in session.notifications())


def journey_back_up_now(session):
    folder, destination = make_project(session, "demo", DEMO_FILES)
    password = "correct horse battery staple"
    with session.step("add a project"):
        open_popover(session)
        add_project(session, folder, destination, password=password, always_ask=True)
        session.find("label", "demo", timeout=15)
    with session.step("back up from the row with a description"):
        archive = back_up_with_description(session, "Back Up: demo", "before refactoring", destination)
    with session.step("the archive is written"):
        if "before" not in os.path.basename(archive):
            raise JourneyFailure("the archive name %r lacks the description" % archive)
        wrong = subprocess.run(["7z", "t", "-pwrong", archive], capture_output=True)
        right = subprocess.run(["7z", "t", "-p" + password, archive], capture_output=True, text=True)
        if wrong.returncode == 0 or right.returncode != 0 or "src/main.c" not in subprocess.run(
                ["7z", "l", "-p" + password, archive], capture_output=True, text=True).stdout:
            raise JourneyFailure("the archive does not open with its password alone: %s" % right.stdout[-400:])
        wait_until(lambda: completed_notifications(session) == 1, timeout=15, what="the notification")
    with session.step("the timeline shows it"):
        open_tab(session, "Timeline")
        session.find(None, "before refactoring", timeout=15)
        find_starting(session, "push button", "Archive Preview: demo, ")
    with session.step("the activity tab shows it"):
        open_tab(session, "Activity")
        session.find(None, "before refactoring", timeout=15)
    with session.step("back up from the dashboard"):
        open_tab(session, "Dashboard")
        # The card of today's session, not the project list further down.
        today = session.find("label", "Today's Top Projects", timeout=15).parent
        second = back_up_with_description(session, "Back Up: demo", "after refactoring", destination, within=today)
        if "after" not in os.path.basename(second) or subprocess.run(
                ["7z", "t", "-p" + password, second], capture_output=True).returncode != 0:
            raise JourneyFailure("the second archive %r is not as asked" % second)
        wait_until(lambda: completed_notifications(session) == 2, timeout=15, what="the second notification")
    with session.step("the dashboard's recent activity shows both"):
        recent = session.find("label", "Recent Activity", timeout=15).parent
        scroll_into_view(session, recent)
        for name in (archive, second):
            session.find("label", os.path.basename(name), timeout=15, within=recent)
        if len(session.find_all("push button", "demo, Backup", within=recent)) != 2:
            raise JourneyFailure("the recent activity lists %r" % session.names("push button"))
