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


# -- backing up with a description, the history files, rows of a list --------------------------------------------

def archives_in(folder):
    """Finished archives only: one being written is a hidden file until it is complete."""
    return sorted(n for n in os.listdir(folder) if n.endswith(".zip") and not n.startswith("."))


def back_up_with_description(session, button, description, destination, within=None):
    """Presses a back-up button, types the description into the prompt and confirms; returns the path of the
    archive that appears in the destination."""
    before = set(archives_in(destination))
    session.press("push button", button, within=within)
    prompt = description_prompt(session)
    session.type_into("Description", description, within=prompt)
    # The file name preview appears with the description; the prompt as the person sees it before confirming goes
    # beside the step's own screenshot.
    session.find("label", "File Name Preview", timeout=15, within=prompt)
    session.screenshot("%02d-prompt-%s" % (session.steps + 1, description.replace(" ", "-")))
    session.press("push button", "Confirm", within=prompt)
    new = wait_until(lambda: [n for n in archives_in(destination) if n not in before], timeout=60,
                     what="the archive of %r" % description)
    return os.path.join(destination, new[0])


def history(session, file_name):
    """A history file of the default backup folder (backups, restores, syncs), [] while there is none."""
    import json
    path = os.path.join(session.documents, "WispBackup", file_name)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def find_starting(session, role, prefix, within=None, timeout=15):
    """A control whose name starts with `prefix` (names that end with a date or a size)."""
    return wait_until(lambda: next((n for n in session.find_all(role, within=within) if n.name.startswith(prefix)),
                                   None), timeout=timeout, what="%s %r…" % (role, prefix))


def row_showing(session, text, role="frame", timeout=15):
    """The row (a card: role "frame") that shows `text`, for the controls it holds."""
    def find():
        for node in session.find_all(None, text):
            row = node
            while row is not None and row.getRoleName() != role:
                row = row.parent
            if row is not None:
                return row
        return None
    return wait_until(find, timeout=timeout, what="the row showing %r" % text)


def scroll_into_view(session, node, window_title="Wisp Backup"):
    """Turns the mouse wheel over a scrolling page until the whole of `node` is inside the window, as a person
    scrolls down to what they want to read."""
    import pyatspi

    def top():
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
    window = session.window(window_title).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    bottom = window.y + window.height
    for _ in range(30):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.y + box.height <= bottom:
            return
        session.click_at(box.x + box.width // 2, min(max(box.y, window.y) + 20, bottom - 20), button=5)
        wait_until(lambda: top() != box.y, timeout=5, what="the page to scroll")
    raise JourneyFailure("%r stays below the window" % node.name)


def choose_in_combo_box(session, current, choice):
    """Opens a combo box (named by its current entry, as Qt names them) and picks an entry with the arrow keys
    and Return, as a keyboard user does."""
    box = session.find("combo box", current, timeout=15)
    focus_window(session, "Wisp Backup")
    entries = [item.name for item in session.find_all("list item", showing=False, within=box)]
    if choice not in entries or current not in entries:
        raise JourneyFailure("the combo box %r offers %r" % (current, entries))
    session.activate(box)
    steps = entries.index(choice) - entries.index(current)
    session.xdotool("key", *(["Down"] * steps if steps > 0 else ["Up"] * -steps), "Return")
    session.find("combo box", choice, timeout=15)


def x_window(session, title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], env=session.env,
                           capture_output=True, text=True, timeout=20).stdout.split()
    if not found:
        raise JourneyFailure("no window %r on the screen" % title)
    return int(found[-1])


def focus_window(session, title):
    """Gives a window the keyboard focus, as the window manager does when a person clicks into it: the test
    desktop has none, so focus left at the root by a closed window stays there otherwise."""
    session.xdotool("windowfocus", "--sync", str(x_window(session, title)))


def close_window(session, title):
    """The close box a window manager draws on a window: it asks the window to close (WM_DELETE_WINDOW)."""
    import ctypes

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    window = x_window(session, title)
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(session.env["DISPLAY"].encode())
    if not display:
        raise JourneyFailure("cannot reach the X server to close %r" % title)
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
    wait_until(lambda: not any(w.name == title and session._showing(w) for w in top_windows(session)), timeout=15,
               what="the window %r to close" % title)
