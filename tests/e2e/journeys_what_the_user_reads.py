# labels: what_the_user_reads
"""What a user reads and reaches on a small screen: a netbook's 1024x600 with the panel along the bottom. The
windows taller than the work area open whole on it, where they are placed, with one scroll bar at most in each
direction and their top in view."""
from harness import JourneyFailure, desktop, wait_until
from steps import extents, inside, on_top, open_popover, open_tab, whole_on_screen

POPOVER = "Wisp Backup"
NETBOOK_WIDTH, NETBOOK_HEIGHT = 1024, 600


def one_scroll_bar_each_way(session, window, title):
    """The window `title` shows at most one scroll bar in each direction, each inside it."""
    box = extents(window)
    bars = [extents(bar) for bar in session.find_all("scroll bar", within=window)]
    for direction, these in (("vertical", [b for b in bars if b[2] <= b[3]]),
                             ("horizontal", [b for b in bars if b[2] > b[3]])):
        if len(these) > 1:
            raise JourneyFailure("%r shows %d %s scroll bars side by side: %r" % (title, len(these), direction, these))
        for bar in these:
            if not inside(bar, box):
                raise JourneyFailure("%r's scroll bar at %r lies outside it at %r" % (title, bar, box))


@desktop(width=NETBOOK_WIDTH, height=NETBOOK_HEIGHT, panel="bottom")
def journey_netbook_windows(session):
    """A netbook's 1024x600 screen with the panel along the bottom: the windows taller than the work area open
    whole on it, with one scroll bar at most in each direction and their top in view."""
    with session.step("the popover"):
        open_popover(session)
        on_top(session, POPOVER)
    with session.step("the project editor"):
        open_tab(session, "Projects")
        session.press("push button", "Add Project")
        title = "Add New Project"
        whole_on_screen(session, on_top(session, title), "%02d-the-editor-whole" % (session.steps + 1))
        editor = session.window(title)
        one_scroll_bar_each_way(session, editor, title)
        # Placed in the middle of the work area (its title bar above it).
        x, y, width, height = extents(editor)
        area_x, area_y, area_width, area_height = session.work_area()
        if abs(x + width / 2 - (area_x + area_width / 2)) > 4 or abs(y + height / 2 - (area_y + area_height / 2)) > 24:
            raise JourneyFailure("the editor at %r is not in the middle of the work area %r"
                                 % ((x, y, width, height), session.work_area()))
        heading = session.find("label", "Project Setup", within=editor)
        if not inside(extents(heading), extents(editor)):
            raise JourneyFailure("the editor's first heading at %r is out of view in %r"
                                 % (extents(heading), extents(editor)))
        session.xdotool("key", "Escape")
        wait_until(lambda: not session._showing(editor), timeout=15, what="Escape to close the editor")
    with session.step("About"):
        session.press("push button", "More options")
        menu = session.find("popup menu", None, timeout=15)
        session.press("menu item", "About", within=menu)
        whole_on_screen(session, on_top(session, "About"), "%02d-about-whole" % (session.steps + 1))
        one_scroll_bar_each_way(session, session.window("About"), "About")
