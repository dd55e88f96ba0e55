#!/usr/bin/env python3
"""The Linux side of miravolt-preview: real pages in headless chromium for the page windows of
miravolt-preview.exe running under Wine.

The bridge starts chromium (DevTools protocol over its debugging pipe, so no debugging port is
opened), listens on 127.0.0.1 on two ports chosen per run and starts the program:

- the control port takes exactly one connection, from the program, whose first line must carry
  the run's secret. Over it the program opens, navigates, sizes and closes pages, reads their
  elements and titles and runs script in them; the bridge reports completed documents and
  relays the pages' calls of window.external.
- the call port serves the pages' synchronous requests for window.external. A request is
  answered only when it carries the run's secret and the token of a page the bridge opened,
  and comes from that page's own origin; anything else gets 403.

Lines on the control connection are UTF-8 fields separated by tabs, each field with "%", tab,
CR and LF written as %XX. A value crossing the connection is one field: its kind letter and its
text (s string, i 32-bit integer, d double, b 0/1, n null, u undefined).

MIRAVOLT_CHROMIUM names another chromium program. Run as a program it opens a page, waits until its window is shown and saves a picture of the
page windows (see --help).
"""
import argparse
import base64
import http.server
import itertools
import json
import os
import re
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars", "--mute-audio", "--remote-debugging-pipe",
]
CDP_TIMEOUT_S = 30
# A page call may run a modal window of the program (a split window opened from a page), so it
# is bounded only by the program's life.
CALL_TIMEOUT_S = 3600


class BridgeError(Exception):
    pass


# ---- the control connection's fields -----------------------------------------------------

def escape_field(text):
    return (text.replace("%", "%25").replace("\t", "%09").replace("\r", "%0D")
            .replace("\n", "%0A"))


def unescape_field(text):
    return urllib.parse.unquote(text, errors="replace")


def encode_line(fields):
    return ("\t".join(escape_field(str(f)) for f in fields) + "\n").encode("utf-8")


def decode_line(raw):
    return [unescape_field(f) for f in raw.decode("utf-8", errors="replace").split("\t")]


def encode_value(value):
    """A value of a page's call as one field."""
    kind = value.get("k") if isinstance(value, dict) else "u"
    text = value.get("v", "") if isinstance(value, dict) else ""
    if kind == "s":
        return "s" + str(text)
    if kind == "i" and isinstance(text, int) and -2**31 <= text < 2**31:
        return "i%d" % text
    if kind in ("i", "d") and isinstance(text, (int, float)):
        return "d" + repr(float(text))
    if kind == "b":
        return "b1" if text else "b0"
    if kind == "n":
        return "n"
    return "u"


def decode_value(field):
    """A field of the program's answer as the JSON value a page's call returns."""
    kind, text = field[:1], field[1:]
    if kind == "s":
        return text
    if kind == "i":
        return int(text)
    if kind == "d":
        return float(text)
    if kind == "b":
        return text == "1"
    if kind == "n":
        return None
    return {"undefined": True}


# ---- page URLs -----------------------------------------------------------------------------

def windows_path_to_unix(path, prefix):
    """A Windows path of the Wine prefix as a Linux path; None when it has no drive."""
    path = path.replace("\\", "/")
    if len(path) < 2 or path[1] != ":":
        return None
    drive = path[0].lower()
    rest = path[2:]
    if drive == "z":
        return "/" + rest.lstrip("/")
    if not prefix:
        return None
    root = os.path.realpath(os.path.join(prefix, "dosdevices", drive + ":"))
    return os.path.join(root, rest.lstrip("/"))


def page_url_for_chromium(url, prefix):
    """The URL chromium loads for a URL the program navigates to: local pages (file URLs with
    a drive, with forward or back slashes, and bare drive paths) become file URLs of the Linux
    file; others pass unchanged."""
    local = url
    scheme = re.match(r"(?i)file:[/\\]*", local)
    if scheme:
        local = urllib.parse.unquote(local[scheme.end():])
    unix = windows_path_to_unix(local, prefix)
    if unix is None:
        return url
    return "file://" + urllib.parse.quote(os.path.normpath(unix))


def origin_of(url):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme in ("http", "https") and parts.hostname:
        default = {"http": 80, "https": 443}[parts.scheme]
        port = parts.port or default
        host = parts.hostname if port == default else "%s:%d" % (parts.hostname, port)
        return "%s://%s" % (parts.scheme, host)
    return "null"  # file pages and everything else have an opaque origin


# ---- chromium over its debugging pipe ------------------------------------------------------

class Chromium:
    """One headless chromium; protocol messages as NUL-ended JSON on fds 3 (in) and 4 (out)."""

    def __init__(self, executable="chromium"):
        self.profile = tempfile.mkdtemp(prefix="miravolt-preview-")
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()

        def plumb():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        try:
            self.process = subprocess.Popen(
                [executable] + CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=plumb, pass_fds=(3, 4))  # kept after plumb placed the pipes there
        except OSError as e:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise BridgeError("chromium cannot start: %s" % e)
        finally:
            os.close(to_child_r)
            os.close(from_child_w)
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._pending = {}
        self._handlers = []
        self._closed = False
        threading.Thread(target=self._read, daemon=True).start()
        try:
            self.send("Browser.getVersion", timeout=20)
        except BridgeError:
            self.close()
            raise BridgeError("chromium cannot start")

    def on_event(self, handler):
        """handler(method, params, session_id) runs on the reader thread."""
        self._handlers.append(handler)

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_child, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                try:
                    message = json.loads(raw)
                except ValueError:
                    continue
                if "id" in message:
                    with self._lock:
                        waiter = self._pending.pop(message["id"], None)
                    if waiter:
                        waiter[1].append(message)
                        waiter[0].set()
                else:
                    for handler in list(self._handlers):
                        handler(message.get("method"), message.get("params", {}),
                                message.get("sessionId"))
        self._closed = True
        with self._lock:
            waiters, self._pending = list(self._pending.values()), {}
        for event, _ in waiters:
            event.set()

    def send(self, method, params=None, session=None, timeout=CDP_TIMEOUT_S):
        if self._closed:
            raise BridgeError("chromium has gone")
        message_id = next(self._ids)
        message = {"id": message_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        done, answer = threading.Event(), []
        with self._lock:
            self._pending[message_id] = (done, answer)
        try:
            os.write(self._to_child, json.dumps(message).encode("utf-8") + b"\0")
        except OSError:
            raise BridgeError("chromium has gone")
        if not done.wait(timeout) or not answer:
            with self._lock:
                self._pending.pop(message_id, None)
            raise BridgeError("%s: no answer" % method)
        if "error" in answer[0]:
            raise BridgeError("%s: %s" % (method, answer[0]["error"].get("message")))
        return answer[0].get("result", {})

    def close(self):
        try:
            self.process.terminate()
            self.process.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        for fd in (self._to_child, self._from_child):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)


# What every page the bridge opens runs before its own script: window.external becomes a
# stand-in whose every member is a method that calls the window's script interface through a
# synchronous request. The page's error objects carry the interface's HRESULT in `number`.
EXTERNAL_SHIM = r"""
(function () {
  var address = %(address)s, secret = %(secret)s, token = %(token)s;
  function pack(value) {
    switch (typeof value) {
      case "string": return {k: "s", v: value};
      case "boolean": return {k: "b", v: value};
      case "undefined": return {k: "u"};
      case "number":
        return {k: (value === (value | 0) && !(value === 0 && 1 / value < 0)) ? "i" : "d",
                v: isFinite(value) ? value : 0};
    }
    return value === null ? {k: "n"} : {k: "s", v: String(value)};
  }
  function call(name, args) {
    var request = new XMLHttpRequest();
    request.open("POST", address, false);
    request.send(JSON.stringify({secret: secret, token: token, name: name,
                                 args: Array.prototype.map.call(args, pack)}));
    var answer = JSON.parse(request.responseText);
    if (answer.error !== undefined) {
      var error = new Error(answer.description);
      error.number = answer.error | 0;
      error.description = answer.description;
      throw error;
    }
    return (answer.value && answer.value.undefined === true) ? undefined : answer.value;
  }
  var external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== "string" || name === "then" || name === "toJSON") return undefined;
      return function () { return call(name, arguments); };
    }
  });
  Object.defineProperty(window, "external", {value: external, configurable: false,
                                             writable: false});
})();
"""

ELEMENTS_SCRIPT = r"""
Array.prototype.map.call(document.getElementsByTagName("*"), function (e) {
  var r = e.getBoundingClientRect();
  var cls = typeof e.className === "string" ? e.className : (e.getAttribute("class") || "");
  return [e.id || "", cls, e.tagName.toUpperCase(), Math.round(r.left), Math.round(r.top),
          Math.round(r.right), Math.round(r.bottom)];
})
"""


class Page:
    def __init__(self, number, token):
        self.number = number
        self.token = token
        self.target = None
        self.context = None
        self.session = None
        self.native_url = ""
        self.origin = None
        self.calls = 0  # the page's calls of the program not answered yet


class Bridge:
    """Chromium, the two listeners and the connection to the program."""

    def __init__(self, chromium=None, log=None):
        chromium = chromium or os.environ.get("MIRAVOLT_CHROMIUM", "chromium")
        self.log = log or (lambda text: None)
        self.secret = secrets.token_hex(16)
        self.prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        self.chromium = Chromium(chromium)
        self.chromium.on_event(self._on_cdp_event)
        self._pages = {}
        self._pages_lock = threading.Lock()
        self._page_numbers = itertools.count(1)
        self._call_ids = itertools.count(1)
        self._calls = {}
        self._calls_lock = threading.Lock()
        self._write_lock = threading.Lock()
        self.connection = None
        self.connected = threading.Event()
        self.disconnected = threading.Event()
        self.refused = 0  # requests of the call port turned away

        self._control = socket.create_server(("127.0.0.1", 0))
        self.control_port = self._control.getsockname()[1]
        threading.Thread(target=self._accept_control, daemon=True).start()

        bridge = self

        class CallHandler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                bridge._serve_call(self)

            def do_GET(self):
                bridge._refuse(self)

            do_PUT = do_DELETE = do_OPTIONS = do_GET

            def log_message(self, *args):
                pass

        self._http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CallHandler)
        self._http.daemon_threads = True
        self.call_port = self._http.server_address[1]
        threading.Thread(target=self._http.serve_forever, daemon=True).start()

    # ---- the program's connection --------------------------------------------------------

    def _accept_control(self):
        while not self.connection:
            try:
                client, _ = self._control.accept()
            except OSError:
                return
            client.settimeout(10)
            try:
                first = client.makefile("rb").readline(4096)
            except OSError:
                first = b""
            fields = decode_line(first.rstrip(b"\r\n"))
            if len(fields) == 2 and fields[0] == "hello" and secrets.compare_digest(
                    fields[1].encode(), self.secret.encode()):
                client.settimeout(None)
                self.connection = client
                self._control.close()  # no second program
                self.connected.set()
                threading.Thread(target=self._read_control, daemon=True).start()
            else:
                self.refused += 1
                client.close()

    def _send(self, fields):
        data = encode_line(fields)
        with self._write_lock:
            if self.connection:
                try:
                    self.connection.sendall(data)
                except OSError:
                    pass

    def _read_control(self):
        reader = self.connection.makefile("rb")
        while True:
            try:
                raw = reader.readline()
            except OSError:
                raw = b""
            if not raw:
                break
            fields = decode_line(raw.rstrip(b"\r\n"))
            if fields[0] == "c" and len(fields) >= 3:
                self._finish_call(fields)
            elif len(fields) >= 2:
                # Requests may wait for a page that calls back: each runs on its own thread.
                threading.Thread(target=self._serve_request, args=(fields,), daemon=True).start()
        self.disconnected.set()
        with self._calls_lock:
            calls, self._calls = list(self._calls.values()), {}
        for done, _ in calls:
            done.set()

    def _serve_request(self, fields):
        request_id, op, args = fields[0], fields[1], fields[2:]
        try:
            result = getattr(self, "op_" + op)(*args)
            self._send(["r", request_id, "ok"] + list(result or []))
        except (BridgeError, AttributeError, TypeError, ValueError, KeyError) as e:
            self.log("bridge: %s failed: %s" % (op, e))
            self._send(["r", request_id, "err", str(e)])

    def ask(self, kind, *fields, timeout=CALL_TIMEOUT_S):
        """Sends one question to the program; returns its answer's fields after the status.
        Raises BridgeError on a failure answer or without an answer."""
        call_id = str(next(self._call_ids))
        done, answer = threading.Event(), []
        with self._calls_lock:
            self._calls[call_id] = (done, answer)
        self._send(["x", call_id, kind] + list(fields))
        if not done.wait(timeout) or not answer:
            with self._calls_lock:
                self._calls.pop(call_id, None)
            raise BridgeError("the program did not answer %s" % kind)
        if answer[0][0] != "ok":
            raise BridgeError("\t".join(answer[0][1:]))
        return answer[0][1:]

    def _finish_call(self, fields):
        with self._calls_lock:
            waiter = self._calls.pop(fields[1], None)
        if waiter:
            waiter[1].append(fields[2:])
            waiter[0].set()

    # ---- the pages' calls ------------------------------------------------------------------

    def _refuse(self, handler):
        self.refused += 1
        handler.send_response(403)
        handler.send_header("Content-Length", "0")
        handler.end_headers()

    def _serve_call(self, handler):
        try:
            length = int(handler.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if handler.path != "/call" or not 0 < length <= 4 * 1024 * 1024:
            return self._refuse(handler)
        try:
            request = json.loads(handler.rfile.read(length).decode("utf-8"))
            secret, token = str(request["secret"]), str(request["token"])
            name, args = str(request["name"]), list(request["args"])
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            return self._refuse(handler)
        with self._pages_lock:
            page = next((p for p in self._pages.values()
                         if secrets.compare_digest(p.token.encode(), token.encode())), None)
        if (not secrets.compare_digest(secret.encode(), self.secret.encode()) or page is None
                or page.origin is None or handler.headers.get("Origin") != page.origin):
            return self._refuse(handler)
        try:
            with self._pages_lock:
                page.calls += 1
            try:
                answer = self.ask("call", str(page.number), name,
                                  *[encode_value(a) for a in args])
            finally:
                with self._pages_lock:
                    page.calls -= 1
            body = {"value": decode_value(answer[0] if answer else "u")}
        except BridgeError as e:
            parts = str(e).split("\t")
            try:
                number = int(parts[0]) & 0xFFFFFFFF
            except ValueError:
                number = 0x80004005
            body = {"error": number, "description": parts[1] if len(parts) > 1 else ""}
        data = json.dumps(body).encode("utf-8")
        handler.send_response(200)
        handler.send_header("Content-Type", "application/json; charset=utf-8")
        handler.send_header("Access-Control-Allow-Origin", page.origin)
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data)

    # ---- chromium's events ----------------------------------------------------------------

    def _on_cdp_event(self, method, params, session):
        if method != "Page.loadEventFired" or not session:
            return
        with self._pages_lock:
            page = next((p for p in self._pages.values() if p.session == session), None)
        if page and page.native_url:
            self._send(["complete", str(page.number), page.native_url])

    def page(self, number):
        with self._pages_lock:
            page = self._pages.get(int(number))
        if page is None:
            raise BridgeError("no page %s" % number)
        return page

    def evaluate(self, number, expression):
        """The value of expression in the page (JSON values only). Raises BridgeError when it
        throws."""
        page = self.page(number)
        result = self.chromium.send("Runtime.evaluate",
                                    {"expression": expression, "returnByValue": True},
                                    page.session)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise BridgeError(details.get("exception", {}).get("description")
                              or details.get("text", "script error"))
        return result.get("result", {}).get("value")

    # ---- the program's requests -----------------------------------------------------------

    def op_open(self):
        page = Page(next(self._page_numbers), secrets.token_hex(16))
        # A browser context of its own: a page blocked in a call of the program (a modal
        # window) must not hold up the pages that window opens.
        page.context = self.chromium.send("Target.createBrowserContext")["browserContextId"]
        page.target = self.chromium.send(
            "Target.createTarget",
            {"url": "about:blank", "browserContextId": page.context})["targetId"]
        page.session = self.chromium.send("Target.attachToTarget",
                                          {"targetId": page.target, "flatten": True})["sessionId"]
        shim = EXTERNAL_SHIM % {
            "address": json.dumps("http://127.0.0.1:%d/call" % self.call_port),
            "secret": json.dumps(self.secret), "token": json.dumps(page.token)}
        self.chromium.send("Page.enable", session=page.session)
        self.chromium.send("Page.addScriptToEvaluateOnNewDocument", {"source": shim},
                           page.session)
        self.chromium.send("Emulation.setDefaultBackgroundColorOverride",
                           {"color": {"r": 0, "g": 0, "b": 0, "a": 0}}, page.session)
        with self._pages_lock:
            self._pages[page.number] = page
        return [str(page.number)]

    def op_close(self, number):
        page = self.page(number)
        with self._pages_lock:
            self._pages.pop(page.number, None)
        try:
            self.chromium.send("Target.disposeBrowserContext", {"browserContextId": page.context})
        except BridgeError:
            pass

    def op_navigate(self, number, url):
        page = self.page(number)
        target = page_url_for_chromium(url, self.prefix)
        page.native_url = url
        page.origin = origin_of(target)
        # The answer comes once the navigation has started; completion is reported later.
        threading.Thread(target=self._navigate, args=(page, target), daemon=True).start()

    def _navigate(self, page, target):
        try:
            self.chromium.send("Page.navigate", {"url": target}, page.session)
        except BridgeError as e:
            self.log("bridge: navigation to %s failed: %s" % (target, e))

    def op_resize(self, number, width, height):
        page = self.page(number)
        self.chromium.send("Emulation.setDeviceMetricsOverride",
                           {"width": max(1, int(width)), "height": max(1, int(height)),
                            "deviceScaleFactor": 1, "mobile": False}, page.session)

    def op_title(self, number):
        return [str(self.evaluate(number, "document.title") or "")]

    def op_elements(self, number):
        fields = []
        for element in self.evaluate(number, ELEMENTS_SCRIPT) or []:
            fields.extend(str(v) for v in element)
        return fields

    def op_rect(self, number, index):
        value = self.evaluate(number, "(function (e) { if (!e) return [0, 0, 0, 0];"
                              " var r = e.getBoundingClientRect();"
                              " return [r.left, r.top, r.right, r.bottom].map(Math.round);"
                              " })(document.getElementsByTagName('*')[%d])" % int(index))
        return [str(v) for v in value]

    def op_place(self, number, index):
        self.evaluate(number, "(function (e) { if (!e) return;"
                      " e.style.position = 'absolute'; e.style.left = '0px';"
                      " e.style.top = '0px'; })(document.getElementsByTagName('*')[%d])"
                      % int(index))

    def op_exec(self, number, text):
        page = self.page(number)
        with self._pages_lock:
            page_waits = page.calls > 0
        if page_waits:
            # The page itself waits in a call whose native side runs this script: the page
            # cannot run it before that call returns, so it runs right after, and the program
            # goes on without its outcome.
            threading.Thread(target=self._exec_later, args=(page, text), daemon=True).start()
            return
        result = self.chromium.send("Runtime.evaluate", {"expression": text}, page.session,
                                    timeout=CALL_TIMEOUT_S)
        if "exceptionDetails" in result:
            raise BridgeError("script error")

    def _exec_later(self, page, text):
        try:
            self.chromium.send("Runtime.evaluate", {"expression": text}, page.session,
                               timeout=CALL_TIMEOUT_S)
        except BridgeError as e:
            self.log("bridge: script run after a call failed: %s" % e)

    # ---- what the tests and the picture command ask the program ---------------------------

    def windows(self):
        """The program's page windows: dicts of hwnd, page, title, rect (screen l, t, r, b),
        visible, alpha, owner, region (the window region's box in window coordinates, all zero
        without a region) and url."""
        fields = self.ask("windows", timeout=30)
        found = []
        for i in range(0, len(fields) - len(fields) % 14, 14):
            f = fields[i:i + 14]
            found.append({"hwnd": int(f[0]), "page": int(f[1]), "title": f[2],
                          "rect": tuple(int(v) for v in f[3:7]), "visible": f[7] == "1",
                          "alpha": int(f[8]), "owner": int(f[9]),
                          "region": tuple(int(v) for v in f[10:14])})
        with self._pages_lock:
            for w in found:
                page = self._pages.get(w["page"])
                w["url"] = page.native_url if page else ""
        return found

    def tray_menu(self):
        """The items of the tray icon's menu as (text, command id) pairs."""
        fields = self.ask("tray", timeout=30)
        return [(fields[i], int(fields[i + 1])) for i in range(0, len(fields) - 1, 2)]

    def screenshot(self, windows, path):
        """Saves one PNG of the given page windows as they lie on the screen: each page clipped
        to its window's region, placed at the window's position, transparent elsewhere."""
        if not windows:
            raise BridgeError("no window to take")
        windows = [visible_part(w) for w in windows]
        left = min(w["rect"][0] for w in windows)
        top = min(w["rect"][1] for w in windows)
        right = max(w["rect"][2] for w in windows)
        bottom = max(w["rect"][3] for w in windows)
        parts = []
        # Owned windows lie over their owners: the split body over its frame.
        handles = set(w["hwnd"] for w in windows)
        for w in sorted(windows, key=lambda w: w["owner"] in handles):
            l, t, r, b = w["rect"]
            shot = self.chromium.send(
                "Page.captureScreenshot",
                {"format": "png", "clip": {"x": l - w["window_left"], "y": t - w["window_top"],
                                           "width": r - l, "height": b - t, "scale": 1}},
                self.page(w["page"]).session)["data"]
            parts.append('<img style="position:absolute;left:%dpx;top:%dpx" '
                         'src="data:image/png;base64,%s">' % (l - left, t - top, shot))
        html = ('<html><body style="margin:0;background:transparent">%s</body></html>'
                % "".join(parts))
        context = self.chromium.send("Target.createBrowserContext")["browserContextId"]
        try:
            target = self.chromium.send("Target.createTarget",
                                        {"url": "about:blank", "browserContextId": context})
            session = self.chromium.send("Target.attachToTarget",
                                         {"targetId": target["targetId"], "flatten": True})
            session = session["sessionId"]
            self.chromium.send("Emulation.setDefaultBackgroundColorOverride",
                               {"color": {"r": 0, "g": 0, "b": 0, "a": 0}}, session)
            self.chromium.send("Emulation.setDeviceMetricsOverride",
                               {"width": right - left, "height": bottom - top,
                                "deviceScaleFactor": 1, "mobile": False}, session)
            frame = self.chromium.send("Page.getFrameTree", session=session)
            frame_id = frame["frameTree"]["frame"]["id"]
            self.chromium.send("Page.setDocumentContent", {"frameId": frame_id, "html": html},
                               session)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                done = self.chromium.send(
                    "Runtime.evaluate",
                    {"expression": "Array.prototype.every.call(document.images,"
                                   " function (i) { return i.complete; })",
                     "returnByValue": True}, session)
                if done.get("result", {}).get("value"):
                    break
                time.sleep(0.05)
            data = self.chromium.send(
                "Page.captureScreenshot",
                {"format": "png", "clip": {"x": 0, "y": 0, "width": right - left,
                                           "height": bottom - top, "scale": 1}},
                session)["data"]
        finally:
            self.chromium.send("Target.disposeBrowserContext", {"browserContextId": context})
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close(self):
        try:
            self._http.shutdown()
            self._http.server_close()
        except OSError:
            pass
        try:
            self._control.close()
        except OSError:
            pass
        if self.connection:
            try:
                self.connection.close()
            except OSError:
                pass
        self.chromium.close()


class Session:
    """The bridge and the program under Wine for one run: with Session(...) as s: ..."""

    def __init__(self, program, page=None, wine="wine", log=None, bridge=None):
        self.bridge = bridge or Bridge(log=log)
        args = [wine, program] + ([page] if page else [])
        env = dict(os.environ)
        env["MIRAVOLT_PREVIEW_BRIDGE"] = "%d %s" % (self.bridge.control_port, self.bridge.secret)
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, env=env)
        if not wait_until(lambda: self.bridge.connected.is_set() or
                          self.process.poll() is not None, 120):
            self.close()
            raise BridgeError("the program did not connect")
        if not self.bridge.connected.is_set():
            self.close()
            raise BridgeError("the program ended before it connected")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def shown_windows(self, url_part=""):
        return [w for w in self.bridge.windows()
                if w["visible"] and w["alpha"] == 255 and url_part in w["url"]]

    def close(self):
        if self.process.poll() is None:
            try:
                self.bridge.ask("quit", timeout=10)
            except BridgeError:
                pass
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.bridge.close()


def visible_part(window):
    """The window with rect narrowed to the part that shows, in screen coordinates: its
    region's box when it has a region, else the whole window. The window's own corner is kept
    as window_left and window_top."""
    l, t, r, b = window["rect"]
    rl, rt, rr, rb = window["region"]
    shown = dict(window, window_left=l, window_top=t)
    if rr > rl and rb > rt:
        shown["rect"] = (l + max(rl, 0), t + max(rt, 0), l + min(rr, r - l), t + min(rb, b - t))
    return shown


def wait_until(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return bool(condition())


def main():
    parser = argparse.ArgumentParser(
        description="Opens a page in miravolt-preview.exe under Wine with its pages in headless "
                    "chromium and saves a picture of its windows.")
    parser.add_argument("program", help="path of miravolt-preview.exe")
    parser.add_argument("--wine", default="wine", help="the wine command (default: wine)")
    parser.add_argument("--page", default=None, help="page to open (default: res/index.html)")
    parser.add_argument("--screenshot", required=True, help="PNG file to write")
    parser.add_argument("--split", action="store_true",
                        help="open the split window from the start page and take it instead")
    options = parser.parse_args()
    try:
        with Session(options.program, options.page, options.wine, log=print) as session:
            if not wait_until(lambda: session.shown_windows(), 60, 0.25):
                raise BridgeError("no page window was shown")
            windows = session.shown_windows()
            if options.split:
                start = windows[0]
                session.bridge.evaluate(start["page"], "setTimeout(UI.openSplit, 0), 0")
                if not wait_until(lambda: len(session.shown_windows("split_")) == 2, 60, 0.25):
                    raise BridgeError("the split window was not shown")
                time.sleep(0.5)  # the frame's title and size scripts settle
                windows = session.shown_windows("split_")
            session.bridge.screenshot(windows, options.screenshot)
            print("saved %s" % options.screenshot)
    except BridgeError as e:
        print("preview: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
