# labels: windows_stay
"""Every window a user opens from the popover shows where it stays, under openbox, fluxbox and icewm: each kind opened
three times with the app idle and three times while it backs up a large project, and closed as a person closes it.
The desktop watches the X server: from its map to its close a window's frame neither moves nor changes size, it lies
inside the work area, title bar and all, and each window but About (beside the popover) is in the middle of it."""
import os
import random

from harness import JourneyFailure, desktop, wait_until
from steps import (add_project, archives_in, back_up_with_description, choose_in_combo_box, choose_in_menu,
                   find_starting, make_project, on_top, open_popover, open_tab, row_showing, set_checked,
                   stayed_where_it_showed, top_windows, watch_frames, whole_on_screen)

POPOVER = "Wisp Backup"
ROUNDS = 3
# A backup of this many megabytes of source, started by its hot key just before a window is asked for, still runs
# once the window shows: a second or two, as the backup compresses on every processor (20 MB a processor).
BIG_MEGABYTES = 20 * len(os.sched_getaffinity(0))
HOT_KEY = "ctrl+alt+shift+b"
WORDS = ("int void return const auto struct class namespace std::vector std::string if else for while "
         "backup archive folder path error config value index buffer").split()


def make_big_project(folder, megabytes):
    """`megabytes` source files of a megabyte each: words in no order, which take as long to compress as code."""
    words = random.Random(7)
    text = " ".join(words.choice(WORDS) for _ in range(160000)).encode()[:1 << 20]
    for i in range(megabytes):
        sub = os.path.join(folder, "src%02d" % (i % 10))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "part%03d.cpp" % i), "wb") as f:
            f.write(text)


class Kind:
    """A kind of window: the tab it is opened from (and what is chosen there first), its title, how it opens,
    whether it is centred."""

    def __init__(self, name, tab, title, open_it, centred=True, on_tab=None):
        self.name, self.tab, self.title, self.open_it, self.centred = name, tab, title, open_it, centred
        self.on_tab = on_tab


def _demo_only(session):
    """The tab lists the demo project's backups alone, chosen in its Project menu: the large project's backups pile
    up above the one the windows are opened for (a tab's view starts with all projects each time it is opened)."""
    project = "demo"
    if any(menu.name.startswith(project + " (") for menu in session.find_all("combo box")):
        return
    menu = find_starting(session, "combo box", "All Projects (")
    entries = [item.name for item in session.find_all("list item", showing=False, within=menu)]
    choose_in_combo_box(session, menu.name, next(e for e in entries if e.startswith(project + " (")))


def _preview(session):
    session.activate(find_starting(session, "push button", "Archive Preview: demo, ",
                                   within=row_showing(session, "first")))


def _ask_to_delete(session):
    # The row stays chosen after the confirmation is cancelled.
    toggle = session.find("check box", None, within=row_showing(session, "first"))
    if not session.is_checked(toggle):
        session.activate(toggle)
        wait_until(lambda: session.is_checked(toggle), what="the row to be chosen")
    session.press("push button", "Delete Selected")


def _restore(session):
    session.activate(find_starting(session, "push button", "Restore the snapshot of ",
                                   within=row_showing(session, "first")))


def _about(session):
    session.press("push button", "More options")
    menu = session.find("popup menu", None, timeout=15)
    session.press("menu item", "About", within=menu)


KINDS = [
    Kind("the add editor", "Projects", "Add New Project", lambda s: s.press("push button", "Add Project")),
    Kind("the edit editor", "Projects", "Edit Project", lambda s: s.press("push button", "Edit: demo")),
    Kind("the description prompt", "Projects", "Backup Description - demo",
         lambda s: s.press("push button", "Back Up: demo")),
    Kind("the archive preview", "Timeline", "Archive Preview", _preview, on_tab=_demo_only),
    Kind("the delete confirmation", "Timeline", "Delete Backups?", _ask_to_delete, on_tab=_demo_only),
    Kind("the restore confirmation", "Restore", "Confirm Restore", _restore, on_tab=_demo_only),
    Kind("the hot key recorder", "Settings", "Set Hot Key", lambda s: s.press("push button", "Set Hot Key")),
    Kind("the sync history", "Cloud Sync", "Sync History", lambda s: s.press("push button", "View All")),
    Kind("the cloud settings", "Cloud Sync", "Cloud Sync", lambda s: s.press("push button", "Configure")),
    Kind("the sign-in window", "Cloud Sync", "Sign In to a Cloud Drive", lambda s: s.press("push button", "Sign In")),
    # About takes the popover's place beside it: the popover closes.
    Kind("About", None, "About", _about, centred=False),
]


class BigBackups:
    """Backups of the large project, each started by its global hot key just before a window is asked for."""

    def __init__(self, session, destination):
        self.session = session
        self.destination = destination
        self.finished = 0

    def start(self):
        self.finished = len(archives_in(self.destination))
        self.session.xdotool("key", HOT_KEY)

    def running(self):
        return len(archives_in(self.destination)) == self.finished

    def wait_finished(self):
        wait_until(lambda: not self.running(), timeout=60, what="the backup of the large project")


def _open_and_close(session, kind, name, big=None, whole=False):
    """One window of `kind`: opened (with a backup of the large project started first when `big`), on top with the
    keyboard (and seen whole on the screen when `whole`), closed with Escape; then what the X server saw of it.
    Returns whether the backup still ran once the window was on top."""
    if big:
        big.start()
    kind.open_it(session)
    session.window(kind.title, timeout=15)
    window = on_top(session, kind.title)
    busy = big is not None and big.running()
    if whole:
        whole_on_screen(session, window, "%02d-%s-on-top" % (session.steps + 1, name))
    session.xdotool("key", "Escape")
    wait_until(lambda: not any(w.name == kind.title and session._showing(w) for w in top_windows(session)),
               timeout=15, what="Escape to close %r" % kind.title)
    stayed_where_it_showed(session, window, kind.title, kind.centred)
    if kind.tab is None:
        open_popover(session)
    on_top(session, POPOVER)
    if big:
        big.wait_finished()
    return busy


def _rounds(session, big=None):
    """Each kind opened ROUNDS times: with the app idle, or while it backs up the large project (`big`)."""
    for kind in KINDS:
        with session.step("%s, %s" % (kind.name, "busy" if big else "idle")):
            if kind.tab:
                open_tab(session, kind.tab)
            if kind.on_tab:
                kind.on_tab(session)
            done = tries = 0
            while done < ROUNDS:
                tries += 1
                if tries > 3 * ROUNDS:
                    raise JourneyFailure("the backups of the large project kept ending before %s showed" % kind.name)
                busy = _open_and_close(session, kind, kind.name.replace(" ", "-"), big, whole=tries == 1)
                # A busy round counts only where the backup, asked for before the window, still ran once the
                # window was on top.
                done += big is None or busy


def _hot_key_backs_up(session, project):
    """The recorder, opened while `project` is the only project, gives it the global hot key HOT_KEY."""
    open_tab(session, "Settings")
    session.press("push button", "Set Hot Key")
    recorder = session.window("Set Hot Key", timeout=15)
    session.find("label", "for " + project, within=recorder)
    session.press("push button", "Record Custom", within=recorder)
    session.find("label", "Press your desired key combination...", within=recorder)
    on_top(session, "Set Hot Key")
    session.xdotool("key", "--delay", "80", HOT_KEY)
    session.press("push button", "Set Custom Shortcut", within=recorder, timeout=15)
    wait_until(lambda: not session._showing(recorder), timeout=15, what="the recorder to close")
    with open(os.path.join(session.out_dir, "wisp-backup.log"), encoding="utf-8", errors="replace") as log:
        if "Registered hotkey for project: " + project not in log.read():
            raise JourneyFailure("the hot key of %r was not taken" % project)


def windows_stay(session):
    big_folder = os.path.join(session.home, "code", "big")
    big_destination = os.path.join(session.home, "BigBackups")
    os.makedirs(big_destination)
    make_big_project(big_folder, BIG_MEGABYTES)
    folder, destination = make_project(session, "demo", {"src/main.c": "int main(void) { return 0; }\n"})
    watch_frames(session)
    with session.step("a large project with a hot key, a project with one backup, a web drive"):
        open_popover(session)
        add_project(session, big_folder, big_destination, always_ask=False)
        _hot_key_backs_up(session, "big")
        add_project(session, folder, destination, always_ask=True)
        back_up_with_description(session, "Back Up: demo", "first", destination)
        # A web drive chosen and not signed in: the Cloud Sync tab offers the sign-in window. Nothing is sent
        # after a backup.
        open_tab(session, "Cloud Sync")
        session.press("push button", "Configure")
        settings = session.window("Cloud Sync", timeout=15)
        on_top(session, "Cloud Sync")
        session.press("check box", "Enable Cloud Sync", within=settings)
        choose_in_menu(session, "Cloud Drive", "Dropbox", within=settings)
        set_checked(session, "Sync after each backup", False, within=settings)
        session.xdotool("key", "Escape")
        wait_until(lambda: not session._showing(settings), timeout=15, what="the cloud settings to close")
        session.find("push button", "Sign In", timeout=15)
    _rounds(session)
    _rounds(session, BigBackups(session, big_destination))


@desktop(width=1366, height=768, window_manager="openbox")
def journey_windows_stay_openbox(session):
    windows_stay(session)


@desktop(width=1366, height=768, window_manager="fluxbox")
def journey_windows_stay_fluxbox(session):
    windows_stay(session)


@desktop(width=1366, height=768, window_manager="icewm")
def journey_windows_stay_icewm(session):
    windows_stay(session)
