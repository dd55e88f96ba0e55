// startup_bench: the client's start-up, from process creation to its main window created and to
// the first run of a timer the window starts when it is created (the message loop is running:
// the client is idle and responsive), then the client's memory after it idled for a moment.
// The client's own path: common controls, COM, the main window class with the script-only
// browser, run modally. Prints the records of startup_clock.h. Exit code 0, or 1 when the
// window could not be created.
#include <windows.h>
// commctrl.h needs the base types of windows.h.
#include <commctrl.h>

#include <memory>

#include "framework/browser_script.h"
#include "framework/owner.h"
#include "main_window/main_window.h"
#include "startup_clock.h"

namespace {

constexpr UINT_PTR kFirstTimer = 0x5B01;
constexpr UINT_PTR kIdleTimer = 0x5B02;
constexpr UINT kIdleMs = 500;

class StartupWindow;
StartupWindow* g_window = nullptr;
double g_created_ms = 0;
double g_first_timer_ms = 0;

void CALLBACK OnStartupTimer(HWND window, UINT, UINT_PTR id, DWORD);

class StartupWindow final : public CCorvane {
 public:
  StartupWindow() : CCorvane(L"res/index.html", L".container", nullptr /*parent*/) {}

 protected:
  BOOL OnInitDialog() override {
    const BOOL result = CCorvane::OnInitDialog();
    g_created_ms = startup_clock::MsSinceProcessStart();
    g_window = this;
    ::SetTimer(hwnd(), kFirstTimer, USER_TIMER_MINIMUM, &OnStartupTimer);
    return result;
  }
};

void CALLBACK OnStartupTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(window, id);
  if (id == kFirstTimer) {
    g_first_timer_ms = startup_clock::MsSinceProcessStart();
    ::SetTimer(window, kIdleTimer, kIdleMs, &OnStartupTimer);
    return;
  }
  startup_clock::PrintRecords(g_created_ms, g_first_timer_ms);
  if (g_window) g_window->EndModal(0);
}

}  // namespace

namespace fx {
std::unique_ptr<Browser> NewBrowser() { return std::make_unique<ScriptBrowser>(); }
}  // namespace fx

int wmain() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  fx::ComScope com;
  StartupWindow window;
  return window.DoModal() == 0 ? 0 : 1;
}
