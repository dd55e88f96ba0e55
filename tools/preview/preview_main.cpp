// miravolt-preview: the client's start-up with its pages in headless chromium, for page
// authors and the page tests. Started by the bridge (tools/preview/bridge/preview_bridge.py):
//   miravolt-preview.exe [PAGE]
// with MIRAVOLT_PREVIEW_BRIDGE="PORT SECRET" in its environment (not on its command line, which
// pages show and other programs can read). PAGE defaults to the start page, res/index.html. Exit
// codes: 0 the page window closed or the bridge ended the run; 2 usage error; 3 the bridge cannot
// be reached or went away.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "framework/application.h"
#include "framework/owner.h"
#include "main_window/main_window.h"
#include "preview/bridge_link.h"
#include "preview/browser_chromium.h"

namespace fx {
std::unique_ptr<Browser> NewBrowser() { return std::make_unique<preview::ChromiumBrowser>(); }
}  // namespace fx

namespace {

constexpr wchar_t kBridgeVariable[] = L"MIRAVOLT_PREVIEW_BRIDGE";

class PreviewApp : public fx::Application {
 public:
  std::wstring page = L"res/index.html";

 protected:
  BOOL InitInstance() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    fx::Application::InitInstance();
    // As the client starts: the main window with the page, shaped by its ".container".
    CCorvane window(page, L".container", nullptr);
    window.DoModal();
    return FALSE;
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t bridge[256] = L"";
  const DWORD length = ::GetEnvironmentVariableW(
      kBridgeVariable, bridge, static_cast<DWORD>(sizeof(bridge) / sizeof(bridge[0])));
  if (argc > 2 || length == 0 || length >= sizeof(bridge) / sizeof(bridge[0])) {
    std::fputs("usage: MIRAVOLT_PREVIEW_BRIDGE=\"PORT SECRET\" miravolt-preview [PAGE]\n", stderr);
    return 2;
  }
  // Nothing started from the pages inherits the secret.
  ::SetEnvironmentVariableW(kBridgeVariable, nullptr);
  wchar_t* end = nullptr;
  const long port = std::wcstol(bridge, &end, 10);
  if (*end != L' ' || !preview::BridgeLink::Connect(static_cast<int>(port), end + 1)) {
    std::fputs("miravolt-preview: cannot reach the bridge\n", stderr);
    return 3;
  }
  fx::ComScope com;
  PreviewApp app;
  if (argc == 2) app.page = argv[1];
  return app.Run();
}
