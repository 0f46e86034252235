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
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

UUID = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")


def matches(expected, actual):
    if expected == "<any>":
        return True
    if expected == "<uuid>":
        return isinstance(actual, str) and bool(UUID.match(actual))
    if isinstance(expected, dict):
        return (isinstance(actual, dict) and expected.keys() == actual.keys()
                and all(matches(expected[k], actual[k]) for k in expected))
    if isinstance(expected, list):
        return (isinstance(actual, list) and len(expected) == len(actual)
                and all(matches(e, a) for e, a in zip(expected, actual)))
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

    with tempfile.TemporaryDirectory() as data:
        for path, text in files:
            target = os.path.join(data, path)
            os.makedirs(os.path.dirname(target), mode=0o700, exist_ok=True)
            with open(target, "w", encoding="utf-8") as out:
                out.write(text)
        run = subprocess.run([driver, "--storage", data] + args,
                             input="\n".join(inputs) + "\n", capture_output=True,
                             text=True, encoding="utf-8", timeout=120)

    lines = [l for l in run.stdout.splitlines() if l.strip()]
    failures = []
    for index, (number, want) in enumerate(expected):
        if index >= len(lines):
            failures.append(f"line {number}: expected {json.dumps(want, ensure_ascii=False)}, "
                            "got nothing")
            continue
        got = json.loads(lines[index])
        if not matches(want, got):
            failures.append(f"line {number}: expected {json.dumps(want, ensure_ascii=False)}\n"
                            f"           got {json.dumps(got, ensure_ascii=False)}")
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
