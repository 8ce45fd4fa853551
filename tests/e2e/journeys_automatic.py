"""Automatic backups: a schedule set on the Schedule tab backs a project up by itself, on the clock or on a commit."""
import calendar
import os
import re
import subprocess
import time

from harness import JourneyFailure, wait_until
from steps import (add_project, backup_folder_entries, backup_history, choose_in_menu, make_project, open_popover,
                   open_tab, scroll_to, set_checked, stored_schedule)

MAIN_C = {"src/main.c": "int main(void) { return 0; }\n"}
DAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")


def _add_project(session, folder, destination):
    with session.step("add the project"):
        open_popover(session)
        add_project(session, folder, destination)
        session.find("label", os.path.basename(folder), timeout=15)


def _open_schedule_switched_on(session):
    open_tab(session, "Schedule")
    set_checked(session, "Enable automatic backups", True)


def _tick_project(session, name):
    scroll_to(session, session.find("check box", name))
    set_checked(session, name, True)


def _work_all_day_every_day(session):
    """Work hours from 0:00 to 24:00 on all seven days: the journey passes whatever the clock says."""
    scroll_to(session, session.find("label", "Work Hours"))
    choose_in_menu(session, "From", "0:00")
    choose_in_menu(session, "To", "24:00")
    for day in DAYS:
        set_checked(session, day, True)


def _unchanged_for(seconds, read, what):
    """`read()` gives the same answer until `seconds` have passed."""
    first = read()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if read() != first:
            raise JourneyFailure("%s changed: %r, then %r" % (what, first, read()))
        time.sleep(0.5)
    return first


def _logged_next_backup(session):
    """The wall-clock time (seconds since the epoch) the app last said its next scheduled backup is due, as it logs
    it each time it takes a change of timing; None before it has said one."""
    with open(os.path.join(session.out_dir, "wisp-backup.log"), encoding="utf-8", errors="replace") as f:
        dates = re.findall(r"^(?:Next backup scheduled for|Updated next backup time to): "
                           r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) \+0000$", f.read(), re.M)
    return calendar.timegm(time.strptime(dates[-1], "%Y-%m-%d %H:%M:%S")) if dates else None


def journey_schedule_every_minute(session):
    folder, destination = make_project(session, "demo", MAIN_C)
    _add_project(session, folder, destination)
    with session.step("schedule every minute, all day, the project ticked"):
        _open_schedule_switched_on(session)
        scroll_to(session, session.find("label", "Time Settings"))
        choose_in_menu(session, "Backup interval", "Every minute")
        _work_all_day_every_day(session)
        # Every tick backs up, changed or not, so a tick after switching off would show.
        set_checked(session, "Only back up changed projects", False)
        _tick_project(session, "demo")
        wait_until(lambda: stored_schedule(session).get("priorityProjects") == ["demo"],
                   what="the ticked project to be stored")
        # Each change of timing starts the minute afresh, and the app logs when the next backup is then due: the
        # changes above are all taken by now (the ticked project was stored after them). Measured from there, a slow
        # step cannot make the backup look early or late.
        due = wait_until(lambda: _logged_next_backup(session), what="the next backup's time in the app's log")
        if due > time.time() + 61:
            raise JourneyFailure("a schedule of every minute is next due in %.0f s" % (due - time.time()))
    with session.step("the status card counts down to the next backup"):
        scroll_to(session, session.find("label", "Schedule Status"))
        session.find("label", "Running")
        session.absent("label", "No project is ticked below, so scheduled backups save nothing.")
    with session.step("a backup named Schedule appears when it is due, a minute after the last change"):
        entries = wait_until(lambda: [n for n in backup_folder_entries(destination) if not n.startswith(".")],
                             timeout=max(5.0, due + 25 - time.time()), interval=0.5,
                             what="the scheduled backup")
        seen = time.monotonic()
        # The log gives whole seconds, the due time's fraction cut off.
        if time.time() < due:
            raise JourneyFailure("a schedule of every minute backed up %.0f s before it was due" % (due - time.time()))
        if len(entries) != 1 or "Schedule" not in entries[0]:
            raise JourneyFailure("the backup folder holds %r" % entries)
        archive = os.path.join(destination, entries[0])
        listing = subprocess.run(["bsdtar", "-tf", archive], capture_output=True, text=True)
        if listing.returncode != 0 or "demo/src/main.c" not in listing.stdout.split():
            raise JourneyFailure("the archive lists %r" % listing.stdout[-400:])
        history = wait_until(lambda: backup_history(session), what="the backup history")
        if [(r["projectName"], r["success"], os.path.basename(r["backupPath"])) for r in history] != [
                ("demo", True, entries[0])]:
            raise JourneyFailure("the backup history holds %r" % history)
        wait_until(lambda: any(n["summary"] == "Scheduled backup complete" for n in session.notifications()),
                   timeout=15, what="the scheduled backup's notification")
        open_tab(session, "Activity")
        session.find("label", "Schedule", timeout=15)
    with session.step("switch automatic backups off"):
        open_tab(session, "Schedule")
        box = session.find("check box", "Enable automatic backups")
        scroll_to(session, box)
        set_checked(session, "Enable automatic backups", False)
        session.find("label", "Stopped")
        wait_until(lambda: stored_schedule(session).get("isEnabled") is False, what="the schedule to be stored off")
    with session.step("the next minute passes without a backup"):
        # The next tick was due a minute after the first backup began; a backup it started would show at once
        # (as a hidden file while written).
        remaining = seen + 60 + 5 - time.monotonic()
        entries = _unchanged_for(remaining, lambda: backup_folder_entries(destination), "the backup folder")
        if len(entries) != 1:
            raise JourneyFailure("the backup folder holds %r" % entries)


def _git(session, folder, *args):
    result = subprocess.run(["git", *args], cwd=folder, env=session.env, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise JourneyFailure("git %s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


def journey_git_commit(session):
    folder, destination = make_project(session, "parser", MAIN_C)
    with open(os.path.join(session.home, ".gitconfig"), "w") as f:
        f.write("[user]\n\tname = Sam Example\n\temail = sam@example.org\n[init]\n\tdefaultBranch = main\n")
    # A project that already has a history.
    _git(session, folder, "init", "-q")
    _git(session, folder, "add", "-A")
    _git(session, folder, "commit", "-q", "-m", "Initial import")
    subject = "Handle empty input in the tokenizer"
    _add_project(session, folder, destination)
    with session.step("back up on every commit, all day, the project ticked"):
        _open_schedule_switched_on(session)
        session.press("radio button", "Activity-based")
        session.find("check box", "Git commit")
        _work_all_day_every_day(session)
        _tick_project(session, "parser")
        wait_until(lambda: (stored_schedule(session).get("scheduleType"), stored_schedule(session).get(
            "priorityProjects")) == ("activityBased", ["parser"]), what="the schedule to be stored")
        if backup_folder_entries(destination):
            raise JourneyFailure("a backup before any commit: %r" % backup_folder_entries(destination))
    with session.step("commit in a terminal"):
        with open(os.path.join(folder, "src", "main.c"), "a") as f:
            f.write("int tokenize(const char *s) { return s && *s; }\n")
        _git(session, folder, "commit", "-q", "-a", "-m", subject, "-m", "Empty lines no longer crash it.")
    with session.step("one backup described by the commit's subject"):
        entries = wait_until(lambda: [n for n in backup_folder_entries(destination) if not n.startswith(".")],
                             timeout=30, interval=0.3, what="the backup after the commit")
        if subject not in entries[0]:
            raise JourneyFailure("the archive %r lacks the commit's subject" % entries[0])
        history = wait_until(lambda: backup_history(session), what="the backup history")
        # Git writes several files for one commit: still one backup a few seconds later.
        entries = _unchanged_for(4, lambda: backup_folder_entries(destination), "the backup folder")
        if len(entries) != 1 or len(backup_history(session)) != 1 or not history[0]["success"]:
            raise JourneyFailure("after one commit the backup folder holds %r, the history %r" % (entries, history))
    with session.step("the activity tab shows it"):
        open_tab(session, "Activity")
        session.find(None, subject, timeout=15)
