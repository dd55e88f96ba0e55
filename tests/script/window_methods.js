// The window methods as page script calls them, each checked on the window itself: the probe
// program (tests/fixtures/window_probe.exe) reports one property of its starter's page window
// as its exit code.
// class: page
var probePath = external.GetAppCurrentPath() + "\\tests\\fixtures\\window_probe.exe";
function probe(what) {
  return external.ShellExecuteAndWait("", probePath, what, 0 /* SW_HIDE */, 10000);
}
check("no result", typeof external.Move(10, 20), "undefined");
check("moved: left", probe("left"), 10);
check("moved: top", probe("top"), 20);
external.SetSize(300, 200);
check("resized: width", probe("width"), 300);
check("resized: height", probe("height"), 200);
check("resized in place", probe("left"), 10);
external.SetTransparent(0x1FF);
check("only the low 8 bits of the alpha count", probe("alpha"), 255);
external.SetTransparent(0x80);
check("alpha", probe("alpha"), 0x80);
// The rounded region reaches dx and dy beyond the element (empty without a document).
external.SetWindowRound(8, 10, 10);
var plainWidth = probe("region-width"), plainHeight = probe("region-height");
external.SetWindowRound(8, 40, 50);
check("region width", probe("region-width") - plainWidth, 30);
check("region height", probe("region-height") - plainHeight, 40);
// The shaping element is what is centred: without a document, an empty one at the window's
// top-left corner. The test screen is 1920 by 1080.
external.CenterOnScreen();
check("centred: left", probe("left"), 1920 / 2);
check("centred: top", probe("top"), 1080 / 2);
external.centeronparent();
external.Show(true);
check("shown", probe("visible"), 1);
external.Hide();
check("hidden", probe("visible"), 0);
external.Show(true);
external.MinWindow();
check("minimised", probe("iconic"), 1);
external.Show(true);
check("restored", probe("iconic"), 0);
check("modeless NewInstance returns 0", external.NewInstance(false, "other.html", "#x"), 0);
check("wrong count", errorOf(function () { external.Move(1); }), "error 8002000F");
check("string for I4", errorOf(function () { external.SetSize("wide", 1); }), "error 80020005");
// A modeless window: CloseWindow destroys it and returns the code; the script goes on.
check("CloseWindow result", external.CloseWindow(7), 7);
done();
