#!/usr/bin/env python3
"""The page tier: the sample pages in headless chromium, hosted by miravolt-preview.exe under
Wine with the client's real native services. One scenario per run, one chromium per scenario:

  page_test.py --program miravolt-preview.exe --reader msgbox_reader.exe SCENARIO

Scenarios: start, split, missing-element, refusal, rules (the bridge's own URL and line rules,
without chromium). Exit code 0 when every check held, 1 on the first failed check, 77 when
chromium cannot start here (the test is skipped).
"""
import argparse
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "preview", "bridge"))
import preview_bridge as pb  # noqa: E402

SKIP = 77
STARTED = time.monotonic()
WAIT_S = 60


class CheckFailed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise CheckFailed(what)
    print("ok (%.1f s): %s" % (time.monotonic() - STARTED, what))


def equal(actual, expected, what):
    check(actual == expected, "%s: expected %r, got %r" % (what, expected, actual))


def wait_for(condition, what, seconds=WAIT_S):
    if not pb.wait_until(condition, seconds, 0.2):
        raise CheckFailed("timed out: %s" % what)


def shown(session, url_part):
    found = session.shown_windows(url_part)
    return found[0] if len(found) == 1 else None


def size(rect):
    return (rect[2] - rect[0], rect[3] - rect[1])


def element_rect(bridge, page, selector):
    return tuple(bridge.evaluate(
        page, "(function (r) { return [r.left, r.top, r.right, r.bottom].map(Math.round); })"
              "(document.querySelector(%s).getBoundingClientRect())" % json.dumps(selector)))


def text_of(bridge, page, selector):
    return bridge.evaluate(page, "document.querySelector(%s).textContent" % json.dumps(selector))


def click(bridge, page, selector, later=False):
    """Clicks an element of the page as the user would. later: from a timer, for controls whose
    handler runs a modal window (it returns only when that window closes) or closes the page's
    own window (the page is gone before the click returns)."""
    action = "document.querySelector(%s).click()" % json.dumps(selector)
    if later:
        action = "setTimeout(function () { %s; }, 0)" % action
    bridge.evaluate(page, action + ", 0")


# ---- scenarios -----------------------------------------------------------------------------

INTERNET_SETTINGS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"
WM_PAGE_MESSAGE = 0x0400 + 101  # the page windows' user message: UI.onUserMessage(w, l)
TRAY_DIRECT = 41002  # the start page's tray command "Direct access"
PROXY_VALUES = [("ProxyEnable", "REG_DWORD", "1"), ("ProxyServer", "REG_SZ", "127.0.0.1:9")]


def read_reg(wine, name):
    """The value's type and data in the prefix's user settings, or None when it is not there."""
    out = subprocess.run([wine, "reg", "query", INTERNET_SETTINGS, "/v", name],
                         capture_output=True, text=True, errors="replace").stdout
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == name:
            return parts[1], parts[2] if len(parts) > 2 else ""
    return None


def write_reg(wine, name, value):
    if value is None:
        args = ["reg", "delete", INTERNET_SETTINGS, "/v", name, "/f"]
    else:
        data = str(int(value[1], 0)) if value[0] == "REG_DWORD" else value[1]
        args = ["reg", "add", INTERNET_SETTINGS, "/v", name, "/t", value[0], "/d", data, "/f"]
    subprocess.run([wine] + args, capture_output=True, check=False)


def scenario_start(options):
    # The prefix's proxy setting is put back afterwards, whatever the page left.
    saved = {name: read_reg(options.wine, name) for name, _, _ in PROXY_VALUES}
    for name, kind, data in PROXY_VALUES:
        write_reg(options.wine, name, (kind, data))
    try:
        run_start_page(options)
    finally:
        for name, value in saved.items():
            write_reg(options.wine, name, value)


def run_start_page(options):
    with pb.Session(options.program, wine=options.wine) as session:
        bridge = session.bridge
        wait_for(lambda: shown(session, "index.html"), "the start page's window is shown")
        window = shown(session, "index.html")
        page = window["page"]

        container = element_rect(bridge, page, ".container")
        equal(size(window["rect"]), size(container), "window size is the .container's size")
        equal(window["region"], container, "window region is the .container's box")
        equal(window["title"], bridge.evaluate(page, "document.title"),
              "window title is the document's")
        equal(window["title"], "Miravolt", "start page title")

        # The page's script interface answers as under the platform control: names in any
        # letter case, numbers and booleans as such, errors with their HRESULT in number.
        interface_cases = [
            ("typeof window.external.GetProxyType()", "number"),
            ("typeof window.external.getnetworkinfo()", "boolean"),
            ("window.external.GETPAIR('greeting')", "hello from the page"),
            ("(function () { try { window.external.NoSuchMethod(); }"
             " catch (e) { return (e.number >>> 0).toString(16); } })()", "800a01b6"),
            ("(function () { try { window.external.Move('left', 1); }"
             " catch (e) { return (e.number >>> 0).toString(16); } return 'no error'; })()",
             "80020005"),
        ]
        for expression, expected in interface_cases:
            equal(bridge.evaluate(page, expression), expected, expression)

        equal(bridge.tray_menu(),
              [("Open Miravolt", 41001), ("Direct access", 41002), ("Exit", 41003)],
              "tray menu the page installed")

        # The proxy state the page shows, switched through its own control: the run began
        # with a proxy server set (Wine keeps no automatic configuration URL, so the page's
        # other choice cannot show here).
        state = text_of(bridge, page, "#proxy-state")
        check("proxy server" in state, "proxy state shows the proxy server: %r" % state)
        click(bridge, page, "#mode-direct")
        equal(text_of(bridge, page, "#proxy-state"), "1 (direct)",
              "proxy state after choosing direct access")
        check(bridge.evaluate(page, "document.getElementById('mode-direct').checked"),
              "the direct access choice is marked")

        # The tray menu's "Direct access" command, sent by the page to its own window: the
        # native side runs UI.onUserMessage in the page while the page still waits in its call.
        write_reg(options.wine, "ProxyEnable", ("REG_DWORD", "1"))
        bridge.evaluate(page, "document.getElementById('proxy-state').textContent = 'stale', 0")
        bridge.evaluate(page, "window.external.SendMessage("
                              "window.external.FindWindowByName('Miravolt'), %d, %d, 0), 0"
                        % (WM_PAGE_MESSAGE, TRAY_DIRECT))
        wait_for(lambda: text_of(bridge, page, "#proxy-state") == "1 (direct)",
                 "the page shows direct access after the tray command")
        equal(read_reg(options.wine, "ProxyEnable"), ("REG_DWORD", "0x0"),
              "the tray command turned the proxy off")

        # The counters the page polls every second: each poll writes what the native counters
        # say now over what the page showed. (They count the machine's outside interface,
        # whose traffic a test cannot make; loopback is not counted.)
        shown_counter = re.compile(r"^\d+(\.\d)? (bytes|KiB|MiB|GiB)$")
        first = (text_of(bridge, page, "#down"), text_of(bridge, page, "#up"))
        check(all(shown_counter.match(t) for t in first), "counters shown: %r" % (first,))
        for poll in range(2):
            bridge.evaluate(page, "document.getElementById('down').textContent ="
                                  " document.getElementById('up').textContent = 'stale', 0")
            wait_for(lambda: all(shown_counter.match(text_of(bridge, page, s))
                                 for s in ("#down", "#up")),
                     "poll %d writes the counters again" % (poll + 1))
            print("ok: poll %d showed %r" % (poll + 1, (text_of(bridge, page, "#down"),
                                                         text_of(bridge, page, "#up"))))

        # The page's own close control ends the window and with it the program.
        click(bridge, page, "button[title=Close]", later=True)
        wait_for(lambda: session.process.poll() is not None, "the program ends")
        equal(session.process.returncode, 0, "exit code after the page closed its window")


def scenario_split(options):
    with pb.Session(options.program, wine=options.wine) as session:
        bridge = session.bridge
        wait_for(lambda: shown(session, "index.html"), "the start page's window is shown")
        start = shown(session, "index.html")
        click(bridge, start["page"], "button[onclick='UI.openSplit()']", later=True)
        wait_for(lambda: shown(session, "split_frame") and shown(session, "split_body"),
                 "the split frame and body are shown")
        frame, body = shown(session, "split_frame"), shown(session, "split_body")

        equal(body["owner"], frame["hwnd"], "the frame owns the body")
        equal(frame["owner"], start["hwnd"], "the start page's window owns the frame")
        equal(frame["title"], "Miravolt split window", "frame window title")
        wait_for(lambda: text_of(bridge, frame["page"], ".title") == "Miravolt split window",
                 "the frame's bar shows the title")

        content = element_rect(bridge, body["page"], ".content")
        equal(body["region"], content, "body window region is its .content")
        # The frame fits the body: one pixel of border each side, the 29-pixel bar on top.
        frame_size = size(frame["rect"])
        equal(frame_size, (size(content)[0] + 2, size(content)[1] + 31), "frame size")
        equal(size(element_rect(bridge, frame["page"], ".container")),
              (frame_size[0] - 2, frame_size[1] - 2), "the frame page's .container size")
        # Centred on the 1920x1080 screen of the test run.
        equal((frame["rect"][0], frame["rect"][1]),
              ((1920 - frame_size[0]) // 2, (1080 - frame_size[1]) // 2), "frame position")
        body_shown_at = (body["rect"][0] + body["region"][0], body["rect"][1] + body["region"][1])
        equal(body_shown_at, (frame["rect"][0] + 1, frame["rect"][1] + 30),
              "the body's content lies inside the frame, under its bar")

        # The frame's close control closes the pair; the start page stays.
        click(bridge, frame["page"], ".close", later=True)
        wait_for(lambda: not session.shown_windows("split_"), "the split windows go")
        check(shown(session, "index.html") is not None, "the start page's window stays")


def scenario_missing_element(options):
    # A drive path would count as a name relative to the program's folder: a file URL.
    page = "file:///" + subprocess.run(["winepath", "-w", options.page], capture_output=True,
                                       text=True, check=True).stdout.strip()
    # The main window sets its document up twice: one box each time.
    reader = subprocess.Popen([options.wine, options.reader, "2", "60000", "miravolt-preview"],
                              stdout=subprocess.PIPE, text=True, encoding="utf-8")
    try:
        with pb.Session(options.program, page=page, wine=options.wine) as session:
            try:
                out, _ = reader.communicate(timeout=90)
            except subprocess.TimeoutExpired:
                raise CheckFailed("no message box appeared")
            equal([line for line in out.splitlines() if line.startswith("text: ")],
                  ["text: 找不到指定元素"] * 2, "message box texts")
            wait_for(lambda: shown(session, "no_container"), "the window is shown all the same")
            window = shown(session, "no_container")
            equal(size(window["rect"]), (400, 300), "window size without the element")
            equal(window["region"], (0, 0, 400, 300), "window region without the element")
            equal(window["title"], "No container", "window title")
    finally:
        if reader.poll() is None:
            reader.kill()
            reader.wait()


def post(port, body, origin="null", method="POST", path="/call"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    headers = {"Content-Type": "text/plain"}
    if origin is not None:
        headers["Origin"] = origin
    connection.request(method, path, body=json.dumps(body) if body is not None else None,
                       headers=headers)
    response = connection.getresponse()
    data = response.read()
    connection.close()
    return response.status, data


def scenario_refusal(options):
    bridge = pb.Bridge()
    # Before the program: a connection to the control port without the secret is closed.
    try:
        with socket.create_connection(("127.0.0.1", bridge.control_port), timeout=10) as s:
            s.sendall(pb.encode_line(["hello", "0" * 32]))
            got = s.recv(1)
    except OSError:
        got = b""
    equal(got, b"", "a connection with a wrong secret gets nothing")
    check(pb.wait_until(lambda: bridge.refused == 1, 10), "and is counted as refused")
    check(not bridge.connected.is_set(), "and is not taken for the program")
    with pb.Session(options.program, wine=options.wine, bridge=bridge) as session:
        bridge = session.bridge
        wait_for(lambda: shown(session, "index.html"), "the start page's window is shown")
        page = shown(session, "index.html")["page"]
        token = bridge.page(page).token
        good = {"secret": bridge.secret, "token": token, "name": "GetVersion", "args": []}

        equal(bridge._http.server_address[0], "127.0.0.1", "the call port's address")
        # The request as the page sends it is served: the refusals below are not vacuous.
        status, data = post(bridge.call_port, good)
        equal(status, 200, "a call carrying the secret and the page's token, from its origin")
        check("value" in json.loads(data), "the call has a value")

        refused_cases = [
            ("wrong secret", dict(good, secret="0" * 32), "null", "POST", "/call"),
            ("no secret", {k: v for k, v in good.items() if k != "secret"}, "null", "POST",
             "/call"),
            ("token of no page", dict(good, token="f" * 32), "null", "POST", "/call"),
            ("another origin", good, "http://127.0.0.1:8080", "POST", "/call"),
            ("no origin", good, None, "POST", "/call"),
            ("another path", good, "null", "POST", "/other"),
            ("GET", None, "null", "GET", "/call"),
        ]
        for name, body, origin, method, path in refused_cases:
            status, _ = post(bridge.call_port, body, origin, method, path)
            equal(status, 403, "refused: %s" % name)

        # A page of another site opened in the same chromium gets no answer either: it has
        # neither the secret nor a token, and its origin is not a page of the program's.
        before = bridge.refused
        context = bridge.chromium.send("Target.createBrowserContext")["browserContextId"]
        target = bridge.chromium.send("Target.createTarget",
                                      {"url": "about:blank", "browserContextId": context})
        stranger = bridge.chromium.send("Target.attachToTarget",
                                        {"targetId": target["targetId"], "flatten": True})
        answer = bridge.chromium.send("Runtime.evaluate", {
            "expression": "(function () { var r = new XMLHttpRequest();"
                          " r.open('POST', 'http://127.0.0.1:%d/call', false);"
                          " try { r.send(JSON.stringify({secret: 'guess', token: 'guess',"
                          " name: 'GetVersion', args: []})); } catch (e) { return -1; }"
                          " return r.status; })()" % bridge.call_port,
            "returnByValue": True}, stranger["sessionId"])
        bridge.chromium.send("Target.disposeBrowserContext", {"browserContextId": context})
        check(answer["result"]["value"] in (0, 403, -1),
              "a stranger page's call is not served: %r" % answer["result"]["value"])
        check(bridge.refused > before, "the bridge counted the stranger's request as refused")

        # The control port took the program's connection and takes no other.
        try:
            with socket.create_connection(("127.0.0.1", bridge.control_port), timeout=5) as s:
                s.sendall(pb.encode_line(["hello", bridge.secret]))
                got = s.recv(1)
            check(got == b"", "a second program is turned away")
        except OSError:
            print("ok: a second program cannot connect")
        # The page still works after all that.
        equal(bridge.evaluate(page, "typeof window.external.GetVersion()"), "string",
              "the page's own calls still work")


def scenario_rules(options):
    prefix = "/tmp/prefix"
    url_cases = [
        ("file:///Z:\\work\\res/index.html", "file:///work/res/index.html"),
        ("file:\\\\\\Z:\\work\\res\\split_frame.html", "file:///work/res/split_frame.html"),
        ("Z:\\a b\\page.html", "file:///a%20b/page.html"),
        ("file:///Z:/x/%41.html", "file:///x/A.html"),
        ("http://example.test/x.html", "http://example.test/x.html"),
        ("about:blank", "about:blank"),
        ("file:///Z:\\work\\..\\etc\\page.html", "file:///etc/page.html"),
    ]
    for url, expected in url_cases:
        equal(pb.page_url_for_chromium(url, prefix), expected, "chromium URL of %r" % url)
    origin_cases = [
        ("file:///work/res/index.html", "null"),
        ("http://example.test/x.html", "http://example.test"),
        ("http://127.0.0.1:8080/x", "http://127.0.0.1:8080"),
        ("https://example.test:443/", "https://example.test"),
    ]
    for url, expected in origin_cases:
        equal(pb.origin_of(url), expected, "origin of %r" % url)
    for fields in (["a", "tab\there", "line\nbreak", "100%", "中文\r"], [""]):
        equal(pb.decode_line(pb.encode_line(fields).rstrip(b"\n")), fields,
              "line round trip of %r" % fields)
    value_cases = [
        ({"k": "s", "v": "x\ty"}, "sx\ty", "x\ty"),
        ({"k": "i", "v": -7}, "i-7", -7),
        ({"k": "i", "v": 2**31}, "d2147483648.0", 2147483648.0),
        ({"k": "d", "v": 0.5}, "d0.5", 0.5),
        ({"k": "b", "v": True}, "b1", True),
        ({"k": "n"}, "n", None),
        ({"k": "u"}, "u", {"undefined": True}),
        ("not a value", "u", {"undefined": True}),
    ]
    for value, field, back in value_cases:
        equal(pb.encode_value(value), field, "field of %r" % (value,))
        equal(pb.decode_value(field), back, "value of %r" % field)


SCENARIOS = {"start": scenario_start, "split": scenario_split,
             "missing-element": scenario_missing_element, "refusal": scenario_refusal,
             "rules": scenario_rules}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", help="miravolt-preview.exe")
    parser.add_argument("--reader", help="msgbox_reader.exe")
    parser.add_argument("--page", help="the page of the missing-element scenario (Linux path)")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    try:
        SCENARIOS[options.scenario](options)
    except pb.BridgeError as e:
        if "chromium cannot start" in str(e):
            print("SKIP: chromium cannot start here (install it: scripts/setup.sh)")
            return SKIP
        print("FAILED (%.1f s): %s" % (time.monotonic() - STARTED, e))
        return 1
    except CheckFailed as e:
        print("FAILED: %s" % e)
        return 1
    print("passed: %s" % options.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
