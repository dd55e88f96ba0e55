#!/usr/bin/env python3
"""The updater as a process under Wine, against a loopback update server.

usage: update_e2e.py CASE UPDATE_EXE FIXTURE_DIR WORK_DIR [PUBLISHER_KEY]

CASE is one of the names in CASES. FIXTURE_DIR holds msgbox_reader.exe, test_installer.exe and
stand_in_client.exe; WORK_DIR is emptied and used for the case's files. The signed cases take
an UPDATE_EXE built with a publisher key and PUBLISHER_KEY, that key's private half, with which
they sign descriptions through scripts/sign-update.sh. The update server is
an http.server on 127.0.0.1 at an ephemeral port, serving a fixed table of paths, stopped at the
end of the case and bounded in requests and time. Message boxes of update.exe are read and
closed by msgbox_reader.exe running beside it.
"""
import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache of the imported module beside the sources
import wine_process  # noqa: E402

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")

UPDATE_CAPTION = "update"
FAILURE_TEXT = "更新失败：无法下载最新版本。"
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
RUN_TIMEOUT_S = 120
# The test installer runs this long: a client started before it ended was not waited for.
INSTALLER_SLEEP_MS = "1500"
WAIT_TIMEOUT_S = 30


class UpdateServer:
    """Serves ROUTES (path -> (status, body bytes)) and records each request. A path in HELD
    gets its headers and the first bytes of its body, and the rest only when the server
    stops. A path in ENDLESS is sent without a length: its body, then zeros without end (up to
    ENDLESS_BYTES) until the client goes away. A path in DRIPPING gets its length and then its
    body one byte every DRIP_S seconds. For each path, SENT counts the body bytes written and
    ABANDONED holds the paths whose client went away before the body's end."""

    MAX_REQUESTS = 20
    LIFETIME_S = 180
    HOLD_S = 60
    ENDLESS_BYTES = 256 * 1024 * 1024
    DRIP_S = 0.2

    def __init__(self, routes, held=(), endless=(), dripping=()):
        self.routes = routes
        self.held = held
        self.endless = endless
        self.dripping = dripping
        self.requests = []
        self.sent = {}
        self.abandoned = set()
        self.release = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            timeout = 10

            def write(self, data):
                self.wfile.write(data)
                self.wfile.flush()
                server.sent[self.path] = server.sent.get(self.path, 0) + len(data)

            def do_GET(self):
                server.requests.append((self.path, dict(self.headers.items())))
                status, body = server.routes.get(self.path, (404, b""))
                self.send_response(status)
                if self.path not in server.endless:
                    self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                try:
                    if self.path in server.held:
                        self.write(body[:10])
                        server.release.wait(timeout=server.HOLD_S)
                        body = body[10:]
                    if self.path in server.dripping:
                        for i in range(len(body)):
                            if server.release.wait(timeout=server.DRIP_S):
                                return
                            self.write(body[i:i + 1])
                        return
                    self.write(body)
                    if self.path in server.endless:
                        block = bytes(64 * 1024)
                        while (server.sent[self.path] < server.ENDLESS_BYTES
                               and not server.release.is_set()):
                            self.write(block)
                except OSError:
                    # The client went away, as an abandoned or refused download does.
                    server.abandoned.add(self.path)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.timeout = 0.2
        self.port = self.httpd.server_address[1]
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        deadline = time.time() + self.LIFETIME_S
        while (not self.stopping and len(self.requests) < self.MAX_REQUESTS
               and time.time() < deadline):
            self.httpd.handle_request()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def wait_for_requests(self, count):
        deadline = time.time() + WAIT_TIMEOUT_S
        while len(self.requests) < count and time.time() < deadline:
            time.sleep(0.05)
        return len(self.requests) >= count

    def stop(self):
        self.stopping = True
        self.release.set()
        self.thread.join(timeout=10)
        self.httpd.server_close()


class Case:
    def __init__(self, update_exe, fixture_dir, work_dir, publisher_key=None):
        self.update_exe = update_exe
        self.publisher_key = publisher_key
        self.fixture_dir = fixture_dir
        self.work_dir = work_dir
        self.failures = []
        self.env = dict(os.environ)
        # Arguments and output carry Chinese text: Wine converts with the locale's charset.
        self.env["LANG"] = "C.UTF-8"
        self.env["LC_ALL"] = "C.UTF-8"

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)

    def fixture(self, name):
        return os.path.join(self.fixture_dir, name)

    def windows_path(self, path):
        out = subprocess.run(["winepath", "-w", path], capture_output=True, env=self.env,
                             timeout=WAIT_TIMEOUT_S)
        return out.stdout.decode("utf-8").strip()

    def unix_path(self, path):
        out = subprocess.run(["winepath", "-u", path], capture_output=True, env=self.env,
                             timeout=WAIT_TIMEOUT_S)
        return out.stdout.decode("utf-8").strip()

    def start(self, program, *args):
        return wine_process.start(program, *args, env=self.env)

    def run_program(self, program, *args, timeout=WAIT_TIMEOUT_S):
        """Runs a program to its end in this case's environment: a wine_process.Result."""
        return wine_process.run(program, *args, timeout=timeout, env=self.env)

    def run_update(self, *args):
        """Runs update.exe with args; returns its exit code, or None when it did not end."""
        proc = self.start(self.update_exe, *args)
        code = proc.wait(RUN_TIMEOUT_S)
        proc.end()
        return code

    def start_reader(self, count, notify=None):
        extra = [] if notify is None else [str(notify)]
        return self.start(self.fixture("msgbox_reader.exe"), str(count),
                          str(RUN_TIMEOUT_S * 1000), UPDATE_CAPTION, *extra)

    def finish_reader(self, reader):
        """The boxes the reader saw: a list of {caption, text, owner}."""
        out = reader.communicate(RUN_TIMEOUT_S + WAIT_TIMEOUT_S).out
        boxes = []
        for line in out.splitlines():
            label, _, value = line.partition(": ")
            if label == "caption":
                boxes.append({})
            if boxes:
                boxes[-1][label] = value
        return boxes

    def expect_failure_box(self, reader, owner_title):
        boxes = self.finish_reader(reader)
        self.check(len(boxes) == 1, "one message box expected, saw %r" % boxes)
        if boxes:
            box = boxes[0]
            self.check(box.get("caption") == UPDATE_CAPTION, "caption %r" % box.get("caption"))
            self.check(box.get("text") == FAILURE_TEXT, "text %r" % box.get("text"))
            self.check(box.get("owner") == owner_title, "box owner title %r" % box.get("owner"))

    def read_log(self, path):
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t") for line in f if line.strip()]

    def wait_for_log(self, path, kind):
        deadline = time.time() + WAIT_TIMEOUT_S
        while time.time() < deadline:
            if any(fields[0] == kind for fields in self.read_log(path)):
                return True
            time.sleep(0.1)
        return False


def four_arguments(case):
    """Fewer than five arguments: no window, exit code 0, nothing fetched."""
    server = UpdateServer({})
    try:
        code = case.run_update(server.url("/updates/Update.ini"), "MiravoltE2EFour",
                               "version.ini", "Miravolt E2E")
    finally:
        server.stop()
    case.check(code == 0, "exit code %r, expected 0" % code)
    case.check(not server.requests, "requests made: %r" % server.requests)


def empty_arguments(case):
    """Five empty arguments still run the dialog; the empty URL fails to download."""
    reader = case.start_reader(1)
    code = case.run_update("", "", "", "", "")
    case.expect_failure_box(reader, "「」升级程序")
    case.check(code == 1, "exit code %r, expected 1" % code)


def failed_description(case):
    """A description that cannot be fetched: the failure message, then exit code 1. A display
    name with blanks stays whole; a sixth argument is ignored."""
    server = UpdateServer({})
    reader = case.start_reader(1)
    try:
        code = case.run_update(server.url("/updates/Update.ini"), "MiravoltE2EFail",
                               "version.ini", "Miravolt E2E No Window", "Miravolt Beta 2",
                               "ignored sixth")
    finally:
        server.stop()
    case.expect_failure_box(reader, "「Miravolt Beta 2」升级程序")
    case.check(code == 1, "exit code %r, expected 1" % code)
    case.check([p for p, _ in server.requests] == ["/updates/Update.ini"],
               "requests %r" % server.requests)


def closed_by_hand(case):
    """The window closed while the description still downloads: the program ends at once
    with its own exit code, the worker abandoned, and no message."""
    # Within the size of a description, so only the hand ends it.
    server = UpdateServer({"/updates/Update.ini": (200, b"x" * 60000)},
                          held=("/updates/Update.ini",))
    try:
        proc = case.start(case.update_exe, server.url("/updates/Update.ini"),
                          "MiravoltE2EClosed", "version.ini", "Miravolt E2E No Window",
                          "Miravolt")
        case.check(server.wait_for_requests(1), "the description was not requested")
        # Without /f, taskkill sends WM_CLOSE to the program's top-level windows.
        case.run_program("taskkill", "/im", "update.exe")
        code = proc.wait(RUN_TIMEOUT_S)
        proc.end()
    finally:
        server.stop()
    case.check(code == 2, "exit code %r, expected 2" % code)


def reset_uninstall_key(case, key):
    """Removes the uninstall entry of key, whether or not there is one."""
    case.run_program("reg", "delete", UNINSTALL_KEY + "\\" + key, "/f")


def update_with_client(case, installed_version, offered_version, expect, digest=None,
                       read_box=False, quoted=False, display_version=None, installer=None,
                       describe=None, serve=None, notify=None):
    """The description offers offered_version (with an "InstallSha256" line made by digest
    from the installer's bytes when given) while a client runs whose installed version file
    holds installed_version (no file when None). The uninstall entry names the install
    directory, inside quotes when quoted is set, and declares display_version when given. The
    server offers installer (bytes; the test installer when None). describe(case, server,
    description) may replace the description; serve (keyword arguments of UpdateServer) says
    which paths the server answers in a hostile way. Runs update.exe to its end, with a
    message-box reader beside it when read_box is set (which posts the update notification with
    wParam notify to the dialog while the box is up, when given), and hands what happened to
    expect(case, run) while the client, if it still runs, is kept running."""
    key = "MiravoltE2E"
    title = "Miravolt E2E Client"
    display = "Miravolt 测试版"
    install_dir = os.path.join(case.work_dir, "install dir")
    os.makedirs(install_dir)
    shutil.copy(case.fixture("stand_in_client.exe"), os.path.join(install_dir, key + ".exe"))
    if installed_version is not None:
        with open(os.path.join(install_dir, "version.ini"), "w") as f:
            f.write("[Update]\r\nAppVersion=%s\r\n" % installed_version)
    log = os.path.join(case.work_dir, "fixture.log")
    case.env["MIRAVOLT_FIXTURE_LOG"] = case.windows_path(log)
    case.env["MIRAVOLT_INSTALLER_EXIT"] = "7"  # the installer's own code is not passed on
    case.env["MIRAVOLT_INSTALLER_SLEEP_MS"] = INSTALLER_SLEEP_MS
    uninstall = case.windows_path(install_dir) + "\\uninst.exe"
    if quoted:
        uninstall = '"%s" /S' % uninstall
    values = [("UninstallString", uninstall)]
    if display_version is not None:
        values.append(("DisplayVersion", display_version))
    # The key is shared by every case: what an earlier case left in it (a DisplayVersion that
    # makes the offer look old) must not decide this one.
    reset_uninstall_key(case, key)
    for name, data in values:
        added = case.run_program("reg", "add", UNINSTALL_KEY + "\\" + key, "/v", name, "/t",
                                 "REG_SZ", "/d", data, "/f")
        case.check(added.returncode == 0, "reg add failed: %r" % added.err)

    if installer is None:
        with open(case.fixture("test_installer.exe"), "rb") as f:
            installer = f.read()
    routes = {"/files/setup.exe": (200, installer)}
    server = UpdateServer(routes, **(serve or {}))
    description = ("[Update]\r\nAppVersion=%s\r\nInstallUrl=%s\r\n"
                   % (offered_version, server.url("/files/setup.exe")))
    if digest is not None:
        description += "InstallSha256=%s\r\n" % digest(installer)
    description = description.encode()
    if describe is not None:
        description = describe(case, server, description)
    routes["/updates/ver.txt"] = (200, description)

    reader = case.start_reader(1, notify) if read_box else None
    client = case.start(case.fixture("stand_in_client.exe"), "--window", title)
    try:
        case.check(case.wait_for_log(log, "client-window"), "the running client did not start")
        # A failure message no reader closes would keep the program from ending: the run
        # would time out.
        code = case.run_update(server.url("/updates/ver.txt"), key, "version.ini", title,
                               display)
        server.stop()
        expect(case, {"code": code, "requests": server.requests, "log": log, "reader": reader,
                      "client": client, "description": description,
                      "install_dir": install_dir, "key": key,
                      "title": "「%s」升级程序" % display, "server": server})
    finally:
        server.stop()
        reset_uninstall_key(case, key)
        for process in (client, reader):
            if process:
                process.end()


def expect_installed(case, run):
    """The running client was asked to close, the installer ran from the work folder, the
    client was started again, and the program ended with 0."""
    key, log = run["key"], run["log"]
    case.check(run["code"] == 0, "exit code %r, expected 0" % run["code"])
    if run["client"].wait(WAIT_TIMEOUT_S) is None:
        case.failures.append("the running client was not asked to close")
    case.check(case.wait_for_log(log, "client-started"), "the client was not restarted")
    entries = case.read_log(log)
    kinds = [fields[0] for fields in entries]
    # The installer had ended before the client was started again.
    case.check(kinds == ["client-window", "client-close", "installer", "installer-end",
                         "client-started"], "fixture log %r" % entries)
    paths = [p for p, _ in run["requests"]]
    case.check(paths == ["/updates/ver.txt", "/files/setup.exe"], "requests %r" % paths)
    agents = [headers.get("User-Agent") for _, headers in run["requests"]]
    case.check(agents == ["update", "update"], "user agents %r" % agents)
    for fields in entries:
        if fields[0] == "installer":
            # Started with no arguments from the work folder, where the description lies too.
            case.check(len(fields) == 2, "installer arguments %r" % fields[2:])
            installed_from = case.unix_path(fields[1])
            case.check(installed_from.endswith("/" + key + "/setup.exe"),
                       "installer ran from %r" % fields[1])
            ini = os.path.join(os.path.dirname(installed_from), "Update.ini")
            with open(ini, "rb") as f:
                case.check(f.read() == run["description"],
                           "Update.ini differs from the description")
        if fields[0] == "client-started":
            case.check(len(fields) == 2, "client arguments %r" % fields[2:])
            case.check(
                os.path.samefile(case.unix_path(fields[1]),
                                 os.path.join(run["install_dir"], key + ".exe")),
                "restarted %r" % fields[1])


def expect_refused(case, run):
    """The failure message over the dialog and exit code 1 before the installer was fetched:
    nothing run, the client left alone."""
    case.expect_failure_box(run["reader"], run["title"])
    case.check(run["code"] == 1, "exit code %r, expected 1" % run["code"])
    paths = [p for p, _ in run["requests"]]
    case.check(paths == ["/updates/ver.txt"], "requests %r" % paths)
    expect_nothing_run(case, run)


def expect_nothing_run(case, run):
    """The running client was left alone and no installer was started."""
    # A close request would have been posted before the program ended: give the client a
    # moment to act on one.
    if run["client"].wait(2) is not None:
        case.failures.append("the running client went away")
    entries = case.read_log(run["log"])
    case.check([fields[0] for fields in entries] == ["client-window"],
               "fixture log %r" % entries)


def full_update(case):
    """Description, installer, the running client asked to close, installation, restart."""
    update_with_client(case, "1.0", "2.0", expect_installed)


def no_version_file(case):
    """No installed version file: nothing to compare, so the offered version is installed even
    though it reads older than anything."""
    update_with_client(case, None, "0.1", expect_installed)


def up_to_date(case):
    """An offered version not newer than the installed one ("1.2" against "1.10"): nothing is
    fetched beyond the description, nothing installed, the client not closed; exit code 0."""
    def expect(case, run):
        case.check(run["code"] == 0, "exit code %r, expected 0" % run["code"])
        paths = [p for p, _ in run["requests"]]
        case.check(paths == ["/updates/ver.txt"], "requests %r" % paths)
        expect_nothing_run(case, run)

    update_with_client(case, "1.10", "1.2", expect)


def digest_match(case):
    """An "InstallSha256" in upper case that the installer matches: installed as usual."""
    update_with_client(case, "1.0", "2.0", expect_installed,
                       digest=lambda data: hashlib.sha256(data).hexdigest().upper())


def digest_mismatch(case):
    """An "InstallSha256" the installer does not match: the failure message, exit code 1, the
    installer never started and the client not closed."""
    def expect(case, run):
        case.expect_failure_box(run["reader"], run["title"])
        case.check(run["code"] == 1, "exit code %r, expected 1" % run["code"])
        paths = [p for p, _ in run["requests"]]
        case.check(paths == ["/updates/ver.txt", "/files/setup.exe"], "requests %r" % paths)
        expect_nothing_run(case, run)

    update_with_client(case, "1.0", "2.0", expect,
                       digest=lambda data: hashlib.sha256(data + b"x").hexdigest(),
                       read_box=True)


def temp_folder(case):
    """The Unix path of the temporary folder that Windows programs of this run are given."""
    out = case.run_program("cmd", "/c", "echo", "%TEMP%")
    return case.unix_path(out.out.strip())


def traversal(case):
    """An installer URL whose last segment climbs out of the work folder: nothing written
    where it aims (looked at, never touched), nothing fetched, the failure message and exit
    code 1."""
    escaped = os.path.join(temp_folder(case), "..", "evil-e2e.exe")

    def describe(case, server, description):
        return description.replace(b"/files/setup.exe", b"/x/..\\..\\evil-e2e.exe")

    def expect(case, run):
        expect_refused(case, run)
        case.check(not os.path.exists(escaped), "%s was written" % escaped)

    case.check(not os.path.exists(escaped), "%s exists before the run" % escaped)
    update_with_client(case, "1.0", "2.0", expect, read_box=True, describe=describe)


def not_a_program(case):
    """An installer the shell cannot start: no window of the shell's own holds the update up;
    the client is started again and the program ends with 0."""
    def expect(case, run):
        case.check(run["code"] == 0, "exit code %r, expected 0" % run["code"])
        case.check(case.wait_for_log(run["log"], "client-started"), "the client was not restarted")
        kinds = [fields[0] for fields in case.read_log(run["log"])]
        case.check(kinds == ["client-window", "client-close", "client-started"],
                   "fixture log %r" % kinds)

    update_with_client(case, "1.0", "2.0", expect, installer=b"this is no program\r\n")


def quoted_uninstall(case):
    """A quoted uninstall command: the client is still found and started again."""
    update_with_client(case, "1.0", "2.0", expect_installed, quoted=True)


def quoted_up_to_date(case):
    """A quoted uninstall command: the installed version file is still read."""
    def expect(case, run):
        case.check(run["code"] == 0, "exit code %r, expected 0" % run["code"])
        expect_nothing_run(case, run)

    update_with_client(case, "2.0", "2.0", expect, quoted=True)


def display_version_up_to_date(case):
    """No installed version file: the uninstall entry's "DisplayVersion" stands for the
    installed version, and an older offer installs nothing."""
    def expect(case, run):
        case.check(run["code"] == 0, "exit code %r, expected 0" % run["code"])
        paths = [p for p, _ in run["requests"]]
        case.check(paths == ["/updates/ver.txt"], "requests %r" % paths)
        expect_nothing_run(case, run)

    update_with_client(case, None, "2.0", expect, display_version="2.1")


def sign(case, private_key, server, offered_version):
    """A description signed by sign-update.sh for the test installer, with its size."""
    installer = case.fixture("test_installer.exe")
    out = subprocess.run(
        ["bash", os.path.join(SCRIPTS, "sign-update.sh"), private_key, "MiravoltE2E",
         offered_version, server.url("/files/setup.exe"), installer],
        capture_output=True, timeout=WAIT_TIMEOUT_S)
    case.check(out.returncode == 0, "sign-update.sh failed: %r" % out.stderr)
    case.check(b"InstallSize=%d" % os.path.getsize(installer) in out.stdout,
               "sign-update.sh wrote no installer size: %r" % out.stdout)
    return out.stdout


def signed_update(case, change=None, private_key=None):
    """A description signed for this updater's key (or private_key) installs; change(text)
    alters the signed description before it is served."""
    def describe(case, server, description):
        signed = sign(case, private_key or case.publisher_key, server, "2.0")
        return change(signed) if change else signed

    expect = expect_refused if change or private_key else expect_installed
    update_with_client(case, "1.0", "2.0", expect, read_box=expect is expect_refused,
                       describe=describe)


def install_size(size):
    """Changes the description's "InstallSize" to size, or removes it when size is None."""
    def change(text):
        lines = [line for line in text.splitlines(True) if not line.startswith(b"InstallSize=")]
        if size is not None:
            lines.append(b"InstallSize=%d\r\n" % size)
        return b"".join(lines)
    return change


def signed_install_size(case, delta):
    """Signs the description again with its "InstallSize" delta bytes off the installer's."""
    def change(text):
        values = dict(line.split(b"=", 1) for line in text.splitlines() if b"=" in line)
        value = lambda name: values[name].decode()
        fields, signed_text = format_2(
            "MiravoltE2E", value(b"AppVersion"), value(b"InstallUrl"), value(b"InstallSha256"),
            int(value(b"InstallSize")) + delta, value(b"Expires"))
        return written_description(case, fields, signed_text)
    return change


def expect_installer_refused(case, run, installer_left):
    """The failure message after the installer was fetched: nothing run, the client left
    alone; what the download wrote of the installer is left in the work folder only when
    installer_left is set."""
    case.expect_failure_box(run["reader"], run["title"])
    case.check(run["code"] == 1, "exit code %r, expected 1" % run["code"])
    paths = [p for p, _ in run["requests"]]
    case.check(paths == ["/updates/ver.txt", "/files/setup.exe"], "requests %r" % paths)
    expect_nothing_run(case, run)
    # The download always creates its target, so whatever an earlier run left there is
    # replaced: a file there now is this run's.
    left = os.path.exists(os.path.join(temp_folder(case), run["key"], "setup.exe"))
    case.check(left == installer_left, "installer in the work folder: %r" % left)


def hostile_installer(case, serve, change=None, installer_left=False):
    """A signed description (altered by change) whose installer the server delivers as serve
    says: refused after the installer's download."""
    def describe(case, server, description):
        signed = sign(case, case.publisher_key, server, "2.0")
        return change(signed) if change else signed

    update_with_client(case, "1.0", "2.0",
                       lambda case, run: expect_installer_refused(case, run, installer_left),
                       read_box=True, describe=describe, serve=serve)


def endless_description(case):
    """A description without end: the download fails once more than 64 KiB has come, long
    before the server would have stopped, and nothing of it is kept."""
    def describe(case, server, description):
        return sign(case, case.publisher_key, server, "2.0") + b";" * 1000

    def expect(case, run):
        expect_refused(case, run)
        case.check("/updates/ver.txt" in run["server"].abandoned,
                   "the description was read to its end: %r bytes" % run["server"].sent)
        ini = os.path.join(temp_folder(case), run["key"], "Update.ini")
        case.check(not os.path.exists(ini), "%s was kept" % ini)

    update_with_client(case, "1.0", "2.0", expect, read_box=True, describe=describe,
                       serve={"endless": ("/updates/ver.txt",)})


def installer_longer(case):
    """The signed installer followed by bytes without end: the download stops as soon as more
    than "InstallSize" has come, and nothing of it is kept."""
    def expect(case, run):
        expect_installer_refused(case, run, installer_left=False)
        case.check("/files/setup.exe" in run["server"].abandoned,
                   "the installer was read to its end: %r bytes" % run["server"].sent)

    def describe(case, server, description):
        return sign(case, case.publisher_key, server, "2.0")

    update_with_client(case, "1.0", "2.0", expect, read_box=True, describe=describe,
                       serve={"endless": ("/files/setup.exe",)})


def out_of_stage(case):
    """While the refusal of an unsigned description is shown, another program posts "the
    installer has arrived": the procedure does not move on, so nothing is run and the client
    is not asked to close."""
    update_with_client(case, "1.0", "2.0", expect_refused, read_box=True, notify=3)


def signed_other_key(case):
    key = os.path.join(case.work_dir, "other.pem")
    made = subprocess.run(["bash", os.path.join(SCRIPTS, "update-key.sh"), key],
                          capture_output=True, timeout=WAIT_TIMEOUT_S)
    case.check(made.returncode == 0, "update-key.sh failed: %r" % made.stderr)
    signed_update(case, private_key=key)


def changed(old, new):
    return lambda text: text.replace(old, new, 1)


def without_signature(text):
    return b"".join(line for line in text.splitlines(True) if not line.startswith(b"Signature="))


def other_digest(text):
    head, _, rest = text.partition(b"InstallSha256=")
    return head + b"InstallSha256=" + (b"0" if rest[:1] != b"0" else b"1") + rest[1:]


def signature_hex(private_key, text):
    """The ECDSA P-256 signature of text (bytes) by private_key as a description carries it:
    r then s, 64 hexadecimal digits each."""
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", private_key], input=text,
                         capture_output=True, check=True, timeout=WAIT_TIMEOUT_S).stdout
    # SEQUENCE { INTEGER r, INTEGER s }, each short enough for one-byte lengths.
    integers, at = [], 2
    while at < len(der):
        length = der[at + 1]
        integers.append(int.from_bytes(der[at + 2:at + 2 + length], "big"))
        at += 2 + length
    return "".join("%064x" % value for value in integers)


def written_description(case, fields, signed_text):
    """A description of fields (name, value pairs, in order) whose signature covers
    signed_text."""
    lines = ["[Update]"] + ["%s=%s" % field for field in fields]
    lines.append("Signature=" + signature_hex(case.publisher_key, signed_text.encode()))
    return ("\r\n".join(lines) + "\r\n").encode()


def updater_work_folder(case):
    out = case.run_program("cmd", "/c", "echo", "%TEMP%")
    return os.path.join(case.unix_path(out.out.strip()), "MiravoltE2E")


def folder_state(folder):
    """name -> (size, modification time) of each entry; empty for a missing folder."""
    if not os.path.isdir(folder):
        return {}
    return {entry.name: (entry.stat().st_size, entry.stat().st_mtime_ns)
            for entry in os.scandir(folder)}


def expect_refused_in_work_folder(case, run):
    """Refused before the installer was fetched; nothing written but the description in the
    work folder (other cases' files there untouched), and the install directory as it was."""
    expect_refused(case, run)
    after = folder_state(updater_work_folder(case))
    after.pop("Update.ini", None)
    before = dict(case.work_folder_before)
    before.pop("Update.ini", None)
    case.check(after == before, "work folder changed from %r to %r" % (before, after))
    case.check(sorted(os.listdir(run["install_dir"])) == [run["key"] + ".exe", "version.ini"],
               "install directory holds %r" % sorted(os.listdir(run["install_dir"])))


def signed_description_case(case, describe_fields, expect):
    """describe_fields(server, sha256, size) gives the description's fields and the text its
    signature covers."""
    with open(case.fixture("test_installer.exe"), "rb") as f:
        installer = f.read()

    def describe(case, server, description):
        case.work_folder_before = folder_state(updater_work_folder(case))
        fields, text = describe_fields(server, hashlib.sha256(installer).hexdigest(),
                                       len(installer))
        return written_description(case, fields, text)

    update_with_client(case, "1.0", "2.0", expect, read_box=expect is not expect_installed,
                       describe=describe)


def format_2(product, version, url, sha256, size, expires):
    fields = [("AppVersion", version), ("InstallUrl", url), ("InstallSha256", sha256),
              ("InstallSize", str(size)), ("Expires", expires)]
    text = "miravolt-update-signature-2\n%s\n%s\n%s\n%s\n%s\n%s\n" % (
        product, version, url, sha256, size, expires)
    return fields, text


def signed_expired(case):
    """A genuine description past its expiry: refused like an unsigned one."""
    signed_description_case(case, lambda server, sha256, size: format_2(
        "MiravoltE2E", "2.0", server.url("/files/setup.exe"), sha256, size,
        "2020-01-01T00:00:00Z"), expect_refused_in_work_folder)


def signed_format_1(case):
    """The first format's text signed by the publisher's key, in a description that carries
    every value of the second (a size and an expiry still to come): not followed, since that
    text covers neither."""
    def describe_fields(server, sha256, size):
        url = server.url("/files/setup.exe")
        fields, _ = format_2("MiravoltE2E", "2.0", url, sha256, size, "2099-01-01T00:00:00Z")
        text = "miravolt-update-signature-1\nMiravoltE2E\n2.0\n%s\n%s\n" % (url, sha256)
        return fields, text

    signed_description_case(case, describe_fields, expect_refused_in_work_folder)


def signed_second_key(case):
    """Signed by the second built-in key (the successor while keys are rotated): installed."""
    key = os.path.join(os.path.dirname(case.publisher_key), "second.pem")

    def describe(case, server, description):
        return sign(case, key, server, "2.0")

    update_with_client(case, "1.0", "2.0", expect_installed, describe=describe)


# The signed description's own lifetime, format and keys.
SIGNED_TEXT_CASES = {
    "signed-expired": signed_expired,
    "signed-format-1": signed_format_1,
    "signed-second-key": signed_second_key,
}


CASES = {
    "four-arguments": four_arguments,
    "empty-arguments": empty_arguments,
    "failed-description": failed_description,
    "closed-by-hand": closed_by_hand,
    "full-update": full_update,
    "no-version-file": no_version_file,
    "up-to-date": up_to_date,
    "digest-match": digest_match,
    "digest-mismatch": digest_mismatch,
    "traversal": traversal,
    "not-a-program": not_a_program,
    "quoted-uninstall": quoted_uninstall,
    "quoted-up-to-date": quoted_up_to_date,
    "display-version-up-to-date": display_version_up_to_date,
    "signed": signed_update,
    "signed-other-version": lambda case: signed_update(
        case, changed(b"AppVersion=2.0", b"AppVersion=3.0")),
    "signed-other-url": lambda case: signed_update(
        case, changed(b"/files/setup.exe", b"/other/setup.exe")),
    "signed-other-digest": lambda case: signed_update(case, other_digest),
    "signed-other-key": signed_other_key,
    "signed-no-signature": lambda case: signed_update(case, without_signature),
    "signed-no-install-size": lambda case: signed_update(case, install_size(None)),
    "signed-endless-description": endless_description,
    "signed-installer-longer": installer_longer,
    # The whole genuine installer under a signed size one byte more or less: only the size
    # refuses it (the signature and the digest would pass).
    "signed-installer-size-larger": lambda case: hostile_installer(
        case, {}, signed_install_size(case, +1)),
    "signed-installer-size-smaller": lambda case: hostile_installer(
        case, {}, signed_install_size(case, -1)),
    "signed-slow-drip": lambda case: hostile_installer(
        case, {"dripping": ("/files/setup.exe",)}, installer_left=True),
    "signed-out-of-stage": out_of_stage,
}
CASES.update(SIGNED_TEXT_CASES)


def main():
    if len(sys.argv) not in (5, 6) or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    name, update_exe, fixture_dir, work_dir = sys.argv[1:5]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    case = Case(update_exe, fixture_dir, work_dir, sys.argv[5] if len(sys.argv) == 6 else None)
    CASES[name](case)
    for failure in case.failures:
        print("FAILED: " + failure)
    print("update %s: %s" % (name, "failed" if case.failures else "ok"))
    return 1 if case.failures else 0


if __name__ == "__main__":
    sys.exit(main())
