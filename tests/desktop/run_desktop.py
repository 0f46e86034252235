#!/usr/bin/python3
"""Runs one desktop test file against the real zindle.

    run_desktop.py --program ZINDLE --store-tool STORE_TOOL --shots DIR tests/desktop/test_X.py

First it starts an Xvfb display of its own (1600x1000) and, on it, runs itself again
inside tests/support/with-session.sh (private D-Bus session, throwaway HOME, unlocked
keyring). There it starts Openbox, then calls the test file's `run(desktop)` with a
Desktop (zindle_desktop.py); a program still running after it is asked to quit and
must end cleanly. Screenshots go to DIR/<test>/. The exit status is 0 when every
step held; otherwise the failing step is named on standard error. It needs the
system's Python, whose GObject bindings reach D-Bus and libatspi's role names.
"""

import argparse
import contextlib
import importlib.util
import os
import signal
import subprocess
import sys
import time

# The test files and their library stay as they are in the source tree.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
WITH_SESSION = os.path.join(HERE, "..", "support", "with-session.sh")
SCREEN = "1600x1000x24"
# Well within CTest's limit, so that a stuck test still names its step.
PATIENCE = 200


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--store-tool", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--inner", action="store_true")
    parser.add_argument("test")
    return parser.parse_args()


def test_name(path):
    name = os.path.splitext(os.path.basename(path))[0]
    return name[len("test_"):] if name.startswith("test_") else name


def outer(args):
    """Starts the display, then the session with this script inside it."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN,
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    try:
        number = b""
        with os.fdopen(read, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            print("desktop: Xvfb did not start", file=sys.stderr)
            return 1
        env = dict(os.environ)
        env["DISPLAY"] = ":" + number.decode()
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("XAUTHORITY", None)
        env.pop("ZINDLE_SESSION_INNER", None)
        env.pop("ZINDLE_SESSION_HOME", None)
        # Openbox and GTK read the locale; Korean text needs UTF-8 at least.
        env.setdefault("LANG", "C.UTF-8")
        command = [WITH_SESSION, sys.executable, os.path.abspath(__file__), "--inner",
                   "--program", args.program, "--store-tool", args.store_tool,
                   "--shots", args.shots, args.test]
        return subprocess.run(command, env=env).returncode
    finally:
        xvfb.terminate()
        with contextlib.suppress(subprocess.TimeoutExpired):
            xvfb.wait(timeout=10)
        if xvfb.poll() is None:
            xvfb.kill()
            xvfb.wait()


def start_window_manager(log):
    """Openbox, telling `log` where it moves the focus (a lost keyboard is read there)."""
    with open(log, "w") as out:
        openbox = subprocess.Popen(["openbox", "--sm-disable", "--debug", "--debug-focus"],
                                   stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True)
        if "window id" in check.stdout:
            return openbox
        time.sleep(0.1)
    openbox.kill()
    raise RuntimeError("Openbox did not take the display")


class Timeout(Exception):
    pass


def inner(args):
    sys.path.insert(0, HERE)
    import zindle_desktop

    name = test_name(args.test)
    spec = importlib.util.spec_from_file_location("desktop_test_" + name, args.test)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)

    desktop = zindle_desktop.Desktop(args.program, args.store_tool,
                                     os.path.join(args.shots, name))
    openbox = start_window_manager(os.path.join(desktop.shots, "openbox.log"))
    desktop.window_manager = openbox.pid

    def overdue(signum, frame):
        raise Timeout(f"the test ran longer than {PATIENCE} s")

    signal.signal(signal.SIGALRM, overdue)
    signal.alarm(PATIENCE)
    began = time.monotonic()
    try:
        module.run(desktop)
        if desktop.running():
            with desktop.step("quit"):
                desktop.quit()
    except (zindle_desktop.Failed, Timeout) as failure:
        text = str(failure)
        if isinstance(failure, Timeout) and desktop.current:
            text = f"step {desktop.current!r} failed: {text}"
            desktop.screenshot("overdue")
        print(f"FAILED {name}: {text}", file=sys.stderr)
        print(f"screenshots: {desktop.shots}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        desktop.stop(quit_first=False)
        desktop.finish_screenshots()
        openbox.terminate()
        with contextlib.suppress(subprocess.TimeoutExpired):
            openbox.wait(timeout=5)
        if openbox.poll() is None:
            openbox.kill()
    print(f"PASSED {name} in {time.monotonic() - began:.1f} s; screenshots: {desktop.shots}")
    return 0


def main():
    args = arguments()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
