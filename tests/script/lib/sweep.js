// The hostile-argument sweep: every method of the script interface, one argument at a time,
// with values a careless or hostile page might pass, while the other arguments keep a harmless
// value. A call passes when it gives a result of the method's kind or a script error; the run
// passes when the process lives to the end. Wrong argument counts are tried on every method.
//
// Parameter kinds and what each position is given:
//   s  any string            the hostile strings
//   p  path that is read     the hostile strings and paths inside the method's own folder
//   w  path that is changed  only paths inside the method's own folder
//   x  program to start      only names inside the method's own folder, which never exist
//   u  URL                   the hostile strings and URLs of a closed loopback port
//   k  registry key written  keys below HKCU\Software\MiravoltSweep
//   i  I4, b BOOL, h window handle (0 when another position is swept)
// Result kinds: s string, i number, b boolean, n nothing.

var KB = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
function repeat(text, times) {
  var out = "";
  for (var bit = text; times > 0; times >>= 1, bit += bit) {
    if (times & 1) out += bit;
  }
  return out;
}
var MIB = repeat(KB, 16384);  // 1 MiB of characters
var LONG_NAME = repeat("a", 300);

var HOSTILE_STRINGS = [null, undefined, "", MIB, "a\u0000b", "\uD800", "x\uDC00y",
                       "%s%n%x%d%p%ls", "CON", "NUL", "COM1", "\\\\?\\C:\\x", LONG_NAME, "*",
                       "?*.*", "..\\..\\x", 12345, true];
var HOSTILE_INTS = [0, -1, 1, 0x7FFFFFFF, -0x80000000, 2147483648, -1e300, NaN, Infinity, 2.5,
                    "12", "abc", null, undefined, true];
var HOSTILE_BOOLS = [true, false, 0, 1, -1, "x", "", null, undefined, 2.5];
// 0xFFFF is HWND_BROADCAST: only posted (WM_NULL), never sent, so no other window can block us.
var HOSTILE_WINDOWS = [0, -1, 1, 0x7FFFFFFF, -0x80000000, 0x10000];
var CLOSED_PORT = "http://127.0.0.1:1/";

// Paths inside folder; the ".." one leaves it for a sibling named after it, still inside the
// sweep's own folder and never a name another method creates.
function pathsIn(folder) {
  return [folder + "\\x", folder + "\\CON", folder + "\\NUL", folder + "\\COM1",
          "\\\\?\\" + folder + "\\x", folder + "\\" + LONG_NAME, folder + "\\*",
          folder + "\\?*.*", folder + "\\a\u0000b", folder + "\\%s%n", folder + "\\\uD800",
          folder + "\\..\\" + folder.replace(/^.*\\/, "") + ".up", folder + "\\" + MIB,
          folder + "\\dir\\", folder + "\\a/b"];
}

function urlsWith(strings) {
  var urls = [CLOSED_PORT + LONG_NAME + LONG_NAME, "ftp://127.0.0.1:1/x", "http://[::1]:1/",
              "http://127.0.0.1:99999/", "http://127.0.0.1:-1/", "http://u:p@127.0.0.1:1/",
              "https://127.0.0.1:1/", "http://127.0.0.1:1"];
  for (var i = 0; i < strings.length; i++) {
    if (typeof strings[i] === "string") urls.push(CLOSED_PORT + strings[i]);
  }
  return strings.concat(urls);
}

// name, class level (0 base, 1 page, 2 main), parameter kinds, result kind, options:
//   countsOnly  the method is never run, only its argument counts are tried (why: in the text)
//   values      per position, the values that position gets instead of its kind's
//   base        per position, the harmless value instead of the kind's
//   before, after  run around every call of the method
//   last        swept after every other method
var CATALOGUE = [
  ["MinWindow", 0, "", "n"],
  ["MaxWindow", 0, "", "n"],
  ["CloseWindow", 0, "i", "i", {last: true}],  // the first call ends the window
  ["Show", 0, "b", "n"],
  ["Hide", 0, "", "n"],
  ["CenterOnParent", 0, "", "n"],
  ["CenterOnScreen", 0, "", "n"],
  ["Move", 0, "ii", "n"],
  ["SetSize", 0, "ii", "n"],
  ["SetWindowRound", 0, "iii", "n"],
  ["SetTransparent", 0, "i", "n"],
  // A modal window would wait for its page to close it, and a script page never does. Each
  // call opens a window, and under Xvfb closing a shown window takes Wine two seconds: a few
  // values only.
  ["NewInstance", 0, "bss", "i", {values: {0: [false, null], 1: [null, MIB, "a\u0000b", "\uD800"],
                                           2: [MIB, "%s%n%x%d%p%ls"]}}],
  // On a visible window without a pressed mouse button the move loop under Wine never ends.
  ["DrapAndDrop", 0, "", "n", {before: function () { external.Hide(); }}],

  ["GetVersion", 1, "", "s"],
  ["GetInstallDate", 1, "", "s"],
  ["GetSourceID", 1, "", "s"],
  ["GetClientID", 1, "", "s"],
  // Reports go to the product's real endpoints; the report tests use a loopback server.
  ["StartReportZh", 1, "ss", "n", {countsOnly: true}],
  ["StartReport", 1, "ss", "n", {countsOnly: true}],
  ["InitReport", 1, "ssssb", "n"],
  ["ReportWait", 1, "", "n"],
  ["GetCommandLine", 1, "", "s"],
  ["ShellExecute", 1, "xs", "i"],
  ["GetPair", 1, "s", "s"],
  ["InsertPair", 1, "ss", "n"],
  ["GetCommonAppDataPath", 1, "", "s"],
  ["GetCommonDesktopPath", 1, "", "s"],
  ["GetCommonDocumentsPath", 1, "", "s"],
  ["GetCommonStartMenuPath", 1, "", "s"],
  ["GetCommonStartupPath", 1, "", "s"],
  ["GetCommonProgramFilesPath", 1, "", "s"],
  ["GetUserAppDataPath", 1, "", "s"],
  ["GetUserLocalAppDataPath", 1, "", "s"],
  ["GetUserDesktopPath", 1, "", "s"],
  ["GetUserDocumentsPath", 1, "", "s"],
  ["GetUserStartMenuPath", 1, "", "s"],
  ["GetUserStartupPath", 1, "", "s"],
  ["GetUserProgramFilesPath", 1, "", "s"],
  ["GetSystemPath", 1, "", "s"],
  ["GetWindowsPath", 1, "", "s"],
  ["GetAppCurrentPath", 1, "", "s"],
  ["RegReadString", 1, "ss", "s"],
  ["RegReadInt", 1, "ss", "i"],
  ["RegWriteString", 1, "kss", "b"],
  ["RegWriteInt", 1, "ksi", "b"],
  // Opening a configuration file creates it when it is missing.
  ["ReadConfig", 1, "wss", "s"],
  ["WriteConfig", 1, "wsss", "b"],
  ["ReadFileContent", 1, "p", "s"],
  ["WriteFileContent", 1, "ws", "b"],
  ["DeleteFile", 1, "w", "b"],
  ["MoveFile", 1, "ww", "b"],
  ["FileExist", 1, "p", "b"],
  ["CreateDirectory", 1, "w", "b"],
  ["DeleteDirectory", 1, "w", "b"],
  ["DirectoryExist", 1, "p", "b"],
  ["FileExists", 1, "p", "b"],
  ["CreateShortcut", 1, "swssss", "b"],
  ["GetCurrWindowText", 1, "", "s"],
  ["FindWindowByName", 1, "s", "i"],
  ["IsWindowVisible", 1, "", "b"],
  // Messages go to no window (0) while the message and its values are swept.
  ["SendMessage", 1, "hiii", "i"],
  ["PostMessage", 1, "hiii", "i", {values: {0: HOSTILE_WINDOWS.concat([0xFFFF])}}],
  ["ShowTray", 1, "ss", "n"],
  ["ShowTip", 1, "ssi", "n"],
  ["FreeTray", 1, "", "n"],
  ["SetProcessWorkingSetSize", 1, "", "n"],
  ["DownLoadFile", 1, "uw", "b"],
  ["UploadFile", 1, "upsss", "b"],
  ["GetStringFromUrl", 1, "us", "s"],
  // Every failed post shows the application message box, which waits for a user; the transfer
  // tests answer it from a watcher.
  ["PostDataToUrl", 1, "usis", "s", {countsOnly: true}],
  // A modal frame window that stays until its page calls CloseWindow.
  ["CreateSplitWeb", 1, "sssss", "i", {countsOnly: true}],
  ["ShellExecuteAndWait", 1, "sxsii", "i", {base: {4: 1000}}],

  ["GetProxyType", 2, "", "i"],
  ["DisableProxy", 2, "", "n"],
  // The prefix's connection goes back to direct access after each call.
  ["SetAutoConfigProxy", 2, "u", "n", {after: function () { external.DisableProxy(); }}],
  ["GetNetworkInfo", 2, "", "b"],
  ["GetCurrDownloadTotal", 2, "", "i"],
  ["GetCurrUploadTotal", 2, "", "i"]
];

var RESULT_TYPES = {s: "string", i: "number", b: "boolean", n: "undefined"};
var CLASS_LEVELS = {base: 0, page: 1, main: 2};

function argumentList(count, fill) {
  var list = [];
  for (var i = 0; i < count; i++) list.push(fill);
  return list;
}

// Calls external[name] with the arguments; JScript has no spread, so by count.
function invoke(name, a) {
  var x = external;
  switch (a.length) {
    case 0: return x[name]();
    case 1: return x[name](a[0]);
    case 2: return x[name](a[0], a[1]);
    case 3: return x[name](a[0], a[1], a[2]);
    case 4: return x[name](a[0], a[1], a[2], a[3]);
    case 5: return x[name](a[0], a[1], a[2], a[3], a[4]);
    case 6: return x[name](a[0], a[1], a[2], a[3], a[4], a[5]);
    default: return x[name](a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
  }
}

function describe(value) {
  if (typeof value !== "string") return String(value);
  var shown = value.length > 40 ? value.substr(0, 40) + "...(" + value.length + ")" : value;
  return '"' + shown.replace(/[^\x20-\x7E]/g, function (c) {
    return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
  }) + '"';
}

function Sweep(cls, root) {
  this.level = CLASS_LEVELS[cls];
  this.root = root;
  this.calls = 0;
  this.errors = 0;
  this.methods = 0;
  this.missing = [];
}

Sweep.prototype.folderOf = function (name) {
  // Destructive calls must stay inside the runner's throwaway folder.
  if (!/\\work\\[^\\]+\.folder$/.test(this.root)) throw new Error("no throwaway folder");
  return this.root + "\\" + name;
};

Sweep.prototype.harmless = function (kind, folder) {
  switch (kind) {
    case "s": return "sweep";
    case "p": return folder + "\\missing";
    case "w": return folder + "\\target";
    case "x": return folder + "\\missing.zzz";
    case "u": return CLOSED_PORT;
    case "k": return "HKEY_CURRENT_USER\\Software\\MiravoltSweep";
    default: return 0;  // i, h
  }
};

Sweep.prototype.valuesOf = function (kind, folder) {
  switch (kind) {
    case "s": return HOSTILE_STRINGS;
    case "p": return HOSTILE_STRINGS.concat(pathsIn(folder));
    case "w":
    case "x": return pathsIn(folder);
    case "u": return urlsWith(HOSTILE_STRINGS);
    case "k":
      var keys = [null];
      for (var i = 0; i < HOSTILE_STRINGS.length; i++) {
        keys.push("HKEY_CURRENT_USER\\Software\\MiravoltSweep\\" + HOSTILE_STRINGS[i]);
      }
      return keys;
    case "b": return HOSTILE_BOOLS;
    case "h": return HOSTILE_WINDOWS;
    default: return HOSTILE_INTS;
  }
};

// One call: a result of the right kind or a script error.
Sweep.prototype.call = function (entry, args, what) {
  var options = entry[4] || {};
  this.calls++;
  if (options.before) options.before();
  var got;
  try {
    got = invoke(entry[0], args);
  } catch (e) {
    this.errors++;
    if (options.after) options.after();
    return;
  }
  if (options.after) options.after();
  check(entry[0] + " " + what + " result kind", typeof got, RESULT_TYPES[entry[3]]);
};

Sweep.prototype.expectError = function (name, args, code) {
  this.calls++;
  this.errors++;
  check(name + " with " + args.length + " arguments", errorOf(function () { invoke(name, args); }),
        code);
};

Sweep.prototype.method = function (entry) {
  var name = entry[0], kinds = entry[2], options = entry[4] || {};
  this.methods++;
  if (entry[1] > this.level) {
    // Not in this class's tables.
    this.expectError(name, argumentList(kinds.length, 0), "error 800A01B6");
    return;
  }
  var folder = this.folderOf(name);
  var tooMany = argumentList(kinds.length + 1, 0);
  if (errorOf(function () { invoke(name, tooMany); }) === "error 800A01B6") {
    // Listed but not built yet: the catalogue tests name what each class must have.
    this.missing.push(name);
    return;
  }
  this.expectError(name, tooMany, "error 8002000E");
  if (kinds.length > 0) this.expectError(name, argumentList(kinds.length - 1, 0), "error 8002000F");
  if (options.countsOnly) return;
  var base = [];
  for (var i = 0; i < kinds.length; i++) {
    base.push(options.base && i in options.base ? options.base[i]
                                                : this.harmless(kinds.charAt(i), folder));
  }
  if (kinds.length === 0) this.call(entry, base, "()");
  for (var at = 0; at < kinds.length; at++) {
    var values = options.values && at in options.values ? options.values[at]
                                                        : this.valuesOf(kinds.charAt(at), folder);
    for (var v = 0; v < values.length; v++) {
      var args = base.slice(0);
      args[at] = values[v];
      this.call(entry, args, "argument " + (at + 1) + " = " + describe(values[v]));
    }
  }
};

// Sweeps every method of the catalogue against the window of class cls; destructive calls
// only name paths inside root.
function sweep(cls, root) {
  var s = new Sweep(cls, root);
  var last = [], slow = [];
  for (var i = 0; i < CATALOGUE.length; i++) {
    if (CATALOGUE[i][4] && CATALOGUE[i][4].last) {
      last.push(CATALOGUE[i]);
    } else {
      var started = new Date().getTime();
      s.method(CATALOGUE[i]);
      var took = new Date().getTime() - started;
      if (took > 3000) slow.push(CATALOGUE[i][0] + " " + took + " ms");
    }
  }
  for (var j = 0; j < last.length; j++) s.method(last[j]);
  for (var k = 0; k < slow.length; k++) print("slow: " + slow[k]);
  if (s.level >= 1) {
    try { external.FreeTray(); } catch (e) {}
  }
  print("sweep " + cls + ": " + s.methods + " methods, " + s.calls + " calls, " + s.errors +
        " script errors");
  if (s.missing.length) print("not in this build: " + s.missing.join(", "));
}
