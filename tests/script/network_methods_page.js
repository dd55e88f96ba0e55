// A scripted page that is not the main window has none of the network methods.
// class: page
var names = ["GetProxyType", "DisableProxy", "SetAutoConfigProxy", "GetNetworkInfo",
             "GetCurrDownloadTotal", "GetCurrUploadTotal"];
for (var i = 0; i < names.length; i++) {
  check(names[i], errorOf(function () { external[names[i]](); }), "error 800A01B6");
}
check("services still there", typeof external.GetCommandLine(), "string");
done();
