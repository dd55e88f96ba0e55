#!/usr/bin/env python3
"""The installer of this build under Wine, installing into the test run's throwaway prefix.

usage: installer_e2e.py CASE BUILD_DIR FIXTURE_DIR VERSION NEXT_VERSION WORK_DIR

CASE is one of the names in CASES. BUILD_DIR holds miravolt-setup.exe (VERSION),
miravolt-setup-next.exe (NEXT_VERSION) and the programs of the same build; FIXTURE_DIR holds
installed_probe.exe and stand_in_client.exe; WORK_DIR is emptied and used for the case's files.
Every case leaves the prefix without the installation: it uninstalls at its end.
"""
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no cache of the imported test beside the sources
import update_e2e  # noqa: E402
from update_e2e import UpdateServer  # noqa: E402
import wine_process  # noqa: E402

PRODUCT = "Miravolt"
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Miravolt"
# The program folder as the installer's own bitness sees it: the 32-bit installer of the 32-bit
# tier installs into the 32-bit Program Files of the 64-bit prefix.
INSTALL_DIR = os.environ.get("MIRAVOLT_PROGRAM_FILES", r"C:\Program Files") + r"\Miravolt"
SHORTCUT = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Miravolt.lnk"
VERSION_FILE = "version.ini"
EXIT_CLIENT_LOCKED = 3
RUN_TIMEOUT_S = 120
WAIT_TIMEOUT_S = 30


class Case(update_e2e.Case):
    """The update tests' case (environment, checks, path conversions) with the installation
    this build's installer makes."""

    def __init__(self, build_dir, fixture_dir, version, next_version, work_dir):
        super().__init__(None, fixture_dir, work_dir)
        self.build_dir = build_dir
        self.version = version
        self.next_version = next_version
        self.started = []
        self.install_dir = INSTALL_DIR

    def wine(self, *args, timeout=RUN_TIMEOUT_S):
        """Runs a program to its end: (exit code or None when it did not end, stdout text)."""
        done = wine_process.start(*args, env=self.env).communicate(timeout)
        return done.returncode, done.out

    def start(self, program, *args):
        """Starts a program that finish() ends if it still runs."""
        proc = super().start(program, *args)
        self.started.append(proc)
        return proc

    def installed(self, name=""):
        return os.path.join(self.unix_path(self.install_dir), name)

    def entry(self):
        """The uninstall entry's values (name -> text; DWORDs as integers), or None. A key
        without values is no entry: every client that starts reads the entry in a mode that
        creates the key, and other tests run clients in this prefix at any time."""
        code, out = self.wine("reg", "query", UNINSTALL_KEY, timeout=WAIT_TIMEOUT_S)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            parts = line.strip().split("    ", 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                name, kind, value = parts
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values or None

    def install(self, installer, *args):
        """Runs a copy of installer (a path under WORK_DIR) with args; returns its exit code."""
        code, _ = self.wine(installer, *args)
        return code

    def copy_installer(self, name, folder="downloads"):
        """miravolt-setup.exe copied under the name a channel gives it."""
        target_dir = os.path.join(self.work_dir, folder)
        os.makedirs(target_dir, exist_ok=True)
        target = os.path.join(target_dir, name)
        shutil.copy(os.path.join(self.build_dir, "miravolt-setup.exe"), target)
        return target

    def install_current(self, install_dir=None):
        """A silent install, into install_dir (a path under WORK_DIR) when given."""
        args = ["/S"]
        if install_dir:
            self.install_dir = self.windows_path(install_dir)
            args.append("/D=" + self.install_dir)
        code = self.install(self.copy_installer("miravolt-setup.exe"), *args)
        self.check(code == 0, "silent install: exit code %r" % code)
        return code == 0

    def uninstall(self):
        """Runs the uninstaller silently and waits (bounded) for the entry to go: it finishes
        from a copy of itself after the started process has ended."""
        if not os.path.exists(self.installed("uninstall.exe")):
            return False
        self.wine(self.installed("uninstall.exe"), "/S")
        deadline = time.time() + WAIT_TIMEOUT_S
        while time.time() < deadline:
            if self.entry() is None and not os.path.exists(self.installed("uninstall.exe")):
                return True
            time.sleep(0.5)
        return False

    def finish(self):
        for proc in self.started:
            proc.end()
        # A client the updater restarted is no child of ours. Only clients of this
        # installation are ended (other tests run clients of their own), and the uninstaller
        # starts once the client's file is free: it gives a running client a few seconds only.
        code, _ = self.wine(self.fixture("installed_probe.exe"), "end",
                            self.install_dir + "\\miravolt.exe", timeout=2 * WAIT_TIMEOUT_S)
        self.check(code == 0, "the installed client's file stayed in use (%r)" % code)
        if self.entry() is not None:
            self.check(self.uninstall(), "the uninstall entry or the uninstaller stayed")

    def client_in_use(self):
        """Whether a running program holds the installed client's program file."""
        code, _ = self.wine(self.fixture("installed_probe.exe"), "in-use",
                            self.install_dir + "\\miravolt.exe", timeout=WAIT_TIMEOUT_S)
        return code == 0

    def read_version_file(self):
        try:
            with open(self.installed(VERSION_FILE), "rb") as f:
                return f.read()
        except OSError:
            return None

    def version_file(self, version):
        return ("[Update]\r\nAppVersion=%s\r\n" % version).encode()


def install(case):
    """A silent install of a channel-named installer that lies in a folder with "_" in its
    name: the files, the updater's version file, the shortcut, the uninstall entry with exactly
    its values, and the version resource of both installed programs."""
    installer = case.copy_installer("miravolt_1024.exe", folder="down_load")
    code = case.install(installer, "/S")
    case.check(code == 0, "exit code %r" % code)

    for name in ("miravolt.exe", "update.exe", "uninstall.exe", os.path.join("res", "index.html"),
                 os.path.join("res", "app.js")):
        case.check(os.path.isfile(case.installed(name)), "%s not installed" % name)
    case.check(case.read_version_file() == case.version_file(case.version),
               "version file %r" % case.read_version_file())
    case.check(os.path.isfile(case.unix_path(SHORTCUT)), "no Start-menu shortcut")

    entry = case.entry() or {}
    size = entry.pop("EstimatedSize", None)
    expected = {
        "DisplayName": PRODUCT,
        "DisplayVersion": case.version,
        "SourceID": "miravolt_1024.exe",
        "UninstallString": '"%s\\uninstall.exe"' % INSTALL_DIR,
        "DisplayIcon": INSTALL_DIR + "\\miravolt.exe",
        "Publisher": PRODUCT,
        "InstallLocation": INSTALL_DIR,
        "NoModify": 1,
        "NoRepair": 1,
    }
    case.check(entry == expected, "uninstall entry %r" % entry)
    # In KiB: at least the two programs.
    programs = sum(os.path.getsize(case.installed(p)) for p in ("miravolt.exe", "update.exe"))
    case.check(isinstance(size, int) and size * 1024 >= programs, "EstimatedSize %r" % size)

    four_part = case.version + ".0"
    for program, description in (("miravolt.exe", "Miravolt"),
                                 ("update.exe", "Miravolt updater")):
        code, out = case.wine(case.fixture("installed_probe.exe"), "version",
                              INSTALL_DIR + "\\" + program, timeout=WAIT_TIMEOUT_S)
        lines = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
        expected = {
            "fixed FileVersion": four_part,
            "fixed ProductVersion": four_part,
            "ProductName": PRODUCT,
            "FileDescription": description,
            "OriginalFilename": program,
            "FileVersion": case.version,
            "ProductVersion": case.version,
        }
        case.check(code == 0 and lines == expected, "%s version resource %r" % (program, lines))


def client_identity(case):
    """The installed client answers the installed version and the source ID that the channel
    in the installer's name gives, asked from the install folder through its main window."""
    case.install(case.copy_installer("miravolt_1024.exe", folder="down_load"), "/S")
    script_host = case.installed("miravolt-script.exe")
    shutil.copy(os.path.join(case.build_dir, "miravolt-script.exe"), script_host)
    script = os.path.join(case.work_dir, "identity.js")
    with open(script, "w") as f:
        f.write('print(external.GetVersion());\nprint(external.GetSourceID());\n')
    try:
        code, out = case.wine(INSTALL_DIR + "\\miravolt-script.exe", "--class", "main",
                              case.windows_path(script))
    finally:
        os.remove(script_host)
    case.check(code == 0, "miravolt-script exit code %r" % code)
    case.check(out.splitlines() == [case.version, "1024"], "answers %r" % out)


def uninstall(case):
    """The uninstaller removes the files, the shortcut and the entry, and leaves a file of the
    user's in the program folder, and with it the folder."""
    if not case.install_current():
        return
    user_file = case.installed("notes.txt")
    with open(user_file, "w") as f:
        f.write("mine")
    case.check(case.uninstall(), "the uninstall entry or the uninstaller stayed")
    for name in ("miravolt.exe", "update.exe", VERSION_FILE, "res"):
        case.check(not os.path.exists(case.installed(name)), "%s left behind" % name)
    case.check(not os.path.exists(case.unix_path(SHORTCUT)), "shortcut left behind")
    case.check(os.path.isfile(user_file), "the user's file was removed")
    os.remove(user_file)
    os.rmdir(case.installed())


def client_running(case):
    """An installer started while the installed client runs, with no parameters as the updater
    starts it: it waits a few seconds, changes nothing and ends with its own exit code."""
    if not case.install_current():
        return
    case.start(INSTALL_DIR + "\\miravolt.exe")
    deadline = time.time() + WAIT_TIMEOUT_S
    while not case.client_in_use() and time.time() < deadline:
        time.sleep(0.5)
    case.check(case.client_in_use(), "the installed client did not start")
    installer = os.path.join(case.build_dir, "miravolt-setup-next.exe")
    code = case.install(installer)
    case.check(code == EXIT_CLIENT_LOCKED, "exit code %r, expected %d" % (code, EXIT_CLIENT_LOCKED))
    entry = case.entry() or {}
    case.check(entry.get("DisplayVersion") == case.version, "entry changed: %r" % entry)
    case.check(case.read_version_file() == case.version_file(case.version),
               "version file changed")


def run_installed_updater(case, offered_version):
    """The installed updater, as the pages start it, against a description offering
    offered_version with the next installer, while a client window titled as the updater is
    told waits for its close request. Returns (exit code, paths requested, fixture log)."""
    title = "Miravolt E2E Installed"
    log = os.path.join(case.work_dir, "fixture.log")
    case.env["MIRAVOLT_FIXTURE_LOG"] = case.windows_path(log)
    with open(os.path.join(case.build_dir, "miravolt-setup-next.exe"), "rb") as f:
        routes = {"/files/miravolt-setup-next.exe": (200, f.read())}
    server = UpdateServer(routes)
    routes["/updates/Update.ini"] = (200, ("[Update]\r\nAppVersion=%s\r\nInstallUrl=%s\r\n" % (
        offered_version, server.url("/files/miravolt-setup-next.exe"))).encode())
    try:
        case.start(case.fixture("stand_in_client.exe"), "--window", title)
        deadline = time.time() + WAIT_TIMEOUT_S
        while not os.path.exists(log) and time.time() < deadline:
            time.sleep(0.1)
        code, _ = case.wine(case.install_dir + "\\update.exe", server.url("/updates/Update.ini"),
                            PRODUCT, VERSION_FILE, title, PRODUCT)
    finally:
        server.stop()
    with open(log, encoding="utf-8") as f:
        kinds = [line.rstrip("\n").split("\t")[0] for line in f if line.strip()]
    return code, [path for path, _ in server.requests], kinds


def update(case):
    """The installed updater installs the next version over the installed one, in the folder
    the first installation was told, and starts the client again from there."""
    if not case.install_current(os.path.join(case.work_dir, "programs")):
        return
    code, requests, kinds = run_installed_updater(case, case.next_version)
    case.check(code == 0, "updater exit code %r" % code)
    case.check(requests == ["/updates/Update.ini", "/files/miravolt-setup-next.exe"],
               "requests %r" % requests)
    case.check(kinds == ["client-window", "client-close"], "fixture log %r" % kinds)
    entry = case.entry() or {}
    case.check(entry.get("DisplayVersion") == case.next_version, "entry %r" % entry)
    case.check(entry.get("SourceID") == "miravolt-setup-next.exe", "entry %r" % entry)
    case.check(entry.get("UninstallString") == '"%s\\uninstall.exe"' % case.install_dir,
               "entry %r" % entry)
    case.check(case.read_version_file() == case.version_file(case.next_version),
               "version file %r" % case.read_version_file())
    case.check(not os.path.exists(case.unix_path(INSTALL_DIR)),
               "the update went to the default folder")
    deadline = time.time() + WAIT_TIMEOUT_S
    while not case.client_in_use() and time.time() < deadline:
        time.sleep(0.5)
    case.check(case.client_in_use(), "the client was not started again from the install folder")


def same_version(case):
    """An offered version equal to the installed one installs nothing: only the description is
    fetched, the client is not asked to close and the installation stays as it was."""
    if not case.install_current():
        return
    code, requests, kinds = run_installed_updater(case, case.version)
    case.check(code == 0, "updater exit code %r" % code)
    case.check(requests == ["/updates/Update.ini"], "requests %r" % requests)
    case.check(kinds == ["client-window"], "fixture log %r" % kinds)
    entry = case.entry() or {}
    case.check(entry.get("DisplayVersion") == case.version, "entry %r" % entry)
    case.check(entry.get("SourceID") == "miravolt-setup.exe", "entry %r" % entry)
    case.check(not case.client_in_use(), "a client was started")


CASES = {
    "install": install,
    "client-identity": client_identity,
    "uninstall": uninstall,
    "client-running": client_running,
    "update": update,
    "same-version": same_version,
}


def main():
    if len(sys.argv) != 7 or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    name, build_dir, fixture_dir, version, next_version, work_dir = sys.argv[1:]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    case = Case(build_dir, fixture_dir, version, next_version, work_dir)
    try:
        CASES[name](case)
    finally:
        case.finish()
    case.check(case.entry() is None, "the installation outlived the case")
    for failure in case.failures:
        print("FAILED: " + failure)
    print("installer %s: %s" % (name, "failed" if case.failures else "ok"))
    return 1 if case.failures else 0


if __name__ == "__main__":
    sys.exit(main())
