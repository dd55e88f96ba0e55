// The installed client's page during the main job's update, run headless through
// miravolt-script in the client's main window: under Wine no page renders, so this stands in
// for the start page's answer to the updater's close request (res/app.js closes the window on
// UI.onUserMessage(2, 0) the same way). Ends when closed, or after two minutes.
var UI = {
  closed: false,
  onUserMessage: function (w, l) {
    print("client: UI.onUserMessage(" + w + ", " + l + ")");
    if (w === 2 || w === 1000) {
      UI.closed = true;
      external.CloseWindow(0);
    }
  }
};

print("client: running, window \"" + external.GetCurrWindowText() + "\", version " +
      external.GetVersion() + ", source ID " + external.GetSourceID());
for (var i = 0; i < 1200 && !UI.closed; i++) pump(100);
print(UI.closed ? "client: closed, as its page decided" : "client: no close request came");
