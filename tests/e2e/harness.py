"""A private desktop for one journey and the means to use the real wisp-backup in it as a person would.

A journey gets its own X server with a window manager (openbox, or fluxbox or icewm), session bus (with the accessibility bus it
activates), tray and notification service, and a fresh HOME with XDG folders. It finds controls the way assistive technology does, through AT-SPI,
by role and accessible name, and presses, types or selects through it; global key presses go through xdotool.
Each step ends with a screenshot of the whole screen under the journey's output folder.
"""
import contextlib
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time


class JourneyFailure(AssertionError):
    pass


# How many times longer the app takes for the same work in this build than in a plain one (a sanitizer build's
# factor, given by the build): every time the journeys allow the app goes through budget().
TIME_FACTOR = 1.0


def budget(seconds):
    """The time a step allows the app for what takes at most `seconds` in a plain build."""
    return seconds * TIME_FACTOR


def desktop(width=1920, height=1080, panel="top", window_manager="openbox"):
    """Marks a journey that needs another desktop than the usual 1920x1080 under openbox with the tray in a panel at
    the top right; panel="bottom" puts the tray at the right end of a 34 px panel along the bottom, which the work
    area leaves out; window_manager="fluxbox" or "icewm" runs that one instead, with its own bar along the bottom
    (configured as tests/support/window-manager configures it for every X test)."""
    def mark(journey):
        journey.desktop = {"width": width, "height": height, "panel": panel, "window_manager": window_manager}
        return journey
    return mark


# Starts a window manager configured as every X test's (tests/support/XWindowManager starts theirs through it too).
WINDOW_MANAGER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "window-manager")


class DesktopUnusable(JourneyFailure):
    """The private desktop came up in a state no journey can use."""


# The deadlines of the waits in progress, innermost last: what a wait asks of the accessibility bus may take
# until its own deadline, never longer.
_deadlines = []


def wait_until(condition, timeout=10.0, interval=0.1, what="a condition"):
    """Waits until `condition` gives a true value and returns it; `timeout` is the plain build's budget."""
    timeout = budget(timeout)
    deadline = time.monotonic() + timeout
    _deadlines.append(deadline)
    try:
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise JourneyFailure("timed out after %.0f s waiting for %s" % (timeout, what))
            time.sleep(interval)
    finally:
        _deadlines.pop()


class Session:
    """One clean profile, one desktop and the app in it."""

    def __init__(self, name, binary, desktop, out_dir, width=1920, height=1080, panel="top",
                 window_manager="openbox"):
        if panel == "bottom" and window_manager != "openbox":
            raise JourneyFailure("%s keeps its own bar along the bottom, where the panel would go" % window_manager)
        self.name = name
        self.screen_size = (width, height)
        self.panel = panel
        self.window_manager_name = window_manager
        self.binary = binary
        self.desktop_program = desktop
        self.out_dir = os.path.join(out_dir, name)
        shutil.rmtree(self.out_dir, ignore_errors=True)
        os.makedirs(self.out_dir)
        self.root = tempfile.mkdtemp(prefix="wisp-e2e-%s-" % name)
        self.home = os.path.join(self.root, "home")
        self.documents = os.path.join(self.home, "Documents")
        self.config = os.path.join(self.home, ".config")
        self.data = os.path.join(self.home, ".local", "share")
        runtime = os.path.join(self.root, "runtime")
        for folder in (self.documents, self.config, self.data):
            os.makedirs(folder)
        os.makedirs(runtime, mode=0o700)
        self.notifications_log = os.path.join(self.root, "notifications.jsonl")
        self.env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER", "XDG_SESSION_TYPE"):
            self.env.pop(key, None)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"), XDG_RUNTIME_DIR=runtime,
                        LANG="en_US.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="0")
        self._refuse_openers()
        self.processes = []
        self.app = None
        self.steps = 0
        self.step_name = "start"
        self._desktop = None

    # The programs Qt and the app hand a page, a mail link or a folder to: stand-ins that refuse, so a journey never
    # reaches the machine's real browser or mail client. A journey that needs one puts its own first on PATH.
    OPENERS = ("xdg-open", "xdg-email", "gio", "gvfs-open", "gnome-open", "kde-open", "kde-open5", "kfmclient",
               "exo-open", "sensible-browser", "x-www-browser", "www-browser", "firefox", "firefox-esr", "chromium",
               "chromium-browser", "google-chrome", "mozilla", "opera", "thunderbird", "evolution")

    def _refuse_openers(self):
        folder = os.path.join(self.root, "openers")
        os.makedirs(folder)
        self._opener_calls = os.path.join(folder, "calls.log")
        for name in self.OPENERS:
            path = os.path.join(folder, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write("#!/bin/sh\nprintf '%%s %%s\\n' '%s' \"$*\" >> '%s'\nexit 3\n" % (name, self._opener_calls))
            os.chmod(path, 0o700)
        self.env["PATH"] = folder + os.pathsep + self.env.get("PATH", "")
        for key in ("BROWSER", "DEFAULT_BROWSER"):
            self.env.pop(key, None)

    def opener_calls(self):
        """What the app handed to a refusing stand-in opener: one "<program> <arguments>" line each."""
        if not os.path.exists(self._opener_calls):
            return []
        with open(self._opener_calls, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    # -- the desktop ---------------------------------------------------------------------------------------------

    def start(self, launch_app=True):
        # On a busy machine a desktop now and then comes up unusable (the app or the tray cannot reach the X
        # server it was given); that shows before the accessibility bus is first used, so a fresh desktop is tried.
        for attempt in range(3):
            try:
                return self._start_desktop(launch_app)
            except DesktopUnusable as error:
                self._stop_processes()
                if attempt == 2:
                    raise JourneyFailure("no usable desktop after three tries: %s" % error) from error

    def _start_desktop(self, launch_app):
        # The server picks a free display itself and names it (journeys and other X tests run side by side).
        read_end, write_end = os.pipe()
        xvfb = self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.screen_size,
                            "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number.isdigit() or xvfb.poll() is not None:
            raise JourneyFailure("Xvfb did not start")
        display = int(number)
        self.env["DISPLAY"] = ":%d" % display
        # The socket can appear before the server answers.
        wait_until(lambda: subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0,
                   what="the X server to answer")
        # A real window manager, as on any desktop: it frames, stacks and focuses the windows, so a window drawn
        # behind another, or one left without the keyboard, fails the journey as it fails a person. Its
        # configuration goes into a home of its own.
        name = self.window_manager_name
        wm_home = os.path.join(self.root, "window-manager")
        os.makedirs(wm_home, exist_ok=True)
        window_manager = self._spawn(["/bin/sh", WINDOW_MANAGER, name], env=dict(self.env, HOME=wm_home))
        try:
            wait_until(lambda: window_manager.poll() is not None or self.window_manager_running(), timeout=20,
                       what="the window manager")
            if name != "openbox":
                # It names itself before it is done starting; its bar keeping its room along the bottom comes
                # after, and the app reads the work area when it starts.
                def bar_kept():
                    area = self.work_area()
                    return area is not None and area[3] < self.screen_size[1]
                wait_until(lambda: window_manager.poll() is not None or bar_kept(), timeout=20,
                           what="the bar of %s to leave the work area" % name)
        except JourneyFailure as error:
            raise DesktopUnusable("%s did not take the screen" % name) from error
        if window_manager.poll() is not None:
            raise DesktopUnusable("%s ended at start with code %d" % (name, window_manager.returncode))

        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                          stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise JourneyFailure("the session bus printed no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # pyatspi reads the bus from the environment when it is first imported.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        self._enable_accessibility()

        self._desktop = self._spawn([self.desktop_program, "--bus", address,
                                     "--notifications", self.notifications_log, "--panel", self.panel],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.panel == "bottom":
            # The app reads the work area when it starts: the window manager has taken the panel out of it first.
            width, height = self.screen_size
            try:
                wait_until(lambda: self.work_area() == (0, 0, width, height - 34), timeout=20,
                           what="the panel's room to leave the work area")
            except JourneyFailure as error:
                raise DesktopUnusable(str(error)) from error
        if launch_app:
            self.launch()

    def _enable_accessibility(self):
        # What a screen reader does when it starts: the accessibility bus is switched on for the session.
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                        "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
                        "<true>"], env=self.env, check=True, stdout=subprocess.DEVNULL, timeout=20)

    def window_manager_running(self):
        """Whether a window manager announces itself on the root window (EWMH)."""
        answer = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                                text=True, timeout=20).stdout
        return "window id" in answer

    def work_area(self):
        """The window manager's work area (_NET_WORKAREA of the first desktop): x, y, width, height."""
        answer = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], env=self.env, capture_output=True,
                                text=True, timeout=20).stdout
        values = answer.partition("=")[2].replace(",", " ").split()
        return tuple(int(v) for v in values[:4]) if len(values) >= 4 else None

    def stacking(self):
        """The managed windows from bottom to top, as the window manager stacks them: (id, title) pairs."""
        return [(w, self.window_title(w)) for w in self.stacked_windows()]

    def stacked_windows(self):
        """The ids of the managed windows from bottom to top."""
        answer = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.env, capture_output=True,
                                text=True, timeout=20).stdout
        return [int(w, 16) for w in answer.partition("#")[2].replace(",", " ").split()]

    def active_window(self):
        """The window the window manager gave the keyboard (_NET_ACTIVE_WINDOW), 0 for none."""
        answer = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=self.env, capture_output=True,
                                text=True, timeout=20).stdout
        words = answer.partition("#")[2].replace(",", " ").split()
        return int(words[0], 16) if words else 0

    def window_title(self, window):
        answer = subprocess.run(["xprop", "-id", str(window), "-notype", "_NET_WM_NAME"], env=self.env,
                                capture_output=True, text=True, timeout=20).stdout
        _, _, value = answer.partition(" = ")
        return value.strip().strip('"') if value else ""

    def launch(self, extra_args=()):
        log = open(os.path.join(self.out_dir, "wisp-backup.log"), "ab")
        self.app = subprocess.Popen([self.binary, *extra_args], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                    cwd=self.home)
        self.processes.append(self.app)
        # The icon docks once the app runs on this desktop; one that ends first never reached it.
        wait_until(lambda: self.app.poll() is not None or self._tray_answer() != "none", timeout=30,
                   what="the tray icon")
        if self.app.poll() is not None:
            raise DesktopUnusable("wisp-backup ended at start with code %d" % self.app.returncode)
        wait_until(self._listed_application, timeout=30, what="wisp-backup on the accessibility bus")

    def _tray_answer(self):
        try:
            answer = self.desktop("tray")
        except (BrokenPipeError, ValueError) as error:
            raise DesktopUnusable("the test desktop ended: %s" % error) from error
        if not answer:
            raise DesktopUnusable("the test desktop ended")
        return answer

    def quit_app(self, timeout=60):
        """SIGTERM, as the session ending sends it; returns the exit code."""
        if not self.app or self.app.poll() is not None:
            return self.app.returncode if self.app else None
        self.app.send_signal(signal.SIGTERM)
        return self.app.wait(budget(timeout))

    def desktop(self, command):
        self._desktop.stdin.write((command + "\n").encode())
        self._desktop.stdin.flush()
        return self._desktop.stdout.readline().decode().strip()

    def tray_icon(self, timeout=20):
        """The docked icon's centre on the screen."""
        def docked():
            answer = self.desktop("tray")
            return None if answer == "none" else [int(v) for v in answer.split()]
        x, y, w, h = wait_until(docked, timeout=timeout, what="the tray icon")
        return x + w // 2, y + h // 2

    def click_at(self, x, y, button=1):
        self.xdotool("mousemove", str(x), str(y), "click", str(button))

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=20)

    def notifications(self):
        if not os.path.exists(self.notifications_log):
            return []
        with open(self.notifications_log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def stop(self):
        self._stop_processes()
        shutil.rmtree(self.root, ignore_errors=True)

    def _stop_processes(self):
        if self._desktop and self._desktop.poll() is None:
            with contextlib.suppress(Exception):
                self.desktop("quit")
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(5)
        self.processes = []
        self._desktop = None
        self.app = None

    def _spawn(self, argv, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    # -- steps and screenshots -----------------------------------------------------------------------------------

    @contextlib.contextmanager
    def step(self, name):
        """A named step; its screenshot is taken when it ends, also when it fails."""
        self.step_name = name
        try:
            yield
        finally:
            self.steps += 1
            self.screenshot("%02d-%s" % (self.steps, name.replace(" ", "-")))

    def screenshot(self, name):
        path = os.path.join(self.out_dir, name + ".png")
        return path if self._desktop and self.desktop("shot " + path) == "ok" else None

    # -- the app through the accessibility bus -------------------------------------------------------------------

    def _listed_application(self):
        """The app as the accessibility bus lists it now; None when it is not listed."""
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == "wisp-backup":
                return child
        return None

    def _application(self):
        """The app on the accessibility bus. On a busy machine the bus now and then leaves it out of its list for a
        moment (seen while a window comes up): it is asked again until the deadline of the wait in progress (10 s
        outside one), so a step neither fails on that moment nor takes it for an app without windows."""
        deadline = _deadlines[-1] if _deadlines else time.monotonic() + budget(10)
        while True:
            app = self._listed_application()
            if app is not None:
                return app
            if self.app is not None and self.app.poll() is not None:
                raise JourneyFailure("wisp-backup ended with code %d" % self.app.returncode)
            if time.monotonic() > deadline:
                raise JourneyFailure("wisp-backup is not on the accessibility bus")
            time.sleep(0.1)

    def _walk(self, node, depth=0):
        if node is None or depth > 40:
            return
        yield node
        try:
            count = node.childCount
        except Exception:
            return
        for i in range(count):
            with contextlib.suppress(Exception):
                yield from self._walk(node.getChildAtIndex(i), depth + 1)

    def _showing(self, node):
        import pyatspi
        try:
            return node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def has_focus(self, node):
        import pyatspi
        try:
            return node.getState().contains(pyatspi.STATE_FOCUSED)
        except Exception:
            return False

    def is_checked(self, node):
        import pyatspi
        try:
            return node.getState().contains(pyatspi.STATE_CHECKED)
        except Exception:
            return False

    def is_selected(self, node):
        import pyatspi
        try:
            return node.getState().contains(pyatspi.STATE_SELECTED)
        except Exception:
            return False

    def window(self, name, timeout=10):
        """A top-level window of the app (the popover, an editor, a dialog) by its title."""
        def find():
            app = self._application()
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.name == name and self._showing(child):
                    return child
            return None
        return wait_until(find, timeout=timeout, what="the window %r" % name)

    def find_all(self, role=None, name=None, showing=True, within=None):
        app = within if within is not None else self._application()
        found = []
        for node in self._walk(app):
            try:
                if role and node.getRoleName() != role:
                    continue
                if name is not None and node.name != name:
                    continue
            except Exception:
                continue
            if showing and not self._showing(node):
                continue
            found.append(node)
        return found

    def find(self, role=None, name=None, timeout=10, showing=True, within=None):
        what = "%s %r" % (role or "control", name)
        return wait_until(lambda: next(iter(self.find_all(role, name, showing, within)), None), timeout=timeout,
                          what=what)

    def absent(self, role=None, name=None, timeout=10):
        wait_until(lambda: not self.find_all(role, name), timeout=timeout, what="%s %r to go" % (role, name))

    def press(self, role, name, timeout=10, within=None):
        # The accessibility cache can still list a control of a view that was
        # rebuilt: try each match, newest first, until one takes the press.
        def pressed():
            for node in reversed(self.find_all(role, name, within=within)):
                try:
                    return self.activate(node)
                except Exception as error:  # noqa: BLE001 - GLib.GError from a vanished object
                    if "No such object" not in str(error):
                        raise
            return None
        return wait_until(pressed, timeout=timeout, interval=0.2, what="a live %s %r to press" % (role, name))

    def activate(self, node):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("press", "click", "Press", "toggle", "Toggle"):
                action.doAction(i)
                return node
        action.doAction(0)
        return node

    def type_into(self, name, text, role="text", timeout=10, within=None):
        node = self.find(role, name, timeout, within=within)
        node.queryEditableText().setTextContents(text)
        return node

    def text_of(self, node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    def names(self, role=None):
        return [n.name for n in self.find_all(role) if n.name]

    def dump(self, path=None):
        """The showing tree as text, for a failure report."""
        if self.app is None:  # nothing on the accessibility bus to show yet
            return ""
        lines = []
        app = self._application()

        def walk(node, depth):
            if node is None or depth > 40:
                return
            try:
                if self._showing(node) or depth == 0:
                    lines.append("%s%s %r" % ("  " * depth, node.getRoleName(), node.name))
                for i in range(node.childCount):
                    walk(node.getChildAtIndex(i), depth + 1)
            except Exception:
                pass
        walk(app, 0)
        text = "\n".join(lines)
        if path:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return text
