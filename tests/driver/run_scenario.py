#!/usr/bin/env python3
"""Runs one scenario file through zindle-driver and compares what it prints.

A scenario is a text file of lines:
  # comment
  % args --bundle-id ID ...      more driver arguments (--storage is given here)
  % file PATH TEXT               writes TEXT into PATH below the data folder first
  % exit N                       the exit status expected (0 when not given)
  > {...}                        one input line for the driver
  < {...}                        the next output line expected

All input is fed at once; the output must be exactly the expected lines, in order.
Expected lines are JSON compared by value, where the string "<any>" matches
anything and "<uuid>" matches any UUID string.

The string "<state>" stands for the sanitized state the store holds as that line is
printed (the driver writes it down through --state-log), so that a scenario need not
copy a whole state it already spelled out: it matches a value of exactly the same
text (no number kinds mixed), and that state must in turn match the last whole
state ({"privateContent": ...}) an earlier expected line spells out.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

UUID = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")


def identical(a, b):
    """Equal and of the same kinds throughout, so that both have the same JSON text."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(identical(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(identical(x, y) for x, y in zip(a, b))
    return a == b


def is_state(value):
    return isinstance(value, dict) and value.keys() == {"privateContent"}


def spelled_states(value):
    """The whole states spelled out in an expected line, in order."""
    if is_state(value):
        yield value
    if isinstance(value, dict):
        for v in value.values():
            yield from spelled_states(v)
    elif isinstance(value, list):
        for v in value:
            yield from spelled_states(v)


def uses_state(value):
    if value == "<state>":
        return True
    if isinstance(value, dict):
        return any(uses_state(v) for v in value.values())
    if isinstance(value, list):
        return any(uses_state(v) for v in value)
    return False


class Context:
    """What "<state>" compares with at one expected line."""
    def __init__(self, state=None, spelled=None):
        self.state = state      # the store's state as the line was printed
        self.spelled = spelled  # the last whole state spelled out before it


def matches(expected, actual, context=Context()):
    if expected == "<any>":
        return True
    if expected == "<state>":
        return (context.state is not None and context.spelled is not None
                and identical(context.state, actual) and matches(context.spelled, actual))
    if expected == "<uuid>":
        return isinstance(actual, str) and bool(UUID.match(actual))
    if isinstance(expected, dict):
        return (isinstance(actual, dict) and expected.keys() == actual.keys()
                and all(matches(expected[k], actual[k], context) for k in expected))
    if isinstance(expected, list):
        return (isinstance(actual, list) and len(expected) == len(actual)
                and all(matches(e, a, context) for e, a in zip(expected, actual)))
    if isinstance(expected, bool) or isinstance(actual, bool):
        return expected is actual
    return expected == actual


def main():
    driver, scenario = sys.argv[1], sys.argv[2]
    args, files, inputs, expected, status = [], [], [], [], 0
    with open(scenario, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            kind, _, rest = line.partition(" ")
            if kind == ">":
                inputs.append(rest)
            elif kind == "<":
                expected.append((number, json.loads(rest)))
            elif kind == "%":
                word, _, value = rest.partition(" ")
                if word == "args":
                    args += shlex.split(value)
                elif word == "file":
                    path, _, text = value.partition(" ")
                    files.append((path, text))
                elif word == "exit":
                    status = int(value)
                else:
                    sys.exit(f"{scenario}:{number}: unknown directive {word}")
            else:
                sys.exit(f"{scenario}:{number}: unknown line")

    logged = []  # (line number, state) whenever the state changed
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as scratch:
        for path, text in files:
            target = os.path.join(data, path)
            os.makedirs(os.path.dirname(target), mode=0o700, exist_ok=True)
            with open(target, "w", encoding="utf-8") as out:
                out.write(text)
        log = os.path.join(scratch, "states")
        if any(uses_state(want) for _, want in expected):
            args += ["--state-log", log]
        run = subprocess.run([driver, "--storage", data] + args,
                             input="\n".join(inputs) + "\n", capture_output=True,
                             text=True, encoding="utf-8", timeout=120)
        if os.path.exists(log):
            with open(log, encoding="utf-8") as f:
                for entry in f:
                    number, _, text = entry.rstrip("\n").partition(" ")
                    logged.append((int(number), json.loads(text)))

    lines = [l for l in run.stdout.splitlines() if l.strip()]
    failures = []
    spelled = None
    for index, (number, want) in enumerate(expected):
        context = Context(spelled=spelled)
        for printed, state in logged:
            if printed <= index + 1:
                context.state = state
        for state in spelled_states(want):
            spelled = state
        if index >= len(lines):
            failures.append(f"line {number}: expected {json.dumps(want, ensure_ascii=False)}, "
                            "got nothing")
            continue
        got = json.loads(lines[index])
        if not matches(want, got, context):
            failures.append(f"line {number}: expected {json.dumps(want, ensure_ascii=False)}\n"
                            f"           got {json.dumps(got, ensure_ascii=False)}")
            if uses_state(want):
                failures.append(
                    f"  where <state> is {json.dumps(context.state, ensure_ascii=False)}\n"
                    f"  and must match {json.dumps(context.spelled, ensure_ascii=False)}")
    for extra in lines[len(expected):]:
        failures.append(f"unexpected output: {extra}")
    if run.returncode != status:
        failures.append(f"exit status {run.returncode}, expected {status}")
    if failures:
        print("\n".join(failures))
        if run.stderr:
            print("stderr:\n" + run.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
