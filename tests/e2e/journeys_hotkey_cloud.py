"""A project backed up by its own global hot key from another program's window, and archives copied to iCloud Drive
(a local folder of a sync client) after each backup, then found and cleared in the upload history."""
import base64
import filecmp
import json
import os
import sqlite3
import subprocess

from harness import JourneyFailure, wait_until
from steps import (add_project, choose_folder, description_prompt, make_project, open_popover, open_tab,
                   scroll_down)


def _wait_for_archive(destination):
    # An archive is written under a hidden name and renamed in when complete.
    names = wait_until(lambda: [n for n in os.listdir(destination) if n.endswith(".zip") and not n.startswith(".")],
                       timeout=60, what="the archive in %s" % destination)
    return os.path.join(destination, names[0])


def _read_json(path):
    """The file's JSON, or None while it is missing or half written."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def _stored_setting(session, key):
    """A value of the settings file; data values (JSON documents such as the cloud settings) decoded."""
    root = _read_json(os.path.join(session.config, "wisp-backup", "settings.json")) or {}
    entry = root.get("values", {}).get(key)
    if not entry:
        return None
    if entry.get("type") == "data":
        return json.loads(base64.b64decode(entry["value"]) or b"null")
    return entry.get("value")


def _stored_project_configuration(session, name):
    store = os.path.join(session.data, "wisp-backup", "Wisp_Backup.sqlite")
    with sqlite3.connect("file:%s?mode=ro" % store, uri=True) as db:
        row = db.execute("SELECT backupConfigData FROM Project WHERE name = ?", (name,)).fetchone()
    return row[0] if row else "{}"


def _app_log(session):
    with open(os.path.join(session.out_dir, "wisp-backup.log"), encoding="utf-8", errors="replace") as f:
        return f.read()


def _focused_window(session):
    return subprocess.run(["xdotool", "getwindowfocus"], env=session.env, capture_output=True, text=True,
                          timeout=20).stdout.strip()


def _focused_window_name(session):
    return subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=session.env, capture_output=True,
                          text=True, timeout=20).stdout.strip()


def _has_focus(node):
    import pyatspi
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:  # noqa: BLE001 - a vanished object has no focus
        return False


def _focus_other_window(session, text):
    """Another program's window in front with the keyboard focus: a plain X client, clicked into."""
    other = subprocess.Popen(["xmessage", "-geometry", "520x140+120+640", "-title", "Notes", text], env=session.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    session.processes.append(other)
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Notes$"], env=session.env,
                           capture_output=True, text=True, timeout=30).stdout.split()
    if not found:
        raise JourneyFailure("the other program's window did not appear")
    window = found[0]
    session.xdotool("mousemove", "--window", window, "40", "12", "click", "1")
    wait_until(lambda: _focused_window(session) == window, timeout=10, what="the other window to have the focus")
    return window


def journey_hot_key(session):
    folder, destination = make_project(session, "parser", {
        "parser.py": "def parse(text):\n    return text.split()\n",
        "tests/test_parser.py": "from parser import parse\n\nassert parse('a b') == ['a', 'b']\n",
    })
    with session.step("add a project that asks for a description"):
        open_popover(session)
        add_project(session, folder, destination, always_ask=True)
        session.find("label", "parser", timeout=15)
    with session.step("the recorder from the keyboard shortcuts page"):
        open_tab(session, "Settings")
        session.find("label", "No shortcut")
        session.press("push button", "Set Hot Key")
        recorder = session.window("Set Hot Key", timeout=15)
        session.find("label", "for parser", within=recorder)
    with session.step("recording"):
        session.press("push button", "Record Custom", within=recorder)
        session.find("label", "Press your desired key combination...", within=recorder)
    with session.step("type the combination"):
        # The recorder took the focus when it opened: the keys go to it as a person presses them.
        wait_until(lambda: _focused_window_name(session).startswith("Set Hot Key"), timeout=10,
                   what="the recorder to have the focus")
        session.xdotool("key", "--delay", "80", "ctrl+alt+b")
        session.find("push button", "Set Custom Shortcut", within=recorder, timeout=15)
        # The captured combination stands beside the button, spelled out for a screen reader.
        session.find(None, "Alt+Ctrl+B", within=recorder)
    with session.step("the shortcut is set"):
        session.press("push button", "Set Custom Shortcut", within=recorder)
        wait_until(lambda: not session._showing(recorder), timeout=15, what="the recorder to close")
        session.find(None, "Alt+Ctrl+B", timeout=15)  # the badge "⌥⌃B", as a screen reader names it
        if not session.is_checked(session.find("check box", "Hot key for parser")):
            raise JourneyFailure("the hot key's switch is off")
        stored = json.loads(_stored_project_configuration(session, "parser"))
        if (stored.get("hotKeyEnabled"), stored.get("hotKeyKeyCode"), stored.get("hotKeyModifiers")) != (
                True, 11, 0x1000 | 0x800):
            raise JourneyFailure("the store holds the hot key %r" % stored)
        wait_until(lambda: "Registered hotkey for project: parser" in _app_log(session), timeout=15,
                   what="the hot key to be taken")
    with session.step("another program in front"):
        # The person closes the popover with its icon and turns to another program.
        session.click_at(*session.tray_icon())
        session.absent("page tab", "Settings", timeout=15)
        other = _focus_other_window(session, "Notes: rename the parser, then back it up")
    with session.step("press the hot key: the prompt"):
        session.xdotool("key", "--delay", "80", "ctrl+alt+b")
        prompt = description_prompt(session)
        # The prompt takes the focus from the other program: typing goes into it.
        wait_until(lambda: _focused_window(session) != other, timeout=10, what="the prompt to take the focus")
        field = session.find("text", "Description", within=prompt)
        wait_until(lambda: _has_focus(field), timeout=10, what="the description field to have the focus")
        session.xdotool("type", "--delay", "40", "hot key snapshot")
        wait_until(lambda: session.text_of(field) == "hot key snapshot", timeout=10, what="the typed description")
    with session.step("Return: the archive"):
        session.xdotool("key", "Return")
        wait_until(lambda: not session._showing(prompt), timeout=15, what="the prompt to close")
        archive = _wait_for_archive(destination)
        if not os.path.basename(archive).endswith("_hot key snapshot.zip"):
            raise JourneyFailure("the archive name %r lacks the description" % os.path.basename(archive))
        listing = subprocess.run(["bsdtar", "-tf", archive], capture_output=True, text=True)
        names = listing.stdout.split("\n")
        if listing.returncode != 0 or not {"parser/parser.py", "parser/tests/test_parser.py"} <= set(names):
            raise JourneyFailure("the archive does not hold the project: %s" % (listing.stdout + listing.stderr)[-400:])
        wait_until(lambda: session.notifications(), timeout=15, what="the notification")


def journey_cloud_icloud(session):
    folder, destination = make_project(session, "website", {
        "index.html": "<!doctype html><title>Home</title>\n",
        "css/site.css": "body { margin: 0; }\n",
    })
    drive = os.path.join(session.home, "iCloud Drive")
    os.makedirs(drive)
    history_file = os.path.join(session.documents, "WispBackup", "sync_history.json")
    with session.step("add a project"):
        open_popover(session)
        add_project(session, folder, destination)
        session.find("label", "website", timeout=15)
    with session.step("the cloud tab before"):
        open_tab(session, "Cloud Sync")
        session.find("label", "Not configured")
        session.find("label", "No uploads yet")
    with session.step("turn on cloud sync"):
        session.press("push button", "Configure")
        settings = session.window("Cloud Sync", timeout=15)
        session.press("check box", "Enable Cloud Sync", within=settings)
        # On Linux a combo box is named by its current item; its label names it through a relation.
        session.find("combo box", "iCloud Drive", within=settings, timeout=15)
        session.find("label", "None chosen", within=settings)
    with session.step("iCloud Drive is a local folder"):
        # Asked from the settings window, the chooser comes up above it.
        choose_folder(session, "Choose the iCloud Drive folder of your sync client", drive, "Cloud Sync")
        session.find("label", drive, within=settings, timeout=15)
        field = session.find("text", "Folder on the Drive", within=settings)
        if session.text_of(field) != "WispBackup":
            raise JourneyFailure("the folder on the drive reads %r" % session.text_of(field))
        box = session.find("check box", "Sync after each backup", within=settings)
        if not session.is_checked(box):
            session.activate(box)
        wait_until(lambda: session.is_checked(box), what="sync after each backup to be on")

        def stored():
            configuration = _stored_setting(session, "CloudSyncConfiguration") or {}
            return configuration if configuration.get("isEnabled") else None
        configuration = wait_until(stored, timeout=10, what="the cloud settings to be stored")
        if configuration.get("provider") != "iCloud" or not configuration.get("syncOnBackup"):
            raise JourneyFailure("the stored cloud settings are %r" % configuration)
        if _stored_setting(session, "iCloudDriveFolder") != drive:
            raise JourneyFailure("the stored iCloud Drive folder is %r" % _stored_setting(session, "iCloudDriveFolder"))
    with session.step("back up"):
        open_tab(session, "Projects")
        session.press("push button", "Back Up: website")
        prompt = description_prompt(session)
        session.type_into("Description", "first upload", within=prompt)
        session.press("push button", "Confirm", within=prompt)
        archive = _wait_for_archive(destination)
    with session.step("the archive appears in iCloud Drive"):
        remote = os.path.join(drive, "WispBackup", "website", os.path.basename(archive))
        wait_until(lambda: os.path.isfile(remote), timeout=60, what="the copy under %s" % remote)
        if not filecmp.cmp(archive, remote, shallow=False):
            raise JourneyFailure("the copy in iCloud Drive differs from the archive")
        leftovers = [n for _, _, names in os.walk(drive) for n in names if n.startswith(".")]
        if leftovers:
            raise JourneyFailure("unfinished copies are left in the drive: %r" % leftovers)
        history = wait_until(lambda: _read_json(history_file), timeout=15, what="the upload history")
        if [(r.get("cloudPath"), r.get("success")) for r in history] != [("WispBackup/website/" +
                                                                            os.path.basename(archive), True)]:
            raise JourneyFailure("the upload history holds %r" % history)
    with session.step("the history window lists it"):
        # The history window takes the place of the settings window, left open until now.
        open_tab(session, "Cloud Sync")
        session.press("push button", "View All")
        window = session.window("Sync History", timeout=15)
        uploads = session.find("list", "Uploads", within=window)
        # A row reads as the file name, then the project, drive and size, then the outcome.
        rows = wait_until(lambda: [n.name for n in session.find_all("list item", within=uploads)], timeout=15,
                          what="the uploads")
        if len(rows) != 1 or not (rows[0].startswith(os.path.basename(archive) + ", website")
                                  and rows[0].endswith(", Success")):
            raise JourneyFailure("the history lists %r" % rows)
    with session.step("the cloud tab shows the upload"):
        session.press("push button", "Cancel", within=window)
        wait_until(lambda: not session._showing(window), timeout=15, what="the history window to close")
        session.find(None, os.path.basename(archive) + ", Success", timeout=15)
        scroll_down(session, "Wisp Backup")
    with session.step("clear the history"):
        session.press("push button", "View All")
        window = session.window("Sync History", timeout=15)
        session.press("push button", "Clear History", within=window)
        session.find("label", "No uploads yet", within=window, timeout=15)
        wait_until(lambda: _read_json(history_file) == [], timeout=15, what="the history file to be emptied")
        if not os.path.isfile(remote):
            raise JourneyFailure("clearing the history removed the copy in iCloud Drive")
    with session.step("close the history: the cloud tab has no uploads"):
        session.press("push button", "Cancel", within=window)
        wait_until(lambda: not session._showing(window), timeout=15, what="the history window to close")
        session.absent(None, os.path.basename(archive) + ", Success", timeout=15)
        session.find("label", "No uploads yet", timeout=15)
