"""The journeys of a user's first week, each one test. A journey uses only what a person uses: the tray, the
popover's controls found by role and accessible name, typed text, global key presses. Outcomes are checked on
disk and on the bus."""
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


def journey_first_launch(session):
    folder = os.path.join(session.home, "code", "demo")
    destination = os.path.join(session.home, "Backups")
    os.makedirs(os.path.join(folder, "src"))
    os.makedirs(destination)
    with open(os.path.join(folder, "src", "main.c"), "w") as f:
        f.write("int main(void) { return 0; }\n")
    with session.step("tray icon"):
        session.tray_icon()
    with session.step("popover opens"):
        open_popover(session)
        session.find("label", "0 projects")
    with session.step("projects tab is empty"):
        open_tab(session, "Projects")
        session.find("label", "No Projects Yet")
    with session.step("add a project"):
        add_project(session, folder, destination, password="correct horse battery staple", always_ask=True)
    with session.step("the project shows with its badges"):
        session.find("label", "demo", timeout=15)
        session.find("label", "1 project")
        session.find(None, "Encrypted")
        rows = stored_projects(session)
        if [(name, path) for name, path, _ in rows] != [("demo", folder)]:
            raise JourneyFailure("the store holds %r" % (rows,))
    with session.step("quit"):
        code = session.quit_app()
        if code != 0:
            raise JourneyFailure("wisp-backup exited with %r" % code)


def journey_back_up_now(session):
    folder = os.path.join(session.home, "code", "demo")
    destination = os.path.join(session.home, "Backups")
    os.makedirs(os.path.join(folder, "src"))
    os.makedirs(destination)
    with open(os.path.join(folder, "src", "main.c"), "w") as f:
        f.write("int main(void) { return 0; }\n")
    password = "correct horse battery staple"
    with session.step("add a project"):
        open_popover(session)
        add_project(session, folder, destination, password=password, always_ask=True)
        session.find("label", "demo", timeout=15)
    with session.step("back up from the row: the description prompt"):
        session.press("push button", "Back Up: demo")
        prompt = wait_until(lambda: next((w for w in top_windows(session) if w.name.startswith("Backup Description")),
                                         None), timeout=15, what="the description prompt")
        session.type_into("Description", "before refactoring", within=prompt)
        session.press("push button", "Confirm", within=prompt)
    with session.step("the archive is written"):
        archives = wait_until(lambda: [n for n in os.listdir(destination) if n.endswith(".zip")], timeout=60,
                              what="the archive")
        archive = os.path.join(destination, archives[0])
        if "before" not in archives[0]:
            raise JourneyFailure("the archive name %r lacks the description" % archives[0])
        wrong = subprocess.run(["7z", "t", "-pwrong", archive], capture_output=True)
        right = subprocess.run(["7z", "t", "-p" + password, archive], capture_output=True, text=True)
        if wrong.returncode == 0 or right.returncode != 0 or "src/main.c" not in subprocess.run(
                ["7z", "l", "-p" + password, archive], capture_output=True, text=True).stdout:
            raise JourneyFailure("the archive does not open with its password alone: %s" % right.stdout[-400:])
        wait_until(lambda: session.notifications(), timeout=15, what="the notification")
    with session.step("the timeline shows it"):
        open_tab(session, "Timeline")
        session.find(None, "before refactoring", timeout=15)
        session.find("push button", "Archive Preview")
    with session.step("the activity tab shows it"):
        open_tab(session, "Activity")
        session.find(None, "before refactoring", timeout=15)


def top_windows(session):
    app = session._application()
    return [app.getChildAtIndex(i) for i in range(app.childCount) if app.getChildAtIndex(i) is not None]


ALL = {name[len("journey_"):]: f for name, f in globals().items() if name.startswith("journey_")}
