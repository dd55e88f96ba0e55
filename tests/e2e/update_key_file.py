#!/usr/bin/env python3
"""scripts/update-key.sh writes the private key only into a file it creates itself.

usage: update_key_file.py WORK_DIR

Each case prepares what lies at the key's path inside WORK_DIR (emptied first), runs the script
with the caller's umask 000 (the key must not take its mode from it) and checks the outcome: a
new file of mode 0600 holding a P-256 key and the public key printed, or a refusal that left
every existing file, link and link target as it was. No temporary folder stays behind.
"""
import os
import re
import shutil
import stat
import subprocess
import sys

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "update-key.sh")
TIMEOUT_S = 60


def nothing(path, aside):
    pass


def regular_file(path, aside):
    with open(path, "w") as f:
        f.write("someone else's file\n")
    os.chmod(path, 0o644)


def dangling_link(path, aside):
    os.symlink(aside, path)


def link_to_file(path, aside):
    regular_file(aside, None)
    os.symlink(aside, path)


def directory(path, aside):
    os.mkdir(path)


# (name, prepare(path, aside), created)
CASES = [
    ("fresh path", nothing, True),
    ("existing file of mode 0644", regular_file, False),
    ("dangling symbolic link", dangling_link, False),
    ("link to an existing file", link_to_file, False),
    ("existing directory", directory, False),
]


def snapshot(folder):
    """Every entry of folder: name -> (kind, mode, content or link target)."""
    entries = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        info = os.lstat(path)
        if stat.S_ISLNK(info.st_mode):
            entries[name] = ("link", None, os.readlink(path))
        elif stat.S_ISDIR(info.st_mode):
            entries[name] = ("dir", stat.S_IMODE(info.st_mode), sorted(os.listdir(path)))
        else:
            with open(path, "rb") as f:
                entries[name] = ("file", stat.S_IMODE(info.st_mode), f.read())
    return entries


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    work_dir = sys.argv[1]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    failures = []
    for index, (name, prepare, created) in enumerate(CASES):
        folder = os.path.join(work_dir, "case-%d" % index)
        os.makedirs(folder)
        path = os.path.join(folder, "publisher.pem")
        aside = os.path.join(folder, "aside.pem")
        prepare(path, aside)
        before = snapshot(folder)
        out = subprocess.run(["bash", SCRIPT, path], capture_output=True, timeout=TIMEOUT_S,
                             preexec_fn=lambda: os.umask(0))
        after = snapshot(folder)
        if created:
            info = os.lstat(path) if os.path.lexists(path) else None
            if out.returncode != 0 or info is None or not stat.S_ISREG(info.st_mode):
                failures.append("%s: no key file made (exit %d, %r)"
                                % (name, out.returncode, out.stderr))
                continue
            if stat.S_IMODE(info.st_mode) != 0o600:
                failures.append("%s: mode %o" % (name, stat.S_IMODE(info.st_mode)))
            text = subprocess.run(["openssl", "pkey", "-in", path, "-noout", "-text"],
                                  capture_output=True, timeout=TIMEOUT_S).stdout
            if b"prime256v1" not in text:
                failures.append("%s: the file holds no P-256 key" % name)
            if not re.fullmatch(rb"[0-9a-f]{128}\n", out.stdout):
                failures.append("%s: printed %r" % (name, out.stdout))
            if sorted(after) != sorted(before) + ["publisher.pem"]:
                failures.append("%s: folder holds %r" % (name, sorted(after)))
        else:
            if out.returncode != 1 or out.stdout:
                failures.append("%s: exit %d, printed %r" % (name, out.returncode, out.stdout))
            if after != before:
                failures.append("%s: changed %r into %r" % (name, before, after))
    for failure in failures:
        print("FAILED: " + failure)
    print("update-key file: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
