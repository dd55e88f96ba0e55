// An argument whose conversion throws: the script catches the error, and the run still ends
// normally, however many such errors were caught.
// class: page
// stdout: ^all checks passed$
var hostile = {
  valueOf: function () { throw new Error("from valueOf"); },
  toString: function () { throw new Error("from toString"); }
};
var calls = [
  function () { external.GetPair(hostile); },
  function () { external.InsertPair("k", hostile); },
  function () { external.RegWriteInt("HKEY_CURRENT_USER\\Software\\MiravoltScriptTests", "v", hostile); },
  function () { external.SetSize(hostile, 1); }
];
for (var i = 0; i < calls.length; i++) {
  check("call " + i + " fails", errorOf(calls[i]) !== "ok", true);
}
check("nothing stored", external.GetPair("k"), "");
done();
