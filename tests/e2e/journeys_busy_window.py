"""A window busy with work the user started keeps Escape from closing it: the real Escape key pressed while a
restore of a project of several thousand files runs leaves the restore window on the screen, showing the restore
to its end."""
import os

from harness import JourneyFailure, wait_until
from journeys_big_project import large_project
from steps import add_project, archives_in, find_starting, history, on_top, open_popover, open_tab, top_windows

FILE_COUNT = 12000
CONFIRMATION = "Confirm Restore"


def confirmation_showing(session):
    return next((w for w in top_windows(session) if w.name == CONFIRMATION and session._showing(w)), None)


def journey_escape_while_restoring(session):
    folder, destination = large_project(session, FILE_COUNT)
    with session.step("a backup of the large project"):
        open_popover(session)
        add_project(session, folder, destination, always_ask=False)
        session.press("push button", "Back Up: big")
        wait_until(lambda: history(session, "backup_history.json"), timeout=180, what="the backup's record")
        if len(archives_in(destination)) != 1:
            raise JourneyFailure("the backup folder holds %r" % os.listdir(destination))
    with session.step("the restore starts"):
        open_tab(session, "Restore")
        session.activate(find_starting(session, "push button", "Restore the snapshot of "))
        confirmation = session.window(CONFIRMATION, timeout=15)
        on_top(session, CONFIRMATION)
        session.press("push button", "Restore", within=confirmation)
        session.find("progress bar", "Restore progress", timeout=15, within=confirmation)
    with session.step("Escape while it restores"):
        # The keyboard is wherever the window put it once its buttons were disabled for the restore.
        on_top(session, CONFIRMATION)
        if history(session, "restore_history.json"):
            raise JourneyFailure("the restore ended before Escape could be pressed")
        session.xdotool("key", "Escape")
        if confirmation_showing(session) is None:
            raise JourneyFailure("Escape closed the window of a running restore")
        bars = session.find_all("scroll bar", within=confirmation)
        if bars:
            raise JourneyFailure("the restore window shows %d scroll bar(s) while it restores" % len(bars))
    with session.step("the window shows the restore to its end"):
        def finished():
            if confirmation_showing(session) is None:
                raise JourneyFailure("the restore window went before the restore ended")
            return session.find_all("label", "Restore completed", within=confirmation)
        wait_until(finished, timeout=180, interval=0.2, what="the restore to complete in its window")
        record = history(session, "restore_history.json")[0]
        if (record["success"], record["projectName"], record["sourcePath"]) != (True, "big", folder):
            raise JourneyFailure("the restore record is %r" % record)
        files = sum(len(names) for _, _, names in os.walk(folder))
        if files != FILE_COUNT:
            raise JourneyFailure("the restored folder holds %d of %d files" % (files, FILE_COUNT))
