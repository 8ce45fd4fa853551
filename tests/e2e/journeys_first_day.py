"""The first day: the app is launched, a project is added and backed up by hand."""
import os
import subprocess

from harness import JourneyFailure, wait_until
from steps import add_project, open_popover, open_tab, stored_projects, top_windows


def journey_first_launch(session):
    folder = os.path.join(session.home, "code", "demo")
    destination = os.path.join(session.home, "Backups")
    os.makedirs(os.path.join(folder, "src"))
    os.makedirs(destination)
    with open(os.path.join(folder, "src", "main.c"), "w") as f:
        f.write("int main(void) { return 0; }\n")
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


def journey_back_up_now(session):
    folder = os.path.join(session.home, "code", "demo")
    destination = os.path.join(session.home, "Backups")
    os.makedirs(os.path.join(folder, "src"))
    os.makedirs(destination)
    with open(os.path.join(folder, "src", "main.c"), "w") as f:
        f.write("int main(void) { return 0; }\n")
    password = "correct horse battery staple"
    with session.step("add a project"):
        open_popover(session)
        add_project(session, folder, destination, password=password, always_ask=True)
        session.find("label", "demo", timeout=15)
    with session.step("back up from the row: the description prompt"):
        session.press("push button", "Back Up: demo")
        prompt = wait_until(lambda: next((w for w in top_windows(session) if w.name.startswith("Backup Description")),
                                         None), timeout=15, what="the description prompt")
        session.type_into("Description", "before refactoring", within=prompt)
        session.press("push button", "Confirm", within=prompt)
    with session.step("the archive is written"):
        archives = wait_until(lambda: [n for n in os.listdir(destination) if n.endswith(".zip")], timeout=60,
                              what="the archive")
        archive = os.path.join(destination, archives[0])
        if "before" not in archives[0]:
            raise JourneyFailure("the archive name %r lacks the description" % archives[0])
        wrong = subprocess.run(["7z", "t", "-pwrong", archive], capture_output=True)
        right = subprocess.run(["7z", "t", "-p" + password, archive], capture_output=True, text=True)
        if wrong.returncode == 0 or right.returncode != 0 or "src/main.c" not in subprocess.run(
                ["7z", "l", "-p" + password, archive], capture_output=True, text=True).stdout:
            raise JourneyFailure("the archive does not open with its password alone: %s" % right.stdout[-400:])
        wait_until(lambda: session.notifications(), timeout=15, what="the notification")
    with session.step("the timeline shows it"):
        open_tab(session, "Timeline")
        session.find(None, "before refactoring", timeout=15)
        session.find("push button", "Archive Preview")
    with session.step("the activity tab shows it"):
        open_tab(session, "Activity")
        session.find(None, "before refactoring", timeout=15)
