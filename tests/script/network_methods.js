// The main window's network methods as its page calls them, in the throwaway prefix.
// class: main
check("download before any refresh", external.GetCurrDownloadTotal(), 0);
check("upload before any refresh", external.GetCurrUploadTotal(), 0);
check("refresh result", typeof external.GetNetworkInfo(), "boolean");
var down = external.GetCurrDownloadTotal();
check("download twice without a refresh", external.getcurrdownloadtotal(), down);
var up = external.GetCurrUploadTotal();
check("upload twice without a refresh", external.GETCURRUPLOADTOTAL(), up);
check("proxy flags are a number", typeof external.GetProxyType(), "number");
check("direct access", external.DisableProxy(), undefined);
check("flags after direct access", external.getproxytype(), 1);
check("argument count", errorOf(function () { external.DisableProxy(1); }), "error 8002000E");
check("missing URL", errorOf(function () { external.SetAutoConfigProxy(); }), "error 8002000F");
done();
