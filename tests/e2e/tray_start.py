#!/usr/bin/env python3
"""The "tray" start switch with the real client under Wine.

usage: tray_start.py CLIENT_DIR FIXTURE_DIR
CLIENT_DIR holds miravolt.exe with res/ beside it; FIXTURE_DIR holds client_probe.exe, which
starts the client, reports its page window and then delivers the first tick of timer 1.
"""
import sys

import wine_process

# name, arguments, expected "start" line, expected "tick" line
CASES = [
    ("tray", ["tray"],
     "start: visible=1 alpha=0 toolwindow=1 appwindow=0",
     "tick: visible=0 alpha=255 toolwindow=0 appwindow=1"),
    ("other letter case", ["Tray"],
     "start: visible=1 alpha=0 toolwindow=0 appwindow=0",
     "tick: visible=1 alpha=255 toolwindow=0 appwindow=1"),
    ("tray as second argument", ["x", "tray"],
     "start: visible=1 alpha=0 toolwindow=0 appwindow=0",
     "tick: visible=1 alpha=255 toolwindow=0 appwindow=1"),
    ("no argument", [],
     "start: visible=1 alpha=0 toolwindow=0 appwindow=0",
     "tick: visible=1 alpha=255 toolwindow=0 appwindow=1"),
]


def main():
    client_dir, fixture_dir = sys.argv[1], sys.argv[2]
    client = client_dir + "/miravolt.exe"
    probe = fixture_dir + "/client_probe.exe"
    failures = []
    for name, args, start, tick in CASES:
        run = wine_process.run(probe, client, *args, timeout=120)
        if run.timed_out:
            failures.append("%s: the probe did not end in time; it printed %r" % (name, run.out))
            continue
        lines = run.out.splitlines()
        print("%s: %s" % (name, " | ".join(lines)))
        if run.returncode != 0 or lines != [start, tick]:
            failures.append("%s: got %r, want %r" % (name, lines, [start, tick]))
    for f in failures:
        print("FAILED: " + f)
    print("tray start: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
