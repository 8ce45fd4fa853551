"""Steps the journeys share, each done as a person does it: the tray, the popover's controls found by role and
accessible name, typed text, the real folder chooser. Outcomes are read from disk."""
import os
import sqlite3
import subprocess

from harness import JourneyFailure, wait_until


def open_popover(session):
    # The icon can dock a moment before it takes clicks on a busy machine: click again if nothing opened, and
    # as a person would when the icon stays dead, start the program again (the running one shows its popover).
    x, y = session.tray_icon()
    for attempt in range(3):
        if attempt < 2:
            session.click_at(x, y)
        else:
            subprocess.run([session.binary], env=session.env, cwd=session.home, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            session.find("page tab", "Dashboard", timeout=15)
            return
        except JourneyFailure:
            if attempt == 2:
                raise


def open_tab(session, title):
    tab = session.press("page tab", title)
    wait_until(lambda: session.is_selected(tab), what="the %s tab to be selected" % title)


def choose_folder(session, button, path):
    """The real folder chooser (Qt's own dialog): the path typed into its field, then accepted."""
    session.press("push button", button)
    dialog = session.find("dialog", None, timeout=15)
    field = session.find("text", "Directory:", within=dialog)
    field.queryEditableText().setTextContents(path)
    for candidate in session.find_all("push button", within=dialog):
        if candidate.name in ("Choose", "&Choose", "Open", "&Open"):
            session.activate(candidate)
            break
    else:
        session.xdotool("key", "Return")
    session.absent("dialog", None, timeout=15)


def add_project(session, folder, destination, password=None, always_ask=False):
    """Adds a project through the editor as a person does; returns the editor's window title."""
    open_tab(session, "Projects")
    session.press("push button", "Add Project")
    editor = session.window("Add New Project")
    choose_folder(session, "Project Folder: Select…", folder)
    choose_folder(session, "Backup Destination: Select…", destination)
    if password:
        session.press("check box", "Password-protect archives", within=editor)
        fields = wait_until(lambda: [n for n in session.find_all("password text", within=editor)],
                            what="the password fields")
        for field in fields:
            field.queryEditableText().setTextContents(password)
    if always_ask:
        box = session.find("check box", "Ask for a description before each backup", within=editor)
        if not session.is_checked(box):
            session.activate(box)
    session.press("push button", "Add Project", within=editor)
    wait_until(lambda: not session.find_all(None, None, within=editor) or not session._showing(editor),
               timeout=15, what="the editor to close")


def stored_projects(session):
    store = os.path.join(session.data, "wisp-backup", "Wisp_Backup.sqlite")
    with sqlite3.connect("file:%s?mode=ro" % store, uri=True) as db:
        return db.execute("SELECT name, path, isActive FROM Project").fetchall()


def top_windows(session):
    app = session._application()
    return [app.getChildAtIndex(i) for i in range(app.childCount) if app.getChildAtIndex(i) is not None]


# -- projects, the description prompt and the mouse wheel -----------------------------------------------------------

def make_project(session, name, files):
    """A project folder ~/code/<name> holding `files` (relative path: text), and the backup folder ~/Backups."""
    folder = os.path.join(session.home, "code", name)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
        with open(os.path.join(folder, path), "w", encoding="utf-8") as f:
            f.write(text)
    destination = os.path.join(session.home, "Backups")
    os.makedirs(destination, exist_ok=True)
    return folder, destination


def description_prompt(session, timeout=15):
    """The description prompt's window, once it is shown."""
    return wait_until(lambda: next((w for w in top_windows(session) if w.name.startswith("Backup Description")
                                    and session._showing(w)), None), timeout=timeout, what="the description prompt")


def scroll_down(session, title, notches=15):
    """The mouse wheel turned down over the middle of a window of the app."""
    import pyatspi
    x, y, width, height = session.window(title).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    session.xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "--repeat", str(notches),
                    "--delay", "30", "5")
