"""The real Zindle on a desktop of its own, driven as a person drives it.

A Desktop is one test's world: an Xvfb display with Openbox as its window manager, a
private session (D-Bus, keyring, throwaway HOME: run_desktop.py starts the test inside
tests/support/with-session.sh), the zindle program, and a folder of screenshots.
Clicks and keys go through the X test extension (xdotool); windows, widgets and the
page are found through the accessibility bus (AT-SPI), which WebKitGTK serves for
the page from its web process. Every wait is a bounded poll.

The tree is read with plain D-Bus calls on the accessibility bus rather than through
libatspi: without a running main loop libatspi handles the program's events inside
its own blocking calls and can deadlock there, and its cache would go stale.

A test is a sequence of named steps; each step leaves a screenshot, and a failing
one names itself and leaves a screenshot of the moment it failed.
"""

import contextlib
import glob
import json
import os
import pwd
import re
import signal
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402  (role names only)

# The coordinates AT-SPI gives widgets that are not on screen.
_OFF_SCREEN = -(2**31)
# AT-SPI state bits.
CHECKED = 4
FOCUSED = 12
SHOWING = 25

# The default theme's own card list, laid over the page.
NATIVE_LIST = "메모와 파일 카드"
# The panel's window title, and that of another application's window.
PANEL = "Zindle"
OTHER_WINDOW = "Other application"
PASSWORD = "zindle-pass"


class Failed(Exception):
    """A check of a step did not hold."""


class Node:
    """One accessible object as seen by one look at the tree."""

    def __init__(self, bus, ref, role, name, states, rect, page, window, parent=None):
        self.bus = bus
        self.parent = parent
        self.ref = ref  # (bus name, object path)
        self.role = role
        self.name = name
        self.states = states
        self.rect = rect  # (x, y, width, height) on the screen, or None
        self.page = page  # inside the panel's web page
        self.window = window  # the top-level Node it belongs to (None for those)

    @property
    def showing(self):
        return self.has(SHOWING)

    def has(self, state):
        return bool(self.states[state // 32] & (1 << (state % 32))) if self.states else False

    def content(self):
        """What its text interface holds now (an entry's value), whatever its name."""
        return self.bus.text(self.ref)

    def now(self):
        """Its states as they are now."""
        return Node(self.bus, self.ref, self.role, self.name, self.bus.states(self.ref),
                    self.rect, self.page, self.window)

    def within(self, other):
        """Whether `other` is this node or one of its ancestors."""
        node = self
        while node is not None:
            if node == other:
                return True
            node = node.parent
        return False

    def center(self):
        x, y, w, h = self.rect
        return x + w // 2, y + h // 2

    def __eq__(self, other):
        return isinstance(other, Node) and self.ref == other.ref

    def __hash__(self):
        return hash(self.ref)

    def __repr__(self):
        return f"[{self.role}] {self.name!r} at {self.rect}"


class AccessibilityBus:
    """The few AT-SPI calls the tests need, made on the accessibility bus directly."""

    ACCESSIBLE = "org.a11y.atspi.Accessible"

    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                    "GetAddress", None, GLib.VariantType("(s)"),
                                    Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, ref, interface, method, args=None, reply=None):
        result = self.connection.call_sync(
            ref[0], ref[1], interface, method, args,
            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 3000, None)
        return result.unpack()

    def applications(self, pid):
        """The accessible roots the process `pid` registered."""
        root = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        found = []
        try:
            apps = self.children(root)
        except GLib.Error:
            return found  # the registry starts with the first program that registers
        for ref in apps:
            with contextlib.suppress(GLib.Error):
                owner = self.connection.call_sync(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (ref[0],)),
                    GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 3000, None).unpack()[0]
                if owner == pid:
                    found.append(ref)
        return found

    def children(self, ref):
        children = self.call(ref, self.ACCESSIBLE, "GetChildren", reply="(a(so))")[0]
        if children:
            return [tuple(child) for child in children]
        # A socket (the web view's page lives in the web process) lists nothing but
        # hands out its child by index.
        count = self.call(ref, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (self.ACCESSIBLE, "ChildCount")), "(v)")[0]
        return [tuple(self.call(ref, self.ACCESSIBLE, "GetChildAtIndex",
                                GLib.Variant("(i)", (i,)), "((so))")[0]) for i in range(count)]

    def role(self, ref):
        # WebKit's page answers GetRole only; the names are libatspi's.
        role = self.call(ref, self.ACCESSIBLE, "GetRole", reply="(u)")[0]
        return Atspi.role_get_name(role) or str(role)

    def name(self, ref):
        return self.call(ref, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (self.ACCESSIBLE, "Name")), "(v)")[0]

    def states(self, ref):
        try:
            return tuple(self.call(ref, self.ACCESSIBLE, "GetState", reply="(au)")[0])
        except GLib.Error:
            return None

    def rect(self, ref):
        try:
            x, y, w, h = self.call(ref, "org.a11y.atspi.Component", "GetExtents",
                                   GLib.Variant("(u)", (0,)), "((iiii))")[0]
        except GLib.Error:
            return None
        if x == _OFF_SCREEN or w <= 0 or h <= 0:
            return None
        return (x, y, w, h)

    def text(self, ref):
        try:
            interfaces = self.call(ref, self.ACCESSIBLE, "GetInterfaces", reply="(as)")[0]
            if "org.a11y.atspi.Text" not in interfaces:
                return ""
            # WebKit's page wants the real end offset, not -1.
            count = self.call(ref, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.a11y.atspi.Text", "CharacterCount")),
                              "(v)")[0]
            return self.call(ref, "org.a11y.atspi.Text", "GetText",
                             GLib.Variant("(ii)", (0, count)), "(s)")[0]
        except GLib.Error:
            return ""


def intersects(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def inside(inner, outer):
    return (outer[0] <= inner[0] and outer[1] <= inner[1] and
            inner[0] + inner[2] <= outer[0] + outer[2] and
            inner[1] + inner[3] <= outer[1] + outer[3])


class Desktop:
    """One test's program, its display and its screenshots, and the person's hands."""

    def __init__(self, program, store_tool, shots):
        self.program = program
        self.window_manager = None  # its process id, once it runs
        self.store_tool = store_tool
        self.shots = shots
        self.process = None
        self.log = None
        self.step_count = 0
        self.current = None
        self.bus = None
        self.screen = None
        self.shooting = []
        self.others = []
        self.other_window = None
        self.active_log = None
        os.makedirs(shots, exist_ok=True)
        for old in os.listdir(shots):
            os.remove(os.path.join(shots, old))
        self._pam()

    # Steps ------------------------------------------------------------------

    @contextlib.contextmanager
    def step(self, title):
        self.step_count += 1
        self.current = f"{self.step_count:02d} {title}"
        slug = re.sub(r"[^0-9A-Za-z가-힣]+", "-", title).strip("-")[:60]
        shot = f"{self.step_count:02d}-{slug}"
        print(f"step {self.current}", flush=True)
        began = time.monotonic()
        try:
            yield
        except Exception as error:
            self.screenshot(shot + "-FAILED")
            self.write_tree(shot + "-FAILED")
            if isinstance(error, Failed):
                raise Failed(f"step {self.current!r} failed: {error}") from None
            raise Failed(
                f"step {self.current!r} failed: {type(error).__name__}: {error}") from error
        self.screenshot(shot, wait=False)
        print(f"  took {time.monotonic() - began:.1f} s", flush=True)

    def write_tree(self, name):
        """What the accessibility bus shows of the program, beside the screenshot."""
        with contextlib.suppress(Exception), \
                open(os.path.join(self.shots, name + ".txt"), "w") as out:
            for node in self.nodes():
                depth = 0 if node.window is None else 1
                content = node.content()
                out.write(f"{'  ' * depth}{'page ' if node.page else ''}{node}"
                          f"{f' holding {content!r}' if content and content != node.name else ''}"
                          f"{'' if node.showing else ' (not showing)'}\n")

    def screenshot(self, name, wait=True):
        """The whole screen as <shots>/<name>.png. Without `wait` it is written while
        the test looks for what it needs next, but before its next input."""
        path = os.path.join(self.shots, name + ".png")
        shot = subprocess.Popen(["import", "-window", "root", path], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.shooting.append(shot)
        if wait:
            self.finish_screenshots()

    def finish_screenshots(self):
        for shot in self.shooting:
            try:
                shot.wait(timeout=20)
            except subprocess.TimeoutExpired:
                shot.kill()
        self.shooting = []

    # The program -------------------------------------------------------------

    def _pam(self):
        """PAM in the program goes to pam_matrix through pam_wrapper, with one user:
        whoever runs the test, with PASSWORD."""
        wrapper = _installed("libpam_wrapper.so")
        matrix = _installed("pam_wrapper/pam_matrix.so")
        home = os.environ["HOME"]
        services = os.path.join(home, "pam.d")
        os.makedirs(services, exist_ok=True)
        passdb = os.path.join(home, "passdb")
        user = pwd.getpwuid(os.geteuid()).pw_name
        with open(passdb, "w") as out:
            out.write(f"{user}:{PASSWORD}:zindle\n")
        with open(os.path.join(services, "zindle"), "w") as out:
            out.write(f"auth required {matrix} passdb={passdb}\n")
            out.write(f"account required {matrix} passdb={passdb}\n")
        self.pam_env = {
            "LD_PRELOAD": wrapper,
            "PAM_WRAPPER": "1",
            "PAM_WRAPPER_SERVICE_DIR": services,
            # The sanitizers and pam_wrapper's deep binding do not mix. Debian 12's
            # pam_wrapper (1.1.4) reads the switch under uid_wrapper's name.
            "PAM_WRAPPER_DISABLE_DEEPBIND": "1",
            "UID_WRAPPER_DISABLE_DEEPBIND": "1",
        }

    def seed(self, spec):
        """Writes groups and cards into the store before the program starts; the ids made."""
        done = subprocess.run([self.store_tool, "seed"], input=json.dumps(spec), text=True,
                              capture_output=True, timeout=60, env=_sanitized_env())
        if done.returncode != 0:
            raise Failed(f"seeding the store failed: {done.stderr.strip()}")
        return json.loads(done.stdout)

    def stored(self):
        """The stored groups and public cards, read from state.vault."""
        done = subprocess.run([self.store_tool, "dump"], text=True, capture_output=True,
                              timeout=60, env=_sanitized_env())
        if done.returncode != 0:
            raise Failed(f"reading state.vault failed: {done.stderr.strip()}")
        return json.loads(done.stdout)

    def start(self, native_list=True):
        """Starts zindle and waits for its panel: the page and, in the default theme
        (`native_list`), the card list over it."""
        # With pam_wrapper preloaded the sanitizer runtime no longer comes first.
        env = _sanitized_env("verify_asan_link_order=0")
        env.pop("NO_AT_BRIDGE", None)
        env.update(self.pam_env)
        self.log = open(os.path.join(self.shots, "zindle.log"), "ab")
        self.process = subprocess.Popen([self.program], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.wait_for(lambda: self.find_now("push button", "설정", page=True)
                      and (not native_list or self.find_now("panel", NATIVE_LIST)),
                      "the panel with its page and card list", timeout=90)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def other_application(self):
        """Puts a small window of another application on screen, left of the panel
        (xmessage, of x11-utils), and waits until the window manager has given it the
        keyboard. It stays until the test ends; from here on every window the window
        manager makes active is written down (keyboard_visits counts them)."""
        window = subprocess.Popen(["xmessage", "-geometry", "+60+60", "-title", OTHER_WINDOW,
                                   "another application"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.others.append(window)
        self.wait_for(lambda: self.active_window() == OTHER_WINDOW,
                      "another application's window with the keyboard")
        self.other_window = int(subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                               text=True, check=True, timeout=30).stdout)
        self.active_log = os.path.join(self.shots, "active-windows.txt")
        with open(self.active_log, "w") as log:
            self.others.append(subprocess.Popen(
                ["stdbuf", "-oL", "xprop", "-spy", "-root", "_NET_ACTIVE_WINDOW"], stdout=log,
                stderr=subprocess.DEVNULL))
        self.wait_for(lambda: self.keyboard_visits() == 1, "the window manager's first report")

    def keyboard_visits(self):
        """How often the window manager has made the other application's window active
        since other_application() (its first report included)."""
        with open(self.active_log) as log:
            ids = re.findall(r"window id # (0x[0-9a-f]+)", log.read())
        return sum(1 for found in ids if int(found, 16) == self.other_window)

    def keeps_the_keyboard(self, title, visits):
        """The window titled `title` has the keyboard and keeps it for longer than a
        leaving takes to count (0.4 s); the other application's window has not had it
        since it had been there `visits` times."""
        self.wait_for(lambda: self.active_window() == title, f"{title!r} with the keyboard",
                      timeout=5)
        time.sleep(0.8)
        if self.active_window() != title:
            raise Failed(f"the keyboard went on to {self.active_window()!r}")
        if self.keyboard_visits() != visits:
            raise Failed("the keyboard went to the other application on the way back")

    def active_window(self):
        """The title of the window the window manager made active, or None."""
        done = subprocess.run(["xdotool", "getactivewindow", "getwindowname"],
                              capture_output=True, text=True, timeout=30)
        return done.stdout.strip() if done.returncode == 0 else None

    def stop(self, quit_first=True):
        """Ends the program: a quit request (SIGTERM goes through the quit handshake),
        then SIGKILL for it and its web processes when it does not end. Other
        applications' windows go as well."""
        for other in self.others:
            other.kill()
            other.wait(timeout=10)
        self.others = []
        if self.process is None:
            return None
        process, self.process = self.process, None
        if quit_first and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(timeout=15)
        status = process.poll()
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        if status is None:
            process.wait(timeout=10)
        self.log.close()
        return status

    def quit(self):
        """Asks the program to quit, as the session does at logout, and fails unless it
        ends cleanly."""
        status = self.stop()
        if status != 0:
            raise Failed("zindle did not quit when asked" if status is None else
                         f"zindle's quit ended with status {status}")

    def check_alive(self):
        if self.process is not None and self.process.poll() is not None:
            status = self.stop(quit_first=False)
            raise Failed(f"zindle ended by itself with status {status} "
                         f"(see {os.path.join(self.shots, 'zindle.log')})")

    # The accessibility tree ---------------------------------------------------

    def nodes(self):
        """Every node of the program's windows that could be on screen, in tree order.
        Hidden widgets and their children are left out."""
        self.check_alive()
        if self.bus is None:
            self.bus = AccessibilityBus()
        found = []
        for app in self.bus.applications(self.process.pid):
            with contextlib.suppress(GLib.Error):
                for top in self.bus.children(app):
                    self._walk(top, found, False, None, None, 0)
        return found

    def _walk(self, ref, found, page, window, parent, depth):
        try:
            states = self.bus.states(ref)
            rect = self.bus.rect(ref)
            showing = bool(states and states[0] & (1 << SHOWING))
            if not showing and rect is None and depth > 0:
                return
            node = Node(self.bus, ref, self.bus.role(ref), self.bus.name(ref), states, rect,
                        page, window, parent)
            children = self.bus.children(ref)
        except GLib.Error:
            return
        found.append(node)
        if depth == 0:
            window = node
        page = page or node.role == "document web"
        for child in children[:500]:
            self._walk(child, found, page, window, node, depth + 1)

    def find_now(self, role=None, name=None, *, text=None, page=None, within=None, where=None,
                 nodes=None):
        """The first showing node that matches, or None. `role`, `name` and `text` match
        exactly, or as a regular expression when given as one (`text` the name or what
        the node's text interface holds); `page` says whether it is part of the page;
        `within` is a node it must lie in; `where` any further test."""
        for node in nodes if nodes is not None else self.nodes():
            if not node.showing or node.rect is None:
                continue
            if role is not None and not _matches(role, node.role):
                continue
            if name is not None and not _matches(name, node.name):
                continue
            if page is not None and node.page != page:
                continue
            if within is not None and not node.within(within):
                continue
            if text is not None and not (_matches(text, node.name) or
                                         _matches(text, node.content())):
                continue
            if where is not None and not where(node):
                continue
            return node
        return None

    def find(self, role=None, name=None, *, timeout=20, **criteria):
        """Waits for a node as find_now describes it."""
        found = self.wait_for(lambda: self.find_now(role, name, **criteria),
                              _describe(role, name, criteria), timeout=timeout)
        return found

    def wait_for(self, condition, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                raise Failed(f"gave up after {timeout} s waiting for {what}")
            time.sleep(0.15)

    def find_in_sight(self, role=None, name=None, *, timeout=20, **criteria):
        """Waits for a node as find does and checks it as in_sight does, looking again
        when the page drew it afresh in between (a list drawn again once the saved
        state arrives)."""
        def look():
            node = self.find_now(role, name, **criteria)
            if node is None:
                return None
            try:
                return self.in_sight(node)
            except Failed as failure:
                if "no longer on screen" not in str(failure):
                    raise
                return None

        return self.wait_for(look, _describe(role, name, criteria) + " in sight",
                             timeout=timeout)

    def wait_until_gone(self, role=None, name=None, *, timeout=20, **criteria):
        self.wait_for(lambda: self.find_now(role, name, **criteria) is None,
                      "no more " + _describe(role, name, criteria), timeout=timeout)

    # Where things are ----------------------------------------------------------

    def panel(self, nodes=None):
        """The panel: the top-level window that holds the page."""
        page = self.find_now("document web", nodes=nodes)
        return page.window if page else None

    def native_list(self, nodes=None):
        return self.find_now("panel", NATIVE_LIST, nodes=nodes)

    def card_row(self, title, timeout=20):
        """The card list's row of the card titled `title` (a locked one says so)."""
        pattern = re.compile("^" + re.escape(title) + "( 잠김)?$")

        def look():
            nodes = self.nodes()
            native = self.native_list(nodes)
            return native and self.find_now("list item", pattern, page=False, within=native,
                                            nodes=nodes)

        return self.wait_for(look, f"the card list's row of {title!r}", timeout=timeout)

    def in_sight(self, node):
        """Fails unless a person can see `node` and reach it: on the screen, inside its
        window and every scrolled region around it, and when it is part of the page,
        not under the card list laid over the page. The node as it is now."""
        nodes = self.nodes()
        fresh = next((n for n in nodes if n == node), None)
        if fresh is None or not fresh.showing or fresh.rect is None:
            raise Failed(f"{node} is no longer on screen")
        rect = fresh.rect
        if self.screen is None:
            size = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                  text=True, check=True).stdout.split()
            self.screen = (0, 0, int(size[0]), int(size[1]))
        if not inside(rect, self.screen):
            raise Failed(f"{fresh} lies outside the screen {self.screen[2:]}")
        if fresh.window and fresh.window.rect and not inside(rect, fresh.window.rect):
            raise Failed(f"{fresh} lies outside its window {fresh.window.rect}")
        region = fresh.parent
        while region is not None:
            if region.role == "scroll pane" and region.rect and not inside(rect, region.rect):
                raise Failed(f"{fresh} lies outside the region it scrolls in, {region.rect}")
            region = region.parent
        native = self.native_list(nodes)
        if fresh.page and native and intersects(rect, native.rect):
            raise Failed(f"{fresh} lies under the card list at {native.rect}")
        return fresh

    # Pointer and keyboard --------------------------------------------------------

    def click(self, target):
        """A left click: on a node's centre, once it is in sight, or at a point of the
        screen."""
        x, y = self.in_sight(target).center() if isinstance(target, Node) else target
        self.finish_screenshots()
        # The X server keeps the order of the two; waiting for the move (--sync) would
        # wait forever when the pointer is already there.
        _xdotool("mousemove", str(x), str(y), "click", "1")
        return x, y

    def type(self, text, into=None):
        """Types `text`. xdotool types a character the keyboard map lacks (Hangul) by
        mapping it to a spare key for a moment; on a busy machine the program can read
        that key after the map changed back and get another character or none. With
        `into`, the field the text goes to, each such character is sent on its own and
        checked in the field, and sent again (after erasing what came instead) when it
        did not arrive."""
        self.finish_screenshots()
        if into is None:
            _xdotool("type", "--delay", "25", "--", text)
            return
        typed = into.content()
        for chunk in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]", text):
            expected = typed + chunk
            for attempt in range(3):
                _xdotool("type", "--delay", "25", "--", chunk)
                try:
                    self.wait_for(lambda: into.content() == expected,
                                  f"the field to hold {expected!r}",
                                  timeout=10 if chunk.isascii() or attempt == 2 else 2)
                    break
                except Failed:
                    if chunk.isascii() or attempt == 2:
                        raise
                    extra = len(into.content()) - len(typed)
                    if extra > 0:
                        _xdotool("key", "--delay", "40", *["BackSpace"] * extra)
                    self.wait_for(lambda: into.content() == typed,
                                  f"the field to hold {typed!r} again", timeout=5)
            typed = expected

    def key(self, *keys):
        self.finish_screenshots()
        _xdotool("key", "--delay", "40", *keys)

    def scroll_down(self, at, clicks):
        """Turns the wheel at a point of the screen."""
        self.finish_screenshots()
        _xdotool("mousemove", str(at[0]), str(at[1]), "click", "--repeat", str(clicks),
                 "--delay", "30", "5")

    @contextlib.contextmanager
    def window_manager_late(self, by=0.3):
        """The window manager reads what the program asks of it inside the block only
        `by` seconds after the block, as on a busy machine: it is stopped meanwhile,
        and the requests wait in the X server's queue. Keys reach the program all the
        same; a click would wait for the window manager, which grabs the pointer."""
        self.finish_screenshots()
        os.kill(self.window_manager, signal.SIGSTOP)
        try:
            yield
            time.sleep(by)
        finally:
            os.kill(self.window_manager, signal.SIGCONT)

    def focused(self, node):
        return node.now().has(FOCUSED)

    def checked(self, node):
        return node.now().has(CHECKED)


def _sanitized_env(*options):
    """This environment for a program of the build. The desktop libraries keep memory
    to the end, so leaks are not counted (as in the other desktop tests)."""
    env = dict(os.environ)
    given = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = ":".join(([given] if given else []) + ["detect_leaks=0", *options])
    return env


def _xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


def _matches(pattern, value):
    if isinstance(pattern, re.Pattern):
        return bool(pattern.search(value or ""))
    return value == pattern


def _describe(role, name, criteria):
    if isinstance(role, re.Pattern):
        role = role.pattern
    parts = [f"[{role}]" if role else "a node"]
    if name is not None:
        parts.append(repr(name.pattern if isinstance(name, re.Pattern) else name))
    for key, value in criteria.items():
        if key == "where":
            continue
        shown = value.pattern if isinstance(value, re.Pattern) else value
        parts.append(f"{key}={shown!r}")
    return " ".join(parts)


def _installed(name):
    """A library of the system, wherever the architecture puts it."""
    for path in sorted(glob.glob(f"/usr/lib/*/{name}")) + [f"/usr/lib/{name}"]:
        if os.path.exists(path):
            return path
    raise Failed(f"{name} is missing (libpam-wrapper)")
