#!/usr/bin/env python3
"""Runs one page-script test file through miravolt-script under Wine and checks the outcome.

Directives in the test file's leading comment lines:
  // class: main|page|base     window class (default main)
  // exit: N                   expected exit code (default 0)
  // stdout: REGEX             a line of standard output must match (repeatable, in order)
  // stderr: REGEX             a line of standard error must match (repeatable, in order)
  // no-lib                    do not prepend the shared checks (lib/assert.js); with them, a
                               test expecting exit 0 must also print "all checks passed" after
                               the lines it names
  // http-server               run the loopback server of tests/fixtures/http_server.py during
                               the test; the script gets its base URL in the variable SERVER
  // http-request: REGEX       the server must have received a request whose request line
                               matches (repeatable, in any order)
  // include: NAME             prepend lib/NAME after the shared checks (repeatable)
  // work-folder               the script gets workFolder: the Windows path of a fresh, empty
                               folder of its own, removed again after the run
Without --file, --args gives the host's whole argument list (usage tests).
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import wine_process  # noqa: E402

TIMEOUT_S = 120
ALL_PASSED = "^all checks passed$"
SERVER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                             "http_server.py")


def directives(text):
    found = {"class": None, "exit": 0, "stdout": [], "stderr": [], "no-lib": False,
             "http-server": False, "http-request": [], "include": [], "work-folder": False}
    for line in text.splitlines():
        m = (re.match(r"\s*//\s*(http-server)()\s*$", line)
             or re.match(r"\s*//\s*(http-request):\s*(.*)$", line)
             or re.match(r"\s*//\s*(class|exit|stdout|stderr|no-lib|include|work-folder)\s*:?\s*(.*)$",
                         line))
        if not m:
            if line.strip() and not line.strip().startswith("//"):
                break
            continue
        key, value = m.group(1), m.group(2).rstrip()
        if key == "class":
            found["class"] = value
        elif key == "exit":
            found["exit"] = int(value)
        elif key in ("no-lib", "http-server", "work-folder"):
            found[key] = True
        else:
            found[key].append(value)
    return found


def matches_in_order(patterns, text):
    lines = text.splitlines()
    at = 0
    for pattern in patterns:
        while at < len(lines) and not re.search(pattern, lines[at]):
            at += 1
        if at == len(lines):
            return pattern
        at += 1
    return None


class LoopbackServer:
    """http_server.py in a state folder of its own; stops by itself if this runner dies."""

    def __init__(self, work):
        self.state = os.path.join(work, "server-%d" % os.getpid())
        shutil.rmtree(self.state, ignore_errors=True)
        os.makedirs(self.state)
        self.process = subprocess.Popen([sys.executable, SERVER_SCRIPT, self.state, "200", "100"])
        port_file = os.path.join(self.state, "port")
        for _ in range(200):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def stop(self):
        open(os.path.join(self.state, "stop"), "w").close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def request_lines(self):
        lines = []
        for name in sorted(glob.glob(os.path.join(self.state, "requests", "*.http"))):
            with open(name, "rb") as f:
                lines.append(f.read().split(b"\r\n", 1)[0].decode("latin-1"))
        return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--lib", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--file")
    parser.add_argument("--args", nargs=argparse.REMAINDER)
    parser.add_argument("--expect-exit", type=int, default=0)
    opts = parser.parse_args()

    server = None
    if opts.file:
        with open(opts.file, encoding="utf-8") as f:
            source = f.read()
        want = directives(source)
        lib_dir = os.path.dirname(opts.lib)
        for name in reversed(want["include"]):
            with open(os.path.join(lib_dir, name), encoding="utf-8") as f:
                source = f.read() + "\n" + source
        if want["http-server"]:
            os.makedirs(opts.work, exist_ok=True)
            server = LoopbackServer(opts.work)
            source = 'var SERVER = "http://127.0.0.1:%d";\n' % server.port + source
        if not want["no-lib"]:
            with open(opts.lib, encoding="utf-8") as f:
                source = f.read() + "\n" + source
            # A script that ends normally with the shared checks in front ends through done():
            # without its line the host stopped early, whatever its exit code says.
            if want["exit"] == 0:
                want["stdout"] = [p for p in want["stdout"] if p != ALL_PASSED] + [ALL_PASSED]
        os.makedirs(opts.work, exist_ok=True)
        if want["work-folder"]:
            folder = os.path.join(os.path.abspath(opts.work),
                                  os.path.splitext(os.path.basename(opts.file))[0] + ".folder")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            windows = wine_process.windows_path(folder)
            source = "var workFolder = %s;\n" % json.dumps(windows) + source
        combined = os.path.join(opts.work, os.path.basename(opts.file))
        with open(combined, "w", encoding="utf-8") as f:
            f.write(source)
        args = (["--class", want["class"]] if want["class"] else []) + [combined]
    else:
        want = {"exit": opts.expect_exit, "stdout": [], "stderr": [], "http-request": []}
        args = opts.args or []

    try:
        # No standard input: a script that reads the console device meets its end, not waits.
        run = wine_process.run(opts.host, *args, timeout=TIMEOUT_S)
    finally:
        if server:
            server.stop()
    if opts.file and want["work-folder"]:
        shutil.rmtree(folder, ignore_errors=True)
    out, err = run.out, run.err
    sys.stdout.write(out)
    sys.stdout.write(err)

    problems = []
    if run.returncode != want["exit"]:
        problems.append("%s, expected exit code %d" % (run.describe(), want["exit"]))
    missing = matches_in_order(want["stdout"], out)
    if missing is not None:
        problems.append("no standard output line matches %r" % missing)
    missing = matches_in_order(want["stderr"], err)
    if missing is not None:
        problems.append("no standard error line matches %r" % missing)
    received = server.request_lines() if server else []
    for pattern in want["http-request"]:
        if not any(re.search(pattern, line) for line in received):
            problems.append("no request line matches %r (received: %r)" % (pattern, received))
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
