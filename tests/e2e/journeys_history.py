"""Going back in time: the timeline's preview and deletion, and a restore with a safety archive first."""
import os
import sqlite3
import subprocess
import tempfile

from harness import JourneyFailure, wait_until
from steps import (add_project, archives_in, back_up_with_description, choose_in_combo_box, closes_with_escape,
                   find_starting, history, open_popover, open_tab, row_showing, top_windows)


# What a restore leaves in place in the restore journey: the repository and the excluded folders.
KEPT = (".git", "node_modules", "build")


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content.encode() if isinstance(content, str) else content)


def tree(root):
    """Every folder and file under root by relative path: None for a folder, the bytes for a file."""
    found = {}
    for here, folders, files in os.walk(root):
        relative = os.path.relpath(here, root)
        for name in folders:
            found[os.path.normpath(os.path.join(relative, name))] = None
        for name in files:
            with open(os.path.join(here, name), "rb") as f:
                found[os.path.normpath(os.path.join(relative, name))] = f.read()
    return found


def part(found, inside):
    """The entries of a `tree` that lie (inside=True) or do not lie (False) under one of KEPT."""
    return {p: v for p, v in found.items() if (p.split(os.sep)[0] in KEPT) == inside}


def differences(expected, actual):
    missing = sorted(set(expected) - set(actual))
    extra = sorted(set(actual) - set(expected))
    changed = sorted(p for p in set(expected) & set(actual) if expected[p] != actual[p])
    return "missing %s, extra %s, changed %s" % (missing, extra, changed) if missing or extra or changed else ""


def extracted(archive):
    """The archive's contents as `tree` gives them, extracted by bsdtar (the app plays no part in it)."""
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["bsdtar", "-xf", archive, "-C", scratch], check=True, capture_output=True)
        return tree(scratch)


def record_of(session, archive):
    return next((r for r in history(session, "backup_history.json") if r["backupPath"] == archive), None)


def new_project(session):
    folder = os.path.join(session.home, "code", "demo")
    destination = os.path.join(session.home, "Backups")
    os.makedirs(destination)
    write(os.path.join(folder, "README.md"), "# demo\n")
    write(os.path.join(folder, "src", "main.c"), "int main(void) { return 0; }\n")
    write(os.path.join(folder, "src", "util", "strings.c"), "const char* hello = \"hello\";\n")
    write(os.path.join(folder, "assets", "logo.bin"), bytes(range(256)) * 64)
    write(os.path.join(folder, "node_modules", "left-pad", "index.js"), "module.exports = 1;\n")
    return folder, destination


def journey_timeline_preview_and_delete(session):
    folder, destination = new_project(session)
    with session.step("two backups"):
        open_popover(session)
        add_project(session, folder, destination)
        first = back_up_with_description(session, "Back Up: demo", "first", destination)
        second = back_up_with_description(session, "Back Up: demo", "second", destination)
        wait_until(lambda: record_of(session, second), timeout=15, what="the second backup's record")
    with session.step("preview the first archive"):
        open_tab(session, "Timeline")
        session.activate(find_starting(session, "push button", "Archive Preview: demo, ",
                                       within=row_showing(session, "first")))
        preview = session.window("Archive Preview", timeout=15)
        # What the archive holds at its top, as another tool reads it.
        expected = {path.split(os.sep)[0] for path in extracted(first)}
        shown = wait_until(lambda: {n.name for n in session.find_all("label", within=preview)
                                    if n.name and n.name != "Archive Preview" and not n.name.endswith(" - demo")},
                           timeout=15, what="the archive's names")
        if shown != expected or "node_modules" in shown:
            raise JourneyFailure("the preview shows %r, the archive holds %r" % (sorted(shown), sorted(expected)))
    with session.step("close the preview"):
        closes_with_escape(session, "Archive Preview", "Wisp Backup")
    with session.step("only failed backups shows none"):
        session.press("check box", "Failed")
        wait_until(lambda: not session.find_all(None, "first") and not session.find_all(None, "second"),
                   timeout=15, what="the successful backups to be hidden")
    with session.step("all backups again"):
        session.press("check box", "All")
        session.find(None, "first", timeout=15)
        session.find(None, "second", timeout=15)
    with session.step("select the second backup"):
        row = row_showing(session, "second")
        toggle = session.press("check box", None, within=row)
        wait_until(lambda: session.is_checked(toggle), what="the row to be selected")
        session.find("label", "1 selected")
    with session.step("asked before deleting"):
        session.press("push button", "Delete Selected")
        confirmation = session.window("Delete Backups?", timeout=15)
        if not os.path.exists(second):
            raise JourneyFailure("the archive went before the deletion was confirmed")
    with session.step("the second backup is deleted"):
        session.press("push button", "Delete", within=confirmation)
        wait_until(lambda: not os.path.exists(second), timeout=15, what="the second archive to be deleted")
        wait_until(lambda: record_of(session, second) is None, timeout=15, what="the history to drop the record")
        if not os.path.exists(first) or record_of(session, first) is None:
            raise JourneyFailure("the first backup went too")
        if archives_in(destination) != [os.path.basename(first)]:
            raise JourneyFailure("the destination holds %r" % archives_in(destination))
        wait_until(lambda: not session.find_all(None, "second"), timeout=15, what="the row to leave the timeline")
        session.find(None, "first")
        session.find("label", "1")  # the header's total


def journey_restore_with_safety(session):
    folder, destination = new_project(session)
    write(os.path.join(folder, ".git", "HEAD"), "ref: refs/heads/main\n")
    write(os.path.join(folder, ".git", "refs", "heads", "main"), "1" * 40 + "\n")
    write(os.path.join(folder, "build", "app.o"), b"\x7fELF" + bytes(512))
    with session.step("exclude the build folder"):
        open_popover(session)
        add_project(session, folder, destination)
        open_tab(session, "Projects")
        session.press("push button", "Edit: demo")
        editor = session.window("Edit Project", timeout=15)
        session.press("push button", "Add Exclusion", within=editor)
        session.type_into("Custom Exclusions 1", "build", within=editor)
        session.press("push button", "Save Changes", within=editor)
        wait_until(lambda: not any(w.name == "Edit Project" for w in top_windows(session) if session._showing(w)),
                   timeout=15, what="the editor to close")
        store = os.path.join(session.data, "wisp-backup", "Wisp_Backup.sqlite")
        with sqlite3.connect("file:%s?mode=ro" % store, uri=True) as db:
            config = db.execute("SELECT backupConfigData FROM Project").fetchone()[0]
        if b'"build"' not in (config if isinstance(config, bytes) else config.encode()):
            raise JourneyFailure("the stored settings lack the exclusion: %r" % config)
    with session.step("the first snapshot"):
        first = back_up_with_description(session, "Back Up: demo", "first", destination)
        snapshot = extracted(first)
        if not snapshot or part(snapshot, inside=True):
            raise JourneyFailure("the snapshot holds %r" % sorted(snapshot))
    with session.step("change and delete files and back up again"):
        write(os.path.join(folder, "src", "main.c"), "int main(void) { return 1; }\n")
        write(os.path.join(folder, "src", "new.c"), "void added(void) {}\n")
        os.remove(os.path.join(folder, "README.md"))
        os.remove(os.path.join(folder, "src", "util", "strings.c"))
        os.rmdir(os.path.join(folder, "src", "util"))
        # Work the snapshot does not hold goes on meanwhile: a commit, a dependency, a build.
        write(os.path.join(folder, ".git", "refs", "heads", "main"), "2" * 40 + "\n")
        write(os.path.join(folder, "node_modules", "right-pad", "index.js"), "module.exports = 2;\n")
        write(os.path.join(folder, "build", "app.o"), b"\x7fELF" + bytes([1]) * 512)
        before_restore = tree(folder)
        back_up_with_description(session, "Back Up: demo", "second", destination)
    with session.step("restore the first snapshot"):
        open_tab(session, "Restore")
        choose_in_combo_box(session, "All Projects (2 backups)", "demo (2 backups)")
        row = row_showing(session, "first")
        session.activate(find_starting(session, "push button", "Restore the snapshot of ", within=row))
        confirmation = session.window("Confirm Restore", timeout=15)
        if not session.is_checked(session.find("check box", "Back up the current state first", within=confirmation)):
            raise JourneyFailure("the safety archive is not offered by default")
        session.press("push button", "Restore", within=confirmation)
        wait_until(lambda: history(session, "restore_history.json"), timeout=60, what="the restore record")
        session.find("label", "Restore completed", timeout=15)
    with session.step("the folder is the first snapshot again"):
        now = tree(folder)
        problem = differences(snapshot, part(now, inside=False))
        if problem:
            raise JourneyFailure("the folder does not match the snapshot: " + problem)
        problem = differences(part(before_restore, inside=True), part(now, inside=True))
        if problem:
            raise JourneyFailure(".git and the excluded folders were touched: " + problem)
    with session.step("the safety archive and the restore record"):
        safety = [os.path.join(destination, n) for n in archives_in(destination) if "PreRestore" in n]
        if len(safety) != 1 or record_of(session, safety[0]) is None:
            raise JourneyFailure("the safety archives: %r" % safety)
        held = extracted(safety[0])
        wanted = part(before_restore, inside=False)
        if any(held.get(p) != v for p, v in wanted.items()):
            raise JourneyFailure("the safety archive does not hold the folder as it was: " + differences(wanted, held))
        record = history(session, "restore_history.json")[0]
        if (record["success"], record["projectName"], record["sourcePath"], record["restoredFromPath"]) != (
                True, "demo", folder, first):
            raise JourneyFailure("the restore record is %r" % record)
        wait_until(lambda: any(n.get("summary") == "Restore Completed" for n in session.notifications()),
                   timeout=15, what="the restore notification")
    with session.step("the confirmation closes by itself"):
        wait_until(lambda: not any(w.name == "Confirm Restore" and session._showing(w) for w in top_windows(session)),
                   timeout=15, what="the restore window to close")
        session.find("page tab", "Restore")
