# labels: restore_says_why
"""A restore with a wrong password says why in its window, and a retry with the right one restores. A screen reader
hears it: the window opens with the keyboard on the password it waits for, and the failure moves the keyboard to
the reason, an alert on the bus."""
import os

from harness import JourneyFailure, wait_until
from steps import (add_project, back_up_with_description, find_starting, history, listen_while, make_project,
                   open_popover, open_tab)

PASSWORD = "correct horse battery staple"
WRONG_PASSWORD = "Failed to extract the backup: the password is wrong."


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def journey_restore_says_why(session):
    folder, destination = make_project(session, "vault", {"README.md": "# vault\n",
                                                          "src/main.c": "int main(void) { return 0; }\n"})
    readme = os.path.join(folder, "README.md")
    with session.step("back up a project with a password"):
        open_popover(session)
        add_project(session, folder, destination, password=PASSWORD, always_ask=True)
        back_up_with_description(session, "Back Up: vault", "sealed", destination)
    with session.step("the folder changes"):
        with open(readme, "w", encoding="utf-8") as f:
            f.write("# vault, changed\n")
    with session.step("restore with a wrong password"):
        open_tab(session, "Restore")
        session.activate(find_starting(session, "push button", "Restore the snapshot of "))
        confirmation = session.window("Confirm Restore", timeout=15)
        password = session.find("password text", "Archive password", within=confirmation)
        wait_until(lambda: session.has_focus(password), timeout=15, what="the keyboard on the password field")
        session.type_into("Archive password", "wrong horse", role="password text", within=confirmation)

        def told(heard):
            return (any(h.role == "alert" and h.name == WRONG_PASSWORD and h.detail1 for h in heard)
                    and any(h.type.endswith("focused") and h.role == "text" and h.name == WRONG_PASSWORD
                            and h.detail1 for h in heard))
        listen_while(session, ["object:state-changed:showing", "object:state-changed:focused"],
                     lambda: session.press("push button", "Restore", within=confirmation), told, timeout=60,
                     what="the reason told as an alert, with the keyboard on it")
        session.find("label", "Restore failed", timeout=60, within=confirmation)
    with session.step("the window says the password is wrong"):
        reason = session.find("text", WRONG_PASSWORD, timeout=15, within=confirmation)
        if session.text_of(reason) != WRONG_PASSWORD:
            raise JourneyFailure("the reason reads %r" % session.text_of(reason))
        if read(readme) != "# vault, changed\n":
            raise JourneyFailure("the failed restore changed the folder")
        record = history(session, "restore_history.json")[0]
        if (record["success"], record.get("errorMessage")) != (False, WRONG_PASSWORD):
            raise JourneyFailure("the restore record is %r" % record)
        wait_until(lambda: any(n["summary"] == "Restore Failed" and WRONG_PASSWORD in n["body"]
                               for n in session.notifications()), timeout=15, what="the failure's notification")
        session.find("password text", "Archive password", within=confirmation)
    with session.step("retry with the right password"):
        session.type_into("Archive password", PASSWORD, role="password text", within=confirmation)
        session.press("push button", "Retry", within=confirmation)
        session.find("label", "Restore completed", timeout=60, within=confirmation)
        if session.find_all("text", WRONG_PASSWORD, within=confirmation):
            raise JourneyFailure("the old reason still shows after the success")
        if read(readme) != "# vault\n":
            raise JourneyFailure("the folder was not restored: README.md reads %r" % read(readme))
        if not history(session, "restore_history.json")[0]["success"]:
            raise JourneyFailure("the retry's record is not a success")
