#!/usr/bin/env python3
"""What scripts/sign-update.sh signs, the keyed updater follows; what it refuses, it names.

usage: sign_update_table.py DESCRIPTION_CHECK_EXE SIGNING_DIR WORK_DIR

SIGNING_DIR holds publisher.pem / second.pem and their public keys publisher.pub / second.pub,
the two keys the keyed updater of this build is built with. Every row runs sign-update.sh; a
row that it signs is checked, all in one run, by description_check.exe (the updater's own
reading and verification of a description); a row that it refuses must exit 1 with a message
naming the reason and write nothing. WORK_DIR is emptied and used for the case's files.
"""
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache of the imported module beside the sources
import wine_process  # noqa: E402

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
TIMEOUT_S = 60

URL = "http://127.0.0.1/files/setup.exe"
LONG_URL = "http://127.0.0.1/" + "a" * (1023 - len("http://127.0.0.1/") - len("/setup.exe")) + \
    "/setup.exe"

# (name, overrides, expected): overrides replace the arguments product, version, url, key
# ("publisher", "second", or a key kind made here), installer ("huge": one byte past what the
# updater counts, a sparse file) and add "expires"; expected is "signed" or a
# text that the refusal message holds.
ROWS = [
    ("plain", {}, "signed"),
    ("signed by the second key", {"key": "second"}, "signed"),
    ("upper-case https scheme", {"url": "HTTPS://127.0.0.1/files/setup.exe"}, "signed"),
    ("version with a suffix", {"version": "2.0-beta.1"}, "signed"),
    ("version starting with a zero part", {"version": "0.0.1"}, "signed"),
    ("URL of 1023 characters", {"url": LONG_URL}, "signed"),
    ("escaped and punctuated URL", {"url": "http://h:8080/a%20b;c=d/set-up_1.2.exe"}, "signed"),
    ("product key in Chinese", {"product": "米拉伏特"}, "signed"),
    ("explicit expiry", {"expires": "2099-12-31T23:59:59Z"}, "signed"),
    ("URL not in ASCII", {"url": "http://127.0.0.1/文件/setup.exe"}, "not ASCII"),
    ("version not in ASCII", {"version": "2.0版"}, "not ASCII"),
    ("URL of 1024 characters", {"url": LONG_URL.replace("/setup", "/xsetup")},
     "longer than 1023"),
    ("tab in the URL", {"url": "http://127.0.0.1/a\tb/setup.exe"}, "control character"),
    ("line break in the version", {"version": "2.0\n3.0"}, "control character"),
    ("line break in the product key", {"product": "Mira\nvolt"}, "control character"),
    ("blank before the version", {"version": " 2.0"}, "blank"),
    ("quoted URL", {"url": '"%s"' % URL}, "quoted"),
    ("URL ending in a slash", {"url": "http://127.0.0.1/files/"}, "file name"),
    ("query after the file name", {"url": URL + "?channel=1"}, "file name"),
    ("device name", {"url": "http://127.0.0.1/files/con.exe"}, "file name"),
    ("trailing dot", {"url": URL + "."}, "file name"),
    ("backslashes climbing out", {"url": "http://127.0.0.1/x/..\\..\\evil.exe"}, "file name"),
    ("another scheme", {"url": "ftp://127.0.0.1/files/setup.exe"}, "http:// or https://"),
    ("version with a letter first", {"version": "v2.0"}, "compares as 0"),
    ("version of zeros", {"version": "0.0"}, "compares as 0"),
    ("empty version", {"version": ""}, "compares as 0"),
    ("empty product key", {"product": ""}, "PRODUCT_KEY"),
    ("key of another curve", {"key": "secp384r1"}, "P-256"),
    ("RSA key", {"key": "rsa"}, "P-256"),
    ("expiry passed", {"expires": "2020-01-01T00:00:00Z"}, "has passed"),
    ("expiry on no day", {"expires": "2030-02-30T00:00:00Z"}, "not a UTC time"),
    ("expiry with an offset", {"expires": "2030-01-01T00:00:00+01:00"}, "not a UTC time"),
    ("installer beyond 32 bits", {"installer": "huge"}, "4294967295"),
]


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    check_exe, signing_dir, work_dir = sys.argv[1:4]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    failures = []

    installer = os.path.join(work_dir, "setup.exe")
    with open(installer, "wb") as f:
        f.write(b"MZ an installer\r\n")
    installers = {"setup": installer, "huge": os.path.join(work_dir, "huge.exe")}
    with open(installers["huge"], "wb") as f:
        f.truncate(2 ** 32)
    keys = {name: os.path.join(signing_dir, name + ".pem") for name in ("publisher", "second")}
    keys["secp384r1"] = os.path.join(work_dir, "secp384r1.pem")
    keys["rsa"] = os.path.join(work_dir, "rsa.pem")
    subprocess.run(["openssl", "ecparam", "-name", "secp384r1", "-genkey", "-noout", "-out",
                    keys["secp384r1"]], check=True, capture_output=True, timeout=TIMEOUT_S)
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-out", keys["rsa"]],
                   check=True, capture_output=True, timeout=TIMEOUT_S)
    public_keys = ";".join(open(os.path.join(signing_dir, name + ".pub")).read().strip()
                           for name in ("publisher", "second"))

    to_check = []  # (row name, product, description path, expected verdict)
    for index, (name, overrides, expected) in enumerate(ROWS):
        values = {"product": "Miravolt", "version": "2.0", "url": URL, "key": "publisher",
                  "installer": "setup"}
        values.update(overrides)
        args = ["bash", os.path.join(SCRIPTS, "sign-update.sh")]
        if "expires" in values:
            args += ["--expires", values["expires"]]
        args += [keys[values["key"]], values["product"], values["version"], values["url"],
                 installers[values["installer"]]]
        out = subprocess.run(args, capture_output=True, env=env, timeout=TIMEOUT_S)
        stderr = out.stderr.decode("utf-8", "replace")
        if expected == "signed":
            if out.returncode != 0:
                failures.append("%s: not signed (%d): %s" % (name, out.returncode, stderr))
                continue
            path = os.path.join(work_dir, "description-%d.ini" % index)
            with open(path, "wb") as f:
                f.write(out.stdout)
            to_check.append((name, values["product"], path, "signed"))
        elif out.returncode != 1 or expected not in stderr or out.stdout:
            failures.append("%s: expected a refusal naming %r, got exit %d, %r, %d bytes out"
                            % (name, expected, out.returncode, stderr, len(out.stdout)))

    os.remove(installers["huge"])

    # The checker must be able to refuse: a signed description with one value changed.
    if to_check:
        with open(to_check[0][2], "rb") as f:
            changed = f.read().replace(b"AppVersion=2.0", b"AppVersion=3.0", 1)
        path = os.path.join(work_dir, "changed.ini")
        with open(path, "wb") as f:
            f.write(changed)
        to_check.append(("changed after signing", "Miravolt", path, "refused"))

    args = [public_keys]
    for _, product, path, _ in to_check:
        windows = subprocess.run(["winepath", "-w", path], capture_output=True, env=env,
                                 timeout=TIMEOUT_S).stdout.decode("utf-8").strip()
        args += [product, windows]
    out = wine_process.run(check_exe, *args, timeout=TIMEOUT_S * 2, env=env)
    verdicts = out.out.split()
    if len(verdicts) != len(to_check):
        failures.append("description_check printed %r (%s)" % (verdicts, out.describe()))
    for (name, _, _, expected), verdict in zip(to_check, verdicts):
        if verdict != expected:
            failures.append("%s: the updater's check says %s, expected %s"
                            % (name, verdict, expected))

    for failure in failures:
        print("FAILED: " + failure)
    print("sign-update table: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
