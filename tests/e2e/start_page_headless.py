#!/usr/bin/env python3
"""The sample start page's logic run headless, as the README's main job runs it.

usage: start_page_headless.py SCRIPT_HOST APP_JS
Runs "miravolt-script APP_JS" under Wine and checks that every fact line comes out with an
answer of the expected shape.
"""
import re
import sys

import wine_process

# label, pattern of the answer
FACTS = [
    ("Window title", r".*"),
    ("Program directory", r"[A-Za-z]:\\.*"),
    ("Windows folder", r"[A-Za-z]:\\.*"),
    ("Command line", r".*app\.js.*"),
    ("Pair store round trip", r"hello from the page"),
    ("Version", r".*"),
    ("Source ID", r".*"),
    ("Install date", r"\d{4}-\d{2}-\d{2}"),
    ("Client ID", r".*"),
    ("Proxy type", r"\d+ \((direct|proxy server|automatic configuration URL|automatic detection"
                   r"|, )+\)"),
    ("Received", r"\d+(\.\d)? (bytes|KiB|MiB|GiB)"),
    ("Sent", r"\d+(\.\d)? (bytes|KiB|MiB|GiB)"),
]


def main():
    host, app = sys.argv[1], sys.argv[2]
    run = wine_process.run(host, app)
    out = run.out
    sys.stdout.write(out)
    sys.stdout.write(run.err)
    lines = [l for l in out.splitlines() if not l.startswith("PROXY_TYPE_")]
    failures = []
    if run.returncode != 0:
        failures.append(run.describe())
    labels = [label for label, _ in FACTS]
    got = [l.split(": ", 1)[0] for l in lines]
    if got != labels:
        failures.append("fact lines %r, want %r" % (got, labels))
    for line in lines:
        label, _, value = line.partition(": ")
        for want_label, pattern in FACTS:
            if label == want_label and not re.fullmatch(pattern, value):
                failures.append("%s: %r does not match %r" % (label, value, pattern))
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
