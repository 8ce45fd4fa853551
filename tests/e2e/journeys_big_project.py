"""A large project backed up from the dashboard's mini card: the app keeps running while the backup runs, when it
ends and afterwards, and the archive holds every file."""
import os
import subprocess
import time

from harness import JourneyFailure, wait_until
from steps import add_project, archives_in, open_popover, open_tab

FILE_COUNT = 30000
WORDS = ("int void return const auto struct class namespace std::vector std::string if else for while "
         "backup archive folder path error config value index buffer").split()


def make_large_project(folder, count):
    """`count` small source files in nested folders, the same bytes on every run."""
    for i in range(count):
        sub = os.path.join(folder, "src%03d" % (i % 500), "part%d" % (i % 6))
        if i < 3000:
            os.makedirs(sub, exist_ok=True)
        words = [WORDS[(i * 7 + k * 3) % len(WORDS)] for k in range(20 + i % 180)]
        with open(os.path.join(sub, "file%05d.cpp" % i), "w", encoding="utf-8") as f:
            f.write(" ".join(words) + "\n")


def large_project(session, count):
    """~/code/big holding `count` small source files, and the empty backup folder ~/Backups."""
    folder = os.path.join(session.home, "code", "big")
    destination = os.path.join(session.home, "Backups")
    os.makedirs(destination)
    make_large_project(folder, count)
    return folder, destination


def completed_notifications(session):
    return [n for n in session.notifications() if n["summary"] == "Backup Completed" and "big" in n["body"]]


def journey_big_backup_from_mini_card(session):
    folder, destination = large_project(session, FILE_COUNT)
    with session.step("add the project"):
        open_popover(session)
        add_project(session, folder, destination, always_ask=False)
        session.find("label", "big", timeout=15)
    with session.step("back up from the mini card"):
        open_tab(session, "Dashboard")
        today = session.find("label", "Today's Top Projects", timeout=15).parent
        session.press("push button", "Back Up: big", within=today)
        wait_until(lambda: completed_notifications(session), timeout=180, what="the backup to complete")
    with session.step("the app keeps running afterwards"):
        # Nothing is pressed: the popover stays open with its timers running, as it did when the app was seen
        # to end on its own a few seconds after such a backup.
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if session.app.poll() is not None:
                raise JourneyFailure("wisp-backup ended with %r after the backup" % session.app.returncode)
            time.sleep(0.5)
        session.find("label", "Today's Top Projects", timeout=15)
    with session.step("the archive holds every file"):
        archives = archives_in(destination)
        if len(archives) != 1:
            raise JourneyFailure("the backup folder holds %r" % os.listdir(destination))
        listing = subprocess.run(["7z", "l", "-ba", "-slt", os.path.join(destination, archives[0])],
                                 capture_output=True, text=True).stdout
        files = sum(line.startswith("Path = ") and line.endswith(".cpp") for line in listing.splitlines())
        if files != FILE_COUNT:
            raise JourneyFailure("the archive holds %d of %d files" % (files, FILE_COUNT))
    with session.step("quit"):
        code = session.quit_app()
        if code != 0:
            raise JourneyFailure("wisp-backup exited with %r" % code)
