"""Every window the app opens from another, opened once from its button on a desktop with a window manager: it
comes up on top of the stack with the keyboard and the screen shows it over the popover; Escape closes it as its
Cancel or close box does, and the keyboard goes back to the popover."""
import os

from harness import JourneyFailure, wait_until
from steps import (add_project, archives_in, back_up_with_description, choose_in_menu, closes_with_escape,
                   find_starting, make_project, on_top, open_popover, open_tab, opens_on_top, row_showing, top_windows)

POPOVER = "Wisp Backup"


def escape_closes(session, title, name, open_it):
    """One window: opened from the popover, checked on top, closed with Escape."""
    with session.step(name):
        opens_on_top(session, open_it, title, name.replace(" ", "-"))
        closes_with_escape(session, title, POPOVER)


def journey_secondary_windows(session):
    folder, destination = make_project(session, "demo", {"src/main.c": "int main(void) { return 0; }\n"})
    with session.step("a project with one backup"):
        open_popover(session)
        add_project(session, folder, destination, always_ask=True)
        archive = back_up_with_description(session, "Back Up: demo", "first", destination)

    open_tab(session, "Projects")
    escape_closes(session, "Add New Project", "the add editor", lambda: session.press("push button", "Add Project"))
    escape_closes(session, "Edit Project", "the edit editor", lambda: session.press("push button", "Edit: demo"))

    with session.step("the description prompt"):
        before = set(archives_in(destination))
        opens_on_top(session, lambda: session.press("push button", "Back Up: demo"), "Backup Description - demo",
                     "the-prompt")
        closes_with_escape(session, "Backup Description - demo", POPOVER)
        if set(archives_in(destination)) != before:
            raise JourneyFailure("Escape in the prompt still backed up: %r" % archives_in(destination))

    open_tab(session, "Timeline")
    escape_closes(session, "Archive Preview", "the archive preview", lambda: session.activate(
        find_starting(session, "push button", "Archive Preview: demo, ", within=row_showing(session, "first"))))

    def ask_to_delete():
        toggle = session.press("check box", None, within=row_showing(session, "first"))
        wait_until(lambda: session.is_checked(toggle), what="the row to be selected")
        session.press("push button", "Delete Selected")
    escape_closes(session, "Delete Backups?", "the delete confirmation", ask_to_delete)
    if not os.path.exists(archive):
        raise JourneyFailure("Escape in the delete confirmation deleted the archive")

    open_tab(session, "Restore")
    escape_closes(session, "Confirm Restore", "the restore confirmation", lambda: session.activate(
        find_starting(session, "push button", "Restore the snapshot of ", within=row_showing(session, "first"))))

    open_tab(session, "Settings")
    escape_closes(session, "Set Hot Key", "the hot key recorder", lambda: session.press("push button", "Set Hot Key"))

    open_tab(session, "Cloud Sync")
    escape_closes(session, "Sync History", "the sync history", lambda: session.press("push button", "View All"))
    escape_closes(session, "Cloud Sync", "the cloud settings", lambda: session.press("push button", "Configure"))

    with session.step("the sign-in window"):
        session.press("push button", "Configure")
        settings = session.window("Cloud Sync", timeout=15)
        on_top(session, "Cloud Sync")
        session.press("check box", "Enable Cloud Sync", within=settings)
        choose_in_menu(session, "Cloud Drive", "Dropbox", within=settings)
        # The sign-in window takes the settings window's place.
        opens_on_top(session, lambda: session.press("push button", "Sign In", within=settings),
                     "Sign In to a Cloud Drive", "the-sign-in-window")
        closes_with_escape(session, "Sign In to a Cloud Drive", POPOVER)

    with session.step("About"):
        # About takes the popover's place beside it: the popover closes, so nothing of ours gets the keyboard
        # back, and the popover opens again from the icon.
        # The open menu is on the bus with its entries, where a screen reader walking the application finds it.
        session.press("push button", "More options")
        menu = session.find("popup menu", None, timeout=15)
        for entry in ("Check for Updates", "Send Feedback", "About", "Quit"):
            session.find("menu item", entry, within=menu)
        opens_on_top(session, lambda: session.press("menu item", "About", within=menu), "About", "about")
        session.find("dialog", "About", timeout=15)  # a dialog to a screen reader, named by its title
        session.xdotool("key", "Escape")
        wait_until(lambda: not any(w.name == "About" and session._showing(w) for w in top_windows(session)),
                   timeout=15, what="Escape to close About")
        open_popover(session)
        on_top(session, POPOVER)
