// The calling window as the script services see it: the window whose page made the call, as the
// framework's HTML dialog, and nothing of the page host's window classes that carry the service
// tables one floor up. Services take it first and may use its window handle.
#pragma once

namespace fx {

class HtmlDialog;
using CallingWindow = HtmlDialog;

}  // namespace fx
