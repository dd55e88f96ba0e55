#!/usr/bin/env python3
"""An update, an uninstall or the updater's downloads ended at random moments under Wine.

usage: installer_faults.py MODE BUILD_DIR FIXTURE_DIR VERSION WORK_DIR MAKENSIS NSI ARCH [POINTS]

MODE is one of the names in MODES. BUILD_DIR holds miravolt-setup.exe (VERSION) and the programs,
pages and miravolt-script.exe of the same build; FIXTURE_DIR holds installed_probe.exe; WORK_DIR
is emptied and used for the run's files. The next version's installer is made here from NSI with
MAKENSIS (ARCH: amd64 or x86) out of the same programs and pages with bytes added to each, so
that every file of the old version differs from the new one.

Each of POINTS (20 when not given) rounds starts from the old version installed, starts the
program under test and ends its process after a random pause within the length of a whole run
measured first. The pauses come from a seed that is printed; set MIRAVOLT_FAULT_SEED to replay a
run. After each end the installation is checked, and the interrupted job is done again to its
end. Every run leaves the prefix without the installation.
"""
import http.server
import os
import random
import shutil
import socketserver
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache of the imported tests beside the sources
import installer_e2e  # noqa: E402
from installer_e2e import INSTALL_DIR, PRODUCT, VERSION_FILE, WAIT_TIMEOUT_S  # noqa: E402
import wine_process  # noqa: E402

STAGING = "install.tmp"
STAGED_VERSION_FILE = VERSION_FILE + ".tmp"
PROGRAMS = ("miravolt.exe", "update.exe", "uninstall.exe")
# The client window title the updater is given; no window carries it, so no pause is made.
CLIENT_TITLE = "Miravolt Faults Client"
# Bytes added to each program of the next version: its files differ from the old ones and take
# a measurable while to write.
NEXT_PADDING = b"next version " * 40000


class DripServer:
    """Serves ROUTES (path -> body bytes), with paths in HELD in CHUNKS pieces, PAUSE_S apart,
    so that the downloads take a while to end at random moments. The last piece of a path in HELD
    waits until the server stops, so that download cannot finish; held_at is when
    the first such wait began. Bounded in requests and lifetime."""

    CHUNKS = 16
    PAUSE_S = 0.05
    MAX_REQUESTS = 10
    LIFETIME_S = 120

    def __init__(self, routes, held=()):
        self.routes = routes
        pause = self.PAUSE_S if held else 0
        self.held_at = None
        self.requests = []
        self.stopping = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            timeout = 10

            def do_GET(self):
                server.requests.append(self.path)
                body = server.routes.get(self.path)
                if body is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                step = max(1, len(body) // server.CHUNKS)
                try:
                    for start in range(0, len(body), step):
                        last = start + step >= len(body)
                        if last and self.path in held:
                            server.held_at = server.held_at or time.time()
                            server.stopping.wait(timeout=server.LIFETIME_S)
                            return
                        self.wfile.write(body[start:start + step])
                        self.wfile.flush()
                        if pause and server.stopping.wait(timeout=pause):
                            return
                except OSError:
                    pass  # the updater went away

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.httpd.timeout = 0.2
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        deadline = time.time() + self.LIFETIME_S
        while (not self.stopping.is_set() and len(self.requests) < self.MAX_REQUESTS
               and time.time() < deadline):
            self.httpd.handle_request()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=10)
        self.httpd.server_close()


class FaultCase(installer_e2e.Case):
    def __init__(self, build_dir, fixture_dir, version, work_dir, makensis, nsi, arch):
        parts = version.split(".")
        parts[-1] = str(int(parts[-1]) + 1)
        super().__init__(build_dir, fixture_dir, version, ".".join(parts), work_dir)
        self.makensis = makensis
        self.nsi = nsi
        self.arch = arch
        self.prefix = self.env.get("WINEPREFIX", "")
        self.old_installer = os.path.join(work_dir, "miravolt-setup.exe")
        shutil.copy(os.path.join(build_dir, "miravolt-setup.exe"), self.old_installer)
        self.next_installer = os.path.join(work_dir, "miravolt-setup-next.exe")
        self.old_files = None
        self.new_files = None
        self.ended = 0  # rounds whose program was still running at its end

    def installed(self, name=""):
        # The folder's Unix path once: each conversion starts a Wine program.
        if not hasattr(self, "_install_root"):
            self._install_root = self.unix_path(self.install_dir)
        return os.path.join(self._install_root, name)

    # --- the two versions -------------------------------------------------------------------

    def make_next_installer(self):
        """The next version's installer: each program with bytes added after its image (it
        still runs), the start page and script with a line added and one new page in a nested
        folder. self.payload holds its files (relative path -> bytes)."""
        programs = os.path.join(self.work_dir, "next-programs")
        pages = os.path.join(self.work_dir, "next-pages")
        os.makedirs(programs)
        for name in ("miravolt.exe", "update.exe"):
            with open(os.path.join(self.build_dir, name), "rb") as f:
                data = f.read()
            with open(os.path.join(programs, name), "wb") as f:
                f.write(data + NEXT_PADDING)
        shutil.copytree(os.path.join(self.build_dir, "res"), pages)
        for name, line in (("index.html", "<!-- %s -->\n"), ("app.js", "// %s\n")):
            with open(os.path.join(pages, name), "a", encoding="utf-8") as f:
                f.write(line % self.next_version)
        # A page in a folder of its own, which the old version does not have.
        os.makedirs(os.path.join(pages, "lib", "next"))
        with open(os.path.join(pages, "lib", "next", "next.js"), "w", encoding="utf-8") as f:
            f.write("// %s\n" % self.next_version)
        self.payload = {}
        for folder, prefix in ((programs, ""), (pages, "res")):
            for parent, _, names in os.walk(folder):
                for name in names:
                    path = os.path.join(parent, name)
                    with open(path, "rb") as f:
                        self.payload[os.path.normpath(os.path.join(
                            prefix, os.path.relpath(path, folder)))] = f.read()
        made = subprocess.run(
            [self.makensis, "-V2", "-DVERSION=" + self.next_version, "-DARCH=" + self.arch,
             "-DPROGRAMS=" + programs, "-DPAGES=" + pages, "-DOUTFILE=" + self.next_installer,
             self.nsi], capture_output=True, timeout=300)
        self.check(made.returncode == 0, "makensis: %r" % made.stdout[-2000:])
        return made.returncode == 0

    def snapshot(self):
        """Every file of the install folder outside the staging folder: relative path ->
        bytes."""
        root = self.installed()
        files = {}
        for folder, dirs, names in os.walk(root):
            if os.path.relpath(folder, root) == ".":
                dirs[:] = [d for d in dirs if d != STAGING]
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, root)] = f.read()
        return files

    @staticmethod
    def version_of(files):
        data = files.get(VERSION_FILE, b"")
        for line in data.decode("latin-1").splitlines():
            if line.startswith("AppVersion="):
                return line.split("=", 1)[1]
        return None

    def installed_files(self, files):
        """The files that an installation is made of: programs and pages."""
        return {name: data for name, data in files.items()
                if name in PROGRAMS or name.startswith("res" + os.sep)}

    # --- running ----------------------------------------------------------------------------

    def prefix_processes(self, text):
        """Process ids of programs of this prefix whose command line holds text."""
        return wine_process.prefix_processes(self.prefix, text)

    def end_after(self, proc, pause, others=None):
        """Ends proc (and the programs of this prefix whose command line holds others) after
        pause seconds, or sooner when proc ends by itself and others is not given (a program
        that hands its work to another ends early); waits until they are gone. Returns whether
        anything was still running to be ended."""
        began = time.time()
        proc.wait(pause)  # None while it still runs: the pause is over
        if others:
            time.sleep(max(0.0, pause - (time.time() - began)))
        pids = [proc.pid] if proc.running() else []
        if others:
            pids += self.prefix_processes(others)
        wine_process.kill(pids)
        proc.end()
        deadline = time.time() + WAIT_TIMEOUT_S
        while others and self.prefix_processes(others) and time.time() < deadline:
            time.sleep(0.1)
        self.ended += bool(pids)
        return bool(pids)

    def install_old(self):
        # An old installer over the new version leaves the pages only the new one has.
        files = self.snapshot()
        if self.old_files is not None and self.version_of(files) == self.version and \
                all(files.get(name) == data for name, data in self.old_files.items()):
            return True
        code = self.install(self.old_installer, "/S")
        self.check(code == 0, "installing the old version: exit code %r" % code)
        return code == 0

    def run_updater(self, held=(), pause=None):
        """The installed updater as the pages start it, offering the next version, with the
        downloads of the paths in held never finishing. With pause its process is ended after
        that many seconds. Returns (exit code or None, paths requested, seconds until a held
        download began to wait, or None)."""
        with open(self.next_installer, "rb") as f:
            routes = {"/files/miravolt-setup-next.exe": f.read()}
        server = DripServer(routes, held)
        routes["/updates/Update.ini"] = ("[Update]\r\nAppVersion=%s\r\nInstallUrl=%s\r\n" % (
            self.next_version, server.url("/files/miravolt-setup-next.exe"))).encode()
        began = time.time()
        try:
            proc = self.start(self.install_dir + "\\update.exe", server.url("/updates/Update.ini"),
                              PRODUCT, VERSION_FILE, CLIENT_TITLE, PRODUCT)
            if pause is None:
                code = proc.wait(installer_e2e.RUN_TIMEOUT_S)
            else:
                self.end_after(proc, pause)
                code = None
        finally:
            server.stop()
        held_after = server.held_at - began if server.held_at else None
        return code, list(server.requests), held_after

    def end_client(self):
        code, _ = self.wine(self.fixture("installed_probe.exe"), "end",
                            self.install_dir + "\\miravolt.exe", timeout=2 * WAIT_TIMEOUT_S)
        self.check(code == 0, "the installed client's file stayed in use (%r)" % code)

    def client_answers(self):
        """The installed client's script interface, asked from the install folder: the version
        it reports, or what went wrong."""
        script_host = self.installed("miravolt-script.exe")
        shutil.copy(os.path.join(self.build_dir, "miravolt-script.exe"), script_host)
        script = os.path.join(self.work_dir, "version.js")
        with open(script, "w") as f:
            f.write("print(external.GetVersion());\n")
        try:
            # A second try for a loaded machine; a client that cannot start fails both.
            for _ in range(2):
                code, out = self.wine(self.install_dir + "\\miravolt-script.exe", "--class",
                                      "main", self.windows_path(script), timeout=WAIT_TIMEOUT_S)
                if code == 0:
                    return out.strip()
        finally:
            os.remove(script_host)
        return "exit code %r: %r" % (code, out)

    # --- checks -----------------------------------------------------------------------------

    def check_whole(self, point, files):
        """Every file of the installation is there and is the old or the new one."""
        for name in sorted(set(self.old_files) | set(self.new_files)):
            data = files.get(name)
            if data is None:
                if name in self.old_files:
                    self.check(False, "%s: %s missing" % (point, name))
            elif data != self.old_files.get(name) and data != self.new_files.get(name):
                self.check(False, "%s: %s is neither version (%d bytes)" % (point, name,
                                                                            len(data)))

    def check_update_done(self, point, code):
        """The update ran to its end: the next version in place, claimed, and its client
        running."""
        files = self.snapshot()
        entry = self.entry() or {}
        self.check(code == 0, "%s: updater exit code %r" % (point, code))
        self.check(self.installed_files(files) == self.new_files,
                   "%s: after the update again, not every file is the new one" % point)
        self.check(self.version_of(files) == self.next_version,
                   "%s: version file %r after the update again" % (point, self.version_of(files)))
        self.check(entry.get("DisplayVersion") == self.next_version,
                   "%s: DisplayVersion %r after the update again" % (point, entry))
        self.check(not os.path.exists(self.installed(STAGING)),
                   "%s: staging folder left after the update again" % point)
        deadline = time.time() + WAIT_TIMEOUT_S
        while not self.client_in_use() and time.time() < deadline:
            time.sleep(0.5)
        self.check(self.client_in_use(), "%s: the client was not started again" % point)
        self.end_client()

    def check_interrupted_update(self, point):
        files = self.snapshot()
        self.check_whole(point, files)
        programs = self.installed_files(files)
        version = self.version_of(files)
        self.check(version in (self.version, self.next_version),
                   "%s: version file %r" % (point, files.get(VERSION_FILE)))
        if version == self.next_version:
            self.check(programs == self.new_files,
                       "%s: the version file names %s before all its files are in place"
                       % (point, version))
            self.check(not os.path.exists(self.installed(STAGING)) and
                       STAGED_VERSION_FILE not in files,
                       "%s: a complete update left its staged files" % point)
        shown = (self.entry() or {}).get("DisplayVersion")
        self.check(shown in (self.version, self.next_version), "%s: DisplayVersion %r"
                   % (point, shown))
        if shown == self.next_version:
            self.check(programs == self.new_files,
                       "%s: DisplayVersion names %s before all its files are in place"
                       % (point, shown))
        answer = self.client_answers()
        self.check(answer == shown, "%s: the installed client answers %r" % (point, answer))


def seeded_pauses(count, length):
    seed = int(os.environ.get("MIRAVOLT_FAULT_SEED") or random.SystemRandom().randrange(1 << 31))
    print("seed %d (replay with MIRAVOLT_FAULT_SEED=%d)" % (seed, seed), flush=True)
    rng = random.Random(seed)
    return sorted(rng.uniform(0.0, length) for _ in range(count))


def prepare(case):
    """The files of both versions: the old version installed, updated once by the installed
    updater to the new one, and the old one installed again."""
    if not case.make_next_installer() or not case.install_old():
        return False
    case.old_files = case.installed_files(case.snapshot())
    code, _, _ = case.run_updater()
    case.new_files = case.installed_files(case.snapshot())
    case.check(code == 0 and case.version_of(case.snapshot()) == case.next_version,
               "the first update did not finish (%r)" % code)
    installed = {name: data for name, data in case.new_files.items() if name in case.payload}
    case.check(installed == case.payload,
               "the first update did not install its files: %r" % sorted(
                   name for name in case.payload if installed.get(name) != case.payload[name]))
    case.end_client()
    return not case.failures and case.install_old()


def installer_runs(case, points, args):
    """The next version's installer run with args over the old version, ended at each point;
    then the installed updater runs the update again."""
    if not prepare(case):
        return
    # Two whole runs: the first in a prefix pays for setting up what later runs find ready.
    lengths = []
    for _ in range(2):
        if not case.install_old():
            return
        began = time.time()
        code = case.install(case.next_installer, *args)
        lengths.append(time.time() - began)
        case.check(code == 0, "a whole run of the next installer: exit code %r" % code)
    length = min(lengths)
    print("a whole run of the installer takes %.1f s" % length, flush=True)
    for index, pause in enumerate(seeded_pauses(points, length)):
        point = "point %d (%.2f s)" % (index, pause)
        if not case.install_old():
            return
        case.end_after(case.start(case.next_installer, *args), pause,
                       others=os.path.basename(case.next_installer))
        case.check_interrupted_update(point)
        # An installer ended after it wrote the version file had done all its work: the
        # updater finds the installation up to date.
        done = case.version_of(case.snapshot()) == case.next_version
        code, requests, _ = case.run_updater()
        if done:
            case.check(code == 0 and requests == ["/updates/Update.ini"],
                       "%s: up to date: exit code %r, requests %r" % (point, code, requests))
        else:
            case.check_update_done(point, code)
        if case.failures:
            return


def updater(case, points):
    """The installed updater ended at each point while it downloads the description or the
    installer, whose last bytes never come: nothing installed is touched, and the updater
    started again downloads both afresh and installs the update."""
    if not prepare(case):
        return
    installer = ["/files/miravolt-setup-next.exe"]
    _, requests, length = case.run_updater(held=installer, pause=WAIT_TIMEOUT_S)
    case.check(length is not None and requests == ["/updates/Update.ini"] + installer,
               "the held installer was not asked for: %r" % requests)
    if case.failures:
        return
    print("the installer's download waits for its end after %.1f s" % length, flush=True)
    for index, pause in enumerate(seeded_pauses(points, length)):
        point = "point %d (%.2f s)" % (index, pause)
        if not case.install_old():
            return
        before = case.snapshot()
        case.run_updater(held=installer, pause=pause)
        case.check(not case.prefix_processes(os.path.basename(case.next_installer)),
                   "%s: the updater started the installer" % point)
        case.check(case.snapshot() == before,
                   "%s: an ended download changed the installation" % point)
        code, requests, _ = case.run_updater()
        case.check(requests == ["/updates/Update.ini"] + installer,
                   "%s: requests of the updater started again %r" % (point, requests))
        case.check_update_done(point, code)
        if case.failures:
            return


def uninstaller(case, points):
    """The uninstaller ended at each point; what is left is either whole or can be uninstalled
    or installed over: even points run the uninstaller again, odd ones the installer."""
    if not case.install_old():
        return
    case.old_files = case.installed_files(case.snapshot())
    case.new_files = {}
    # Its length: until the copy of itself that does the work has ended.
    began = time.time()
    proc = case.start(case.installed("uninstall.exe"), "/S")
    proc.wait(WAIT_TIMEOUT_S)
    deadline = time.time() + WAIT_TIMEOUT_S
    while case.prefix_processes("_?=") and time.time() < deadline:
        time.sleep(0.05)
    length = time.time() - began
    case.check(case.entry() is None and not os.path.exists(case.installed()),
               "a whole uninstall did not finish")
    print("a whole uninstall takes %.1f s" % length, flush=True)
    for index, pause in enumerate(seeded_pauses(points, length)):
        point = "point %d (%.2f s)" % (index, pause)
        if not case.install_old():
            return
        # The uninstaller goes on in a copy of itself that is told the folder with "_?=".
        case.end_after(case.start(case.installed("uninstall.exe"), "/S"), pause, others="_?=")
        files = case.snapshot()
        left = case.installed_files(files)
        for name, data in left.items():
            case.check(data == case.old_files.get(name), "%s: %s is cut short" % (point, name))
        entry = case.entry()
        if entry is not None:
            case.check(os.path.isfile(case.installed("uninstall.exe")),
                       "%s: the entry names an uninstaller that is gone" % point)
        if case.version_of(files) is not None:
            case.check(left == case.old_files,
                       "%s: the version file stays while files are gone" % point)
        if index % 2 == 0 and entry is not None:
            case.check(case.uninstall(), "%s: the uninstall again did not finish" % point)
            case.check(not os.path.exists(case.installed()) and
                       not os.path.exists(case.unix_path(installer_e2e.SHORTCUT)),
                       "%s: the uninstall again left %r" % (point, sorted(case.snapshot())))
        else:
            code = case.install(case.old_installer, "/S")
            files = case.snapshot()
            case.check(code == 0 and case.installed_files(files) == case.old_files and
                       case.version_of(files) == case.version and
                       (case.entry() or {}).get("DisplayVersion") == case.version,
                       "%s: installing again gave exit code %r, files %r" % (
                           point, code, sorted(files)))
        if case.failures:
            return


MODES = {
    "installer": lambda case, points: installer_runs(case, points, ()),
    "installer-silent": lambda case, points: installer_runs(case, points, ("/S",)),
    "uninstaller": uninstaller,
    "updater": updater,
}


def main():
    if len(sys.argv) not in (9, 10) or sys.argv[1] not in MODES:
        print(__doc__)
        return 2
    mode, build_dir, fixture_dir, version, work_dir, makensis, nsi, arch = sys.argv[1:9]
    points = int(sys.argv[9]) if len(sys.argv) == 10 else 20
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    case = FaultCase(build_dir, fixture_dir, version, work_dir, makensis, nsi, arch)
    began = time.time()
    try:
        MODES[mode](case, points)
    finally:
        case.finish()
    case.check(case.entry() is None, "the installation outlived the run")
    for failure in case.failures:
        print("FAILED: " + failure)
    print("faults %s: %s in %.0f s, %d of %d rounds ended mid-run" % (
        mode, "failed" if case.failures else "ok", time.time() - began, case.ended, points))
    return 1 if case.failures else 0


if __name__ == "__main__":
    sys.exit(main())
