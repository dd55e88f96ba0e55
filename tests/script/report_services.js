// The identity and report services as page script sees them: values, letter case, argument
// counts and conversions, and the report requests as a loopback server receives them, with the
// scheme switch of InitReport seen in the URLs the requests were made from.
// class: page
// http-server
// stdout: ^all checks passed$
// http-request: ^GET /r/http://x/report\?a=open&v=3&s=ch&p=plain&c=[0-9A-F]{0,12} HTTP/1\.0$
// http-request: ^GET /r/https://y/report\?a=%e4%b8%ad%e6%96%87&v=4\.2&s=77&p=12&c=[0-9A-F]{0,12} HTTP/1\.0$

check("default version", external.GetVersion(), "1.0");
check("default source", external.getsourceid(), "0");
check("install date", /^\d{4}-\d{2}-\d{2}$/.test(external.GetInstallDate()), true);
check("not the fallback date", external.GetInstallDate() !== "1990-04-12", true);
check("client ID", /^([0-9A-F]{12})?$/.test(external.GETCLIENTID()), true);

// Switched to plain http: the "https://" inside the path becomes "http://" as well. The port is
// not 443, so the request goes out in the clear whatever the scheme says.
check("InitReport", external.InitReport(3, "ch", "UA-1", SERVER.replace("http:", "https:") +
                                        "/r/https://x/report", false),
      undefined);
check("version as text", external.GetVersion(), "3");
check("source as given", external.GetSourceID(), "ch");
check("one too few", errorOf(function () { external.InitReport("a", "b", "c", "d"); }),
      "error 8002000F");
check("one too many", errorOf(function () { external.ReportWait(1); }), "error 8002000E");

check("StartReport", external.StartReport("open", "plain"), undefined);
check("StartReport unescaped", external.StartReport("open", "a b&c"), undefined);
check("ReportWait", external.ReportWait(), undefined);

// Switched to https: every "http://" of the URL becomes "https://".
external.InitReport("4.2", "77", "UA-2", SERVER + "/r/http://y/report", true);
check("StartReportZh", external.startreportzh("\u4e2d\u6587", 12), undefined);
external.ReportWait();
done();
