// The production browser: the WebBrowser control hosted in place over the parent window's
// client area, with its MSHTML documents. The browser owns the control and the COM objects
// that answer it; Destroy() (or the destructor) releases them. UI thread only, on a thread
// where OLE is initialised.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/browser.h"
#include "framework/owner.h"

namespace fx {

// A browser not yet created; Create() returns the failure HRESULT when the control cannot be
// created, sited or activated, and leaves nothing behind.
std::unique_ptr<Browser> NewWebBrowser();

// For tests: what the control was handed by a browser that NewWebBrowser made, so a test can
// call it as the control does. The client site (the container's one identity, to query for its
// other interfaces) and the event sink advised on the control's events; empty before Create,
// after Disconnect (the sink) and after Destroy (both), and for any other browser.
ComPtr<IUnknown> ClientSiteForTest(Browser& browser);
ComPtr<IDispatch> EventSinkForTest(Browser& browser);

// The two arguments of a DocumentComplete event: the dispatch object of the browser or frame
// whose document completed (borrowed from the event, may be null) and the document's URL.
struct DocumentCompletion {
  IDispatch* frame = nullptr;
  std::wstring url;
};

// Reads them from the event's arguments (last argument first, either passed directly or by
// reference). Returns nothing when the event does not carry an object and a string there.
std::optional<DocumentCompletion> ReadDocumentCompletion(const DISPPARAMS& params);

// The host's answer to the control's events that it may cancel: a page's request for a new
// browser window (window.open, target=_blank) and a page's window.close() are both refused,
// so no browser window of the control's own opens and no page window is left without its
// control; pages open and close page windows through window.external. Sets the event's
// Cancel argument (passed by reference) and returns true for those events; false and nothing
// changed for any other event or when Cancel is not where it belongs.
bool CancelBrowserEvent(DISPID id, const DISPPARAMS& params);

// The site's answer to IOleCommandTarget::Exec: a script error in a page is reported as
// handled (out, when given, becomes true: the page's scripts keep running), so the control
// shows no error box of its own; a failing script run is already a result code. Every other
// command of that group is not supported, other groups are unknown.
HRESULT ExecHostCommand(const GUID* group, DWORD id, VARIANT* out);

}  // namespace fx
