"""Settings a person changes in the first week, and quitting while a large backup runs."""
import glob
import json
import os
import subprocess

from harness import JourneyFailure, budget, wait_until
from steps import add_project, open_menu, open_popover, open_tab, stored_settings


def labelled_control(session, label):
    """The control a label names, as a screen reader pairs them (on Linux a combo box is named by its text)."""
    import pyatspi
    node = session.find("label", label)
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR and relation.getNTargets():
            return relation.getTarget(0)
    raise JourneyFailure("the label %r names no control" % label)


def choose(session, label, item):
    """Picks an item of the combo box a label names, by selecting it in the box's list."""
    box = labelled_control(session, label)
    entry = next(iter(session.find_all("list item", item, showing=False, within=box)), None)
    if entry is None:
        raise JourneyFailure("%r offers no %r" % (label, item))
    session.activate(entry)


def page_brightness(session):
    """The brightness (0-255) of the popover's page background in the last step's screenshot: a point left of the
    cards, halfway down."""
    import pyatspi
    x, y, _, height = session.window("Wisp Backup").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    shot = glob.glob(os.path.join(session.out_dir, "%02d-*.png" % session.steps))[0]
    answer = session.desktop("pixel %d %d %s" % (x + 6, y + height // 2, shot))
    if answer == "failed":
        raise JourneyFailure("no such point in %s" % shot)
    return sum(int(v) for v in answer.split()) / 3


def journey_settings(session):
    autostart = os.path.join(session.config, "autostart", "wisp-backup.desktop")
    with session.step("the settings tab"):
        open_popover(session)
        open_tab(session, "Settings")
        session.find("check box", "Launch at login")
    with session.step("German retranslates the open popover"):
        choose(session, "Choose a language", "Deutsch")
        for tab in ("Übersicht", "Projekte", "Zeitplan", "Einstellungen"):
            session.find("page tab", tab, timeout=15)
        session.find("push button", "Weitere Optionen")
        session.find("label", "Design auswählen")
        if session.find_all("page tab", "Dashboard"):
            raise JourneyFailure("the popover still shows English tabs")
        if stored_settings(session).get("AppleLanguages", [{}])[0].get("value") != "de":
            raise JourneyFailure("the language stored is %r" % stored_settings(session).get("AppleLanguages"))
    with session.step("launch at login creates the autostart entry"):
        box = session.press("check box", "Beim Anmelden starten")
        wait_until(lambda: os.path.exists(autostart), what="the autostart entry")
        wait_until(lambda: session.is_checked(box), what="the box to show it on")
        with open(autostart, encoding="utf-8") as f:
            entry = f.read()
        if "Exec=%s" % session.binary not in entry or "[Desktop Entry]" not in entry:
            raise JourneyFailure("the autostart entry does not start this program:\n%s" % entry)
    with session.step("launch at login off removes it"):
        box = session.press("check box", "Beim Anmelden starten")
        wait_until(lambda: not os.path.exists(autostart), what="the autostart entry to go")
        wait_until(lambda: not session.is_checked(box), what="the box to show it off")
    with session.step("a daily goal typed in hours"):
        field = session.find("text", "Ziel in Stunden")
        field.queryAction().doAction(0)  # SetFocus, as a screen reader moves to the field
        field.queryEditableText().setTextContents("7,5")
        session.xdotool("key", "Return")
        wait_until(lambda: stored_settings(session).get("todayGoalSeconds") == 27000, what="the goal to be stored")
        wait_until(lambda: "7.5 h" in session.text_of(session.find("spin button", "Ziel um eine halbe Stunde ändern")),
                   what="the stepper to show the goal")
    light = page_brightness(session)
    with session.step("the dashboard shows the goal"):
        open_tab(session, "Übersicht")
        session.find("label", "Ziel 7 Std. 30 Min. · 0 %", timeout=15)
    with session.step("the dark theme applies"):
        open_tab(session, "Einstellungen")
        choose(session, "Design auswählen", "Dunkel")
        wait_until(lambda: stored_settings(session).get("selectedTheme") == "dark", what="the theme to be stored")
        session.find("combo box", "Dunkel")
    dark = page_brightness(session)
    if not (light > 200 and dark < 80):
        raise JourneyFailure("the page background went from brightness %.0f to %.0f" % (light, dark))
    with session.step("quit"):
        code = session.quit_app()
        if code != 0:
            raise JourneyFailure("wisp-backup exited with %r" % code)


def backup_history(session):
    """Every record of the backup history files under the profile."""
    records = []
    for root, _, files in os.walk(session.home):
        if "backup_history.json" in files:
            with open(os.path.join(root, "backup_history.json"), encoding="utf-8") as f:
                records += json.load(f)
    return records


def journey_quit_during_backup(session):
    folder = os.path.join(session.home, "code", "assets")
    destination = os.path.join(session.home, "Backups")
    os.makedirs(folder)
    os.makedirs(destination)
    names = ["texture%02d.bin" % i for i in range(8)]
    with session.step("add the project"):
        open_popover(session)
        # A large project of incompressible files, so the archive takes a few seconds to write.
        for name in names:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(os.urandom(32 << 20))
        add_project(session, folder, destination, always_ask=False)
        session.find("label", "assets", timeout=15)
    with session.step("back up"):
        session.press("push button", "Back Up: assets")
        # The archive is written under a hidden name and renamed in when complete.
        wait_until(lambda: [n for n in os.listdir(destination) if n.startswith(".")], timeout=30,
                   what="the archive to be started")
    with session.step("the menu while it runs"):
        menu = open_menu(session, "push button", "More options")
        session.find("menu item", "Quit", within=menu)
    with session.step("quit"):
        session.press("menu item", "Quit", within=menu)
        wait_until(lambda: not session._showing(menu), what="the menu to close")
        wait_until(lambda: "Waiting for the running backup" in open(
            os.path.join(session.out_dir, "wisp-backup.log"), encoding="utf-8", errors="replace").read(),
            timeout=15, what="the app to say it waits for the backup")
        if session.app.poll() is not None or [n for n in os.listdir(destination) if n.endswith(".zip")]:
            raise JourneyFailure("the backup was over before the quit: nothing was shown waiting for it")
    with session.step("the app waits and exits 0"):
        code = session.app.wait(budget(180))
        if code != 0:
            raise JourneyFailure("wisp-backup exited with %r" % code)
    with session.step("the archive is complete"):
        left = os.listdir(destination)
        archives = [n for n in left if n.endswith(".zip") and not n.startswith(".")]
        if len(archives) != 1 or len(left) != 1:
            raise JourneyFailure("the backup folder holds %r" % left)
        archive = os.path.join(destination, archives[0])
        test = subprocess.run(["7z", "t", archive], capture_output=True, text=True)
        listing = subprocess.run(["7z", "l", "-ba", "-slt", archive], capture_output=True, text=True).stdout
        paths = sorted(os.path.basename(line[len("Path = "):]) for line in listing.splitlines()
                       if line.startswith("Path = ") and line.endswith(".bin"))
        if test.returncode != 0 or paths != names:
            raise JourneyFailure("the archive is not whole: %s %r" % (test.stdout[-400:], paths))
        records = backup_history(session)
        if [(r.get("projectName"), r.get("success")) for r in records] != [("assets", True)]:
            raise JourneyFailure("the history holds %r" % records)
