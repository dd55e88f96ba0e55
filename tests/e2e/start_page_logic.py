#!/usr/bin/env python3
"""The sample start page's logic against its own markup, through miravolt-script.

usage: start_page_logic.py SCRIPT_HOST RES_DIR ASSERT_JS WORK_DIR
Checks that index.html has what the client needs (title, shaping element, document mode),
that every handler it names exists in app.js, and runs UI.start with a document made of the
elements index.html declares, against the real main window's methods.
"""
import os
import re
import sys

import wine_process

CHECKS = r"""
var handlers = %(handlers)s;
for (var i = 0; i < handlers.length; i++) {
  check("handler UI." + handlers[i], typeof UI[handlers[i]], "function");
}
UI.start(document);
check("facts shown", /Proxy type:.*Received:.*Sent:/.test(elements["facts"].innerHTML), true);
check("proxy state", elements["proxy-state"].innerHTML, "1 (direct)");
check("direct access chosen", elements["mode-direct"].checked, true);
check("counters shown",
      /^\d+(\.\d)? (bytes|KiB|MiB|GiB)$/.test(elements["down"].innerHTML), true);
check("polled every second", intervals.join(), "1000");
// A tray menu choice opens the window.
check("hidden before", external.IsWindowVisible(), false);
UI.onUserMessage(41001, 0);
check("open from the tray", external.IsWindowVisible(), true);
done();
"""

PRELUDE = r"""
var elements = {};
var intervals = [];
function setInterval(f, ms) { intervals.push(ms); return intervals.length; }
function clearInterval(id) {}
var document = {
  getElementById: function (id) {
    if (!elements[id]) throw new Error("no element with id " + id + " in index.html");
    return elements[id];
  }
};
var ids = %(ids)s;
for (var i = 0; i < ids.length; i++) {
  elements[ids[i]] = { innerHTML: "", checked: false, value: "" };
}
"""


def main():
    host, res, assert_js, work = sys.argv[1:5]
    with open(os.path.join(res, "index.html"), encoding="utf-8") as f:
        html = f.read()
    with open(os.path.join(res, "app.js"), encoding="utf-8") as f:
        app = f.read()
    with open(assert_js, encoding="utf-8") as f:
        lib = f.read()
    failures = []
    head = html[html.find("<head>") + len("<head>"):].lstrip()
    if not head.startswith('<meta http-equiv="X-UA-Compatible" content="IE=edge">'):
        failures.append("the document-mode meta element is not the first in <head>")
    if re.search(r"<title>(.*?)</title>", html).group(1) != "Miravolt":
        failures.append("the title is not Miravolt: a second start finds the window by it")
    if not re.search(r'class="container"', html):
        failures.append("no .container element to shape the window")
    if re.search(r"=>|\b(let|const|class)\s", app):
        failures.append("app.js uses syntax the hosted control's script engine does not know")
    ids = re.findall(r'\bid="([^"]+)"', html)
    handlers = sorted(set(re.findall(r"\bUI\.(\w+)\(", html)))
    script = (lib + PRELUDE % {"ids": repr(ids)} + app +
              CHECKS % {"handlers": repr(handlers)})
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "start_page_logic.js")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    run = wine_process.run(host, path)
    sys.stdout.write(run.out)
    sys.stdout.write(run.err)
    if run.returncode != 0:
        failures.append("the page logic run: %s" % run.describe())
    elif "all checks passed" not in run.out.splitlines():
        failures.append("the page logic run ended before its checks were done")
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
