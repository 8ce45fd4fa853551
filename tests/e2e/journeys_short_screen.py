"""A laptop's screen, 1366x768, with the taskbar and its tray along the bottom, which the work area leaves out: the
popover opened from the tray takes the height there is above the panel. Its header and tab bar show whole, and on
every tab, pressed as a screen reader presses it, nothing scrolls sideways and only the tab's own page scrolls, with
its scroll bar inside the popover."""
import time

from harness import JourneyFailure, desktop, wait_until
from steps import extents, inside, on_top, open_popover, open_tab, whole_on_screen

POPOVER = "Wisp Backup"
WIDTH, HEIGHT, PANEL = 1366, 768, 34


def settled(session, popover):
    """What the popover shows once a tab's view has laid itself out: the same scroll bars twice in a row."""
    def bars():
        return sorted(extents(bar) for bar in session.find_all("scroll bar", within=popover))
    last = [None]

    def same():
        now = bars()
        if now == last[0]:
            return True
        last[0] = now
        time.sleep(0.3)
        return False
    wait_until(same, timeout=15, interval=0, what="the tab to lay itself out")


def page_scroll_bars(session, popover, title):
    """Checks the popover on the tab `title` and returns the page's vertical scroll bars (none or one)."""
    settled(session, popover)
    window = extents(popover)
    for node in [session.find("push button", "More options", within=popover)] + \
            session.find_all("page tab", within=popover):
        if not inside(extents(node), window):
            raise JourneyFailure("on the %s tab, %r at %r lies outside the popover at %r"
                                 % (title, node.name, extents(node), window))
    bars = [(bar, extents(bar)) for bar in session.find_all("scroll bar", within=popover)]
    sideways = [box for _, box in bars if box[2] > box[3]]
    if sideways:
        raise JourneyFailure("the %s tab shows a horizontal scroll bar at %r" % (title, sideways))
    upright = [box for _, box in bars if box[2] <= box[3]]
    if len(upright) > 1:
        raise JourneyFailure("the %s tab shows %d vertical scroll bars (%r): the popover scrolls as a whole"
                             % (title, len(upright), upright))
    for box in upright:
        if not inside(box, window):
            raise JourneyFailure("the %s page's scroll bar at %r lies outside the popover at %r" % (title, box, window))
    return upright


@desktop(width=WIDTH, height=HEIGHT, panel="bottom")
def journey_short_screen(session):
    with session.step("the popover opens above the panel"):
        open_popover(session)
        whole_on_screen(session, on_top(session, POPOVER), "%02d-the-popover-whole" % (session.steps + 1))
        popover = session.window(POPOVER)
        x, y, width, height = extents(popover)
        if y < 0 or y + height > HEIGHT - PANEL or x < 0 or x + width > WIDTH:
            raise JourneyFailure("the popover at %r does not lie in the work area above the panel"
                                 % ((x, y, width, height),))
    titles = [tab.name for tab in session.find_all("page tab", within=popover)]
    if len(titles) != 8:
        raise JourneyFailure("the tab bar shows %r" % titles)
    scrolling = []
    for title in titles:
        with session.step("the %s tab" % title):
            open_tab(session, title)
            if page_scroll_bars(session, popover, title):
                scrolling.append(title)
    # The longest pages ask for more than the height there is: they scroll inside the popover.
    for title in ("Schedule", "Settings"):
        if title not in scrolling:
            raise JourneyFailure("the %s page shows no scroll bar of its own; the pages that do: %r"
                                 % (title, scrolling))

