"""Steps the journeys share, each done as a person does it: the tray, the popover's controls found by role and
accessible name, typed text, the real folder chooser. Outcomes are read from disk."""
import os
import sqlite3
import subprocess
import time

from harness import JourneyFailure, budget, wait_until


def open_popover(session):
    # The icon can dock a moment before it takes clicks on a busy machine: click again if nothing opened, and
    # as a person would when the icon stays dead, start the program again (the running one shows its popover).
    x, y = session.tray_icon()
    for attempt in range(3):
        if attempt < 2:
            session.click_at(x, y)
        else:
            subprocess.run([session.binary], env=session.env, cwd=session.home, timeout=budget(60),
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


def titled(x_title, title):
    """Whether an X window's title is `title` (Qt adds the application's name: "Add New Project — Wisp Backup")."""
    return x_title == title or x_title.startswith(title + " \u2014 ")


def on_top(session, title, timeout=15):
    """Waits until the window titled `title` is the top of the window manager's stack and has the keyboard (what
    _NET_CLIENT_LIST_STACKING and _NET_ACTIVE_WINDOW say); returns its X window id."""
    deadline = time.monotonic() + budget(timeout)
    while True:
        stack = session.stacked_windows()
        if stack and titled(session.window_title(stack[-1]), title) and session.active_window() == stack[-1]:
            return stack[-1]
        if time.monotonic() > deadline:
            raise JourneyFailure("%r is not the top window with the keyboard: the stack is %r, the keyboard is in %r"
                                 % (title, [t for _, t in session.stacking()],
                                    session.window_title(session.active_window())))
        time.sleep(0.1)


def extents(node):
    """Where a node shows on the screen: x, y, width, height."""
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def placed_at(session, window):
    """Where the X window `window` (a client, inside its frame) lies on the screen, as the X server says:
    x, y, width, height."""
    info = subprocess.run(["xwininfo", "-id", str(window)], env=session.env, capture_output=True, text=True,
                          timeout=20).stdout
    value = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in info.splitlines()) if v}
    return tuple(int(value[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def inside(box, area):
    x, y, width, height = box
    ax, ay, a_width, a_height = area
    return ax <= x and ay <= y and x + width <= ax + a_width and y + height <= ay + a_height


def whole_on_screen(session, window, name, timeout=10):
    """A screenshot (`name`) shows the X window `window` whole, as the window draws itself: nothing of ours (or
    anything else) covers it and none of it lies off the screen. A window just mapped may still be drawing itself
    or moving to its place, so this waits for it. Returns the screenshot's path."""
    deadline = time.monotonic() + budget(timeout)
    while True:
        shot = session.screenshot(name)
        share = session.desktop("seen %d %s" % (window, shot))
        if share != "failed" and float(share) >= 0.98:
            return shot
        if time.monotonic() > deadline:
            raise JourneyFailure("the screen shows only %s of %r (see %s)"
                                 % (share, session.window_title(window), shot))
        time.sleep(0.2)


def opens_on_top(session, open_it, title, name):
    """Opens a window (`open_it`) as a person does and checks that it comes up on top of the stack with the
    keyboard, stays where it showed, and that the screen shows it whole. Returns its accessible window."""
    open_it()
    window = session.window(title, timeout=15)
    top = on_top(session, title)
    # Drawn first where it stays: it neither moves nor changes size once it shows.
    first = placed_at(session, top)
    whole_on_screen(session, top, "%02d-%s-on-top" % (session.steps + 1, name))
    time.sleep(0.3)
    if placed_at(session, top) != first:
        raise JourneyFailure("%r moved after it showed: at %r, then at %r" % (title, first, placed_at(session, top)))
    return window


# -- what the X server saw of a window's frame -------------------------------------------------------------------

# How far a frame may lie from the middle of the work area and count as centred there (a window manager's border).
FEW_PIXELS = 6


def watch_frames(session):
    """From now on the desktop records every change of every window's frame, from its map to its close."""
    if session.desktop("watch") != "ok":
        raise JourneyFailure("the desktop cannot watch the windows' frames")


def frame_life(session, window, title, timeout=10):
    """What the X server did with the frame of the client window `window` from its map to its close, asked once it
    closed: the frame when it showed (x, y, width, height) and each change after that (a text each)."""
    def closed():
        answer = session.desktop("changes %d" % window)
        if answer == "failed":
            raise JourneyFailure("the desktop's frame watcher stopped")
        return answer if answer.startswith("closed ") else None
    head, *changes = wait_until(closed, timeout=timeout, what="the X server to unmap %r" % title).split("; ")
    return tuple(int(v) for v in head.split()[1:5]), changes


def stayed_where_it_showed(session, window, title, centred=True):
    """The closed window `window` neither moved nor changed size from its map to its close; its frame, title bar
    and all, lay inside the work area, and in its middle when `centred` (at its top where it takes the height).
    Returns the frame."""
    frame, changes = frame_life(session, window, title)
    if changes:
        raise JourneyFailure("%r moved or changed size after it showed at %r: %s" % (title, frame, "; ".join(changes)))
    area = session.work_area()
    if not inside(frame, area):
        raise JourneyFailure("%r showed at %r, not inside the work area %r (its title bar at %d)"
                             % (title, frame, area, frame[1]))
    if centred:
        x, y, width, height = frame
        off_x = x + width / 2 - (area[0] + area[2] / 2)
        off_y = y + height / 2 - (area[1] + area[3] / 2)
        if abs(off_x) > FEW_PIXELS or (abs(off_y) > FEW_PIXELS and y - area[1] > FEW_PIXELS):
            raise JourneyFailure("%r showed at %r, %+d, %+d px from the middle of the work area %r"
                                 % (title, frame, off_x, off_y, area))
    return frame


def closes_with_escape(session, title, back_to):
    """Escape, typed as a person does, closes the window `title`; the keyboard goes back to `back_to`."""
    session.xdotool("key", "Escape")
    wait_until(lambda: not any(w.name == title and session._showing(w) for w in top_windows(session)), timeout=15,
               what="Escape to close %r" % title)
    on_top(session, back_to)


def close_window(session, title):
    """Closes the window `title` with its close box, as a person does: a click on the close button the window
    manager draws at the right end of the title bar."""
    window = next((w for w, t in reversed(session.stacking()) if titled(t, title)), None)
    if window is None:
        raise JourneyFailure("no window %r on the screen" % title)
    x, y, width, _ = placed_at(session, window)
    frame = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=session.env, capture_output=True,
                           text=True, timeout=20).stdout.partition("=")[2]
    _, right, top, _ = (int(v) for v in frame.split(","))
    session.click_at(x + width + right - 12, y - top // 2)
    wait_until(lambda: not any(w.name == title and session._showing(w) for w in top_windows(session)), timeout=15,
               what="the window %r to close" % title)


def choose_folder(session, button, path, on_top_of=None):
    """The real folder chooser (Qt's own dialog): the path typed into its field, then accepted. With the title of
    the window it is asked from, the chooser must come up above that window with the keyboard, seen whole."""
    session.press("push button", button)
    # The window it is asked from may be a dialog too: the chooser is the one with a folder field.
    def chooser_shown():
        return next((d for d in session.find_all("dialog", None) if session.find_all("text", "Directory:", within=d)),
                    None)
    dialog = wait_until(chooser_shown, timeout=15, what="the folder chooser")
    if on_top_of:
        chooser = on_top(session, dialog.name)
        if not any(titled(t, on_top_of) for _, t in session.stacking()):
            raise JourneyFailure("the chooser was asked from %r, which is not on the screen" % on_top_of)
        whole_on_screen(session, chooser, "%02d-the-chooser-on-top" % (session.steps + 1))
    field = session.find("text", "Directory:", within=dialog)
    field.queryEditableText().setTextContents(path)
    for candidate in session.find_all("push button", within=dialog):
        if candidate.name in ("Choose", "&Choose", "Open", "&Open"):
            session.activate(candidate)
            break
    else:
        session.xdotool("key", "Return")
    wait_until(lambda: chooser_shown() is None, timeout=15, what="the folder chooser to close")


def add_project(session, folder, destination, password=None, always_ask=None):
    """Adds a project through the editor as a person does; returns the editor's window title.
    always_ask: True or False sets "Ask for a description before each backup", None leaves the editor's default."""
    open_tab(session, "Projects")
    session.press("push button", "Add Project")
    editor = session.window("Add New Project")
    choose_folder(session, "Project Folder: Select…", folder, "Add New Project")
    choose_folder(session, "Backup Destination: Select…", destination, "Add New Project")
    if password:
        session.press("check box", "Password-protect archives", within=editor)
        fields = wait_until(lambda: [n for n in session.find_all("password text", within=editor)],
                            what="the password fields")
        for field in fields:
            field.queryEditableText().setTextContents(password)
    if always_ask is not None:
        box = session.find("check box", "Ask for a description before each backup", within=editor)
        if session.is_checked(box) != always_ask:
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


# -- menus, ticks and the schedule (automatic backups) ----------------------------------------------------------------

def menu_labelled(session, label, within=None):
    """The menu (combo box) a label names. A menu's accessible name is its current value; a screen reader learns
    what it is for from its label relation."""
    import pyatspi

    def labelled():
        for combo in session.find_all("combo box", within=within):
            try:
                for relation in combo.getRelationSet():
                    if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                        continue
                    if any(relation.getTarget(i).name == label for i in range(relation.getNTargets())):
                        return combo
            except Exception:  # noqa: BLE001 - an object of a rebuilt view
                continue
        return None
    return wait_until(labelled, what="the menu labelled %r" % label)


def choose_in_menu(session, label, option, within=None):
    """Opens the menu and picks `option` with the arrow keys and Return, as a keyboard user does."""
    menu = menu_labelled(session, label, within)
    if menu.name == option:
        return menu
    items = menu.getChildAtIndex(0)
    names = [items.getChildAtIndex(i).name for i in range(items.childCount)]
    if option not in names or menu.name not in names:
        raise JourneyFailure("the menu %r offers %r, not %r" % (label, names, option))
    session.activate(menu)
    # The open list takes the keys once it shows.
    wait_until(lambda: session.find_all("list item", option, within=items), what="the %r menu to open" % label)
    steps = names.index(option) - names.index(menu.name)
    session.xdotool("key", *(["Down" if steps > 0 else "Up"] * abs(steps)), "Return")
    wait_until(lambda: menu.name == option, what="%r chosen in the menu %r" % (option, label))
    return menu


def set_checked(session, name, checked, within=None):
    """Ticks or clears the check box `name`, leaving it as it is when it already shows that. The newest box of
    that name counts: a view may rebuild its boxes on a tick, and the bus can still list the old ones."""
    import pyatspi

    def newest():
        live = []
        for box in session.find_all("check box", name, within=within):
            try:
                live.append((box, box.getState().contains(pyatspi.STATE_CHECKED)))
            except Exception:  # noqa: BLE001 - an object of a rebuilt view
                continue
        return live[-1] if live else None

    box, state = wait_until(newest, what="the check box %r" % name)
    if state != checked:
        session.activate(box)
    wait_until(lambda: (newest() or (None, None))[1] == checked,
               what="%r to be %s" % (name, "ticked" if checked else "cleared"))


def scroll_to(session, node, within=None):
    """Drags the page's scroll bar until `node` is in view (its top near the top of the page)."""
    import pyatspi
    bars = [bar for bar in session.find_all("scroll bar", within=within)
            if bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height > 100]
    if not bars:
        return
    bar = bars[-1]
    page = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    target = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if page.y <= target.y and target.y + target.height <= page.y + page.height:
        return
    value = bar.queryValue()
    value.currentValue = max(value.minimumValue,
                             min(value.maximumValue, value.currentValue + target.y - page.y - 16))


def backup_folder_entries(folder):
    """The archives in a backup folder, also one still being written (a hidden temporary file)."""
    return sorted(os.listdir(folder))


def backup_history(session):
    """The records of the backup history file (read only)."""
    import json
    path = os.path.join(session.documents, "WispBackup", "backup_history.json")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def stored_schedule(session):
    """The schedule as the app stored it in its settings (read only)."""
    import base64
    import json
    path = os.path.join(session.config, "wisp-backup", "settings.json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        entry = json.load(f).get("values", {}).get("ScheduleConfiguration")
    return json.loads(base64.b64decode(entry["value"])) if entry else {}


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
    entries = [item.name for item in session.find_all("list item", showing=False, within=box)]
    if choice not in entries or current not in entries:
        raise JourneyFailure("the combo box %r offers %r" % (current, entries))
    session.activate(box)
    steps = entries.index(choice) - entries.index(current)
    session.xdotool("key", *(["Down"] * steps if steps > 0 else ["Up"] * -steps), "Return")
    session.find("combo box", choice, timeout=15)


# -- menus and settings (journeys_settings_quit.py) ---------------------------------------------------------------

class Heard:
    """An event a screen reader hears: its type, what it came from (role and name) and its detail."""

    def __init__(self, event):
        self.type = event.type
        self.source = event.source
        self.detail1 = event.detail1
        try:
            self.role = event.source.getRoleName()
            self.name = event.source.name
        except Exception:  # noqa: BLE001 - an object gone before we looked
            self.role = self.name = None

    def __repr__(self):
        return "%s %s %r %d" % (self.type, self.role, self.name, self.detail1)


def listen_while(session, event_types, act, until, timeout=15, what="an event"):
    """Does act() while listening on the accessibility bus for `event_types`, as a screen reader does, and waits
    until until(heard) holds for the events heard so far; returns them."""
    import time

    import pyatspi
    from gi.repository import GLib
    heard = []

    def on_event(event):
        heard.append(Heard(event))
    for event_type in event_types:
        pyatspi.Registry.registerEventListener(on_event, event_type)
    try:
        context = GLib.MainContext.default()
        while context.iteration(False):  # the registration reaches the app before the act
            pass
        act()
        deadline = time.monotonic() + budget(timeout)
        while not until(heard):
            if time.monotonic() > deadline:
                raise JourneyFailure("timed out after %.0f s waiting for %s; heard %r" % (timeout, what, heard))
            context.iteration(False)
            time.sleep(0.02)
        return heard
    finally:
        for event_type in event_types:
            pyatspi.Registry.deregisterEventListener(on_event, event_type)


def open_menu(session, role, name, timeout=15):
    """Presses a control that pops up a menu and returns the menu, met through the event that it shows, as a
    screen reader meets it."""
    def shown(heard):
        return [h.source for h in heard if h.detail1 and h.role in ("popup menu", "menu")]
    heard = listen_while(session, ["object:state-changed:showing"], lambda: session.press(role, name), shown,
                         timeout=timeout, what="a menu opened from %s %r" % (role, name))
    return shown(heard)[-1]


def stored_settings(session):
    """The app's settings file as plain values (read-only)."""
    import json
    path = os.path.join(session.config, "wisp-backup", "settings.json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return {key: entry.get("value") for key, entry in json.load(f).get("values", {}).items()}
