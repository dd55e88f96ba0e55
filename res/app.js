// The start page's logic. In the client it runs the page: facts from the native side, the
// system proxy switch, live traffic counters and the tray icon. Run headless through
// miravolt-script (no document there) it prints the same facts. The headless run only reads:
// it never changes the machine's proxy setting.
// Written for the hosted browser control's script engine: no let/const, no arrow functions.
var UI = (function () {
  var native = window.external;

  // Connection flag bits of the system proxy setting.
  var PROXY_BITS = [
    [1, "direct"],
    [2, "proxy server"],
    [4, "automatic configuration URL"],
    [8, "automatic detection"]
  ];
  // Tray menu commands; they come back through onUserMessage.
  var TRAY_OPEN = 41001;
  var TRAY_DIRECT = 41002;
  var TRAY_EXIT = 41003;
  var TRAY_MENU = "Open Miravolt," + TRAY_OPEN + ",Direct access," + TRAY_DIRECT +
                  ",Exit," + TRAY_EXIT;

  var page = null;     // the document while the page runs in the client
  var poller = null;

  // The counters are unsigned 32-bit values that reach script as signed numbers.
  function unsigned(n) { return n < 0 ? n + 4294967296 : n; }

  function bytes(n) {
    var units = ["bytes", "KiB", "MiB", "GiB"];
    var value = unsigned(n);
    var unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value = value / 1024;
      unit++;
    }
    return (unit ? value.toFixed(1) : String(value)) + " " + units[unit];
  }

  function proxyText(flags) {
    var names = [];
    for (var i = 0; i < PROXY_BITS.length; i++) {
      if (flags & PROXY_BITS[i][0]) names.push(PROXY_BITS[i][1]);
    }
    return flags + " (" + (names.length ? names.join(", ") : "none") + ")";
  }

  function readCounters() {
    native.GetNetworkInfo();
    return { down: native.GetCurrDownloadTotal(), up: native.GetCurrUploadTotal() };
  }

  // What the page shows: a label and a function asking the native side.
  var facts = [
    ["Window title", function () { return native.GetCurrWindowText(); }],
    ["Program directory", function () { return native.GetAppCurrentPath(); }],
    ["Windows folder", function () { return native.GetWindowsPath(); }],
    ["Command line", function () { return native.GetCommandLine(); }],
    ["Pair store round trip", function () {
      native.InsertPair("greeting", "hello from the page");
      return native.GetPair("greeting");
    }],
    ["Version", function () { return native.GetVersion(); }],
    ["Source ID", function () { return native.GetSourceID(); }],
    ["Install date", function () { return native.GetInstallDate(); }],
    ["Client ID", function () { return native.GetClientID(); }],
    ["Proxy type", function () { return proxyText(native.GetProxyType()); }],
    ["Received", function () { return bytes(readCounters().down); }],
    // From the same refresh as the line before.
    ["Sent", function () { return bytes(native.GetCurrUploadTotal()); }]
  ];

  function errorText(e) {
    return "not available (error 0x" + (e.number >>> 0).toString(16).toUpperCase() + ")";
  }

  function answer(ask) {
    try {
      return String(ask());
    } catch (e) {
      return errorText(e);
    }
  }

  function escape(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  }

  function byId(id) { return page.getElementById(id); }

  function showProxy() {
    var flags = 0;
    try {
      flags = native.GetProxyType();
    } catch (e) {
      byId("proxy-state").innerHTML = escape(errorText(e));
      return;
    }
    byId("proxy-state").innerHTML = escape(proxyText(flags));
    byId("mode-pac").checked = (flags & 4) !== 0;
    byId("mode-direct").checked = (flags & 4) === 0;
  }

  function showCounters() {
    var c;
    try {
      c = readCounters();
    } catch (e) {
      return;
    }
    byId("down").innerHTML = bytes(c.down);
    byId("up").innerHTML = bytes(c.up);
  }

  function useDirect() {
    native.DisableProxy();
    showProxy();
  }

  function close() {
    if (poller !== null) clearInterval(poller);
    try {
      native.FreeTray();
    } catch (e) {
      // No tray icon in this client: nothing to remove.
    }
    native.CloseWindow(0);
  }

  return {
    // Native events: window commands (2 = close request, tray menu choices), 1000 at logoff or
    // shutdown.
    onUserMessage: function (w, l) {
      if (w === 2 || w === 1000 || w === TRAY_EXIT) {
        close();
      } else if (w === TRAY_OPEN) {
        native.Show(true);
      } else if (w === TRAY_DIRECT) {
        useDirect();
      }
    },
    start: function (doc) {
      page = doc;
      var html = "";
      for (var i = 0; i < facts.length; i++) {
        html += "<div><b>" + facts[i][0] + ":</b> " + escape(answer(facts[i][1])) + "</div>";
      }
      byId("facts").innerHTML = html;
      showProxy();
      showCounters();
      poller = setInterval(showCounters, 1000);
      try {
        native.ShowTray("Miravolt", TRAY_MENU);
      } catch (e) {
        // A client without tray services runs without the icon.
      }
    },
    // Starts moving the window, unless the press is on a control.
    drag: function (event) {
      var target = event.srcElement || event.target;
      var tag = target && target.tagName ? target.tagName.toUpperCase() : "";
      if (tag === "INPUT" || tag === "BUTTON" || tag === "LABEL") return;
      native.DrapAndDrop();
    },
    minimise: function () { native.MinWindow(); },
    // A framed pair of windows; the call returns when the frame's page closes it.
    openSplit: function () {
      native.CreateSplitWeb("split_frame.html", ".frame", "split_body.html", ".content",
                            "Miravolt split window");
    },
    close: close,
    useDirect: useDirect,
    useAutoConfig: function () {
      native.SetAutoConfigProxy(byId("pac-url").value);
      showProxy();
    },
    report: function (print) {
      for (var i = 0; i < facts.length; i++) print(facts[i][0] + ": " + answer(facts[i][1]));
    }
  };
})();

if (typeof document === "undefined") {
  UI.report(function (line) { print(line); });
}
