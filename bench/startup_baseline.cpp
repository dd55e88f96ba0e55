// startup_baseline: the least a Win32 program does to show one dialog (an in-memory template,
// no resources, no COM), timed as startup_bench times the client: from process creation to the
// dialog created and to the first run of a timer it starts then, and its memory after it idled
// for a moment. Prints the records of startup_clock.h. Exit code 0, or 1 when the dialog could
// not be created.
#include <windows.h>

#include "startup_clock.h"

namespace {

constexpr UINT_PTR kFirstTimer = 1;
constexpr UINT_PTR kIdleTimer = 2;
constexpr UINT kIdleMs = 500;  // as in startup_bench

double g_created_ms = 0;
double g_first_timer_ms = 0;

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    g_created_ms = startup_clock::MsSinceProcessStart();
    ::SetTimer(dialog, kFirstTimer, USER_TIMER_MINIMUM, nullptr /*proc*/);
    return TRUE;
  }
  if (message == WM_TIMER) {
    ::KillTimer(dialog, wparam);
    if (wparam == kFirstTimer) {
      g_first_timer_ms = startup_clock::MsSinceProcessStart();
      ::SetTimer(dialog, kIdleTimer, kIdleMs, nullptr /*proc*/);
    } else {
      startup_clock::PrintRecords(g_created_ms, g_first_timer_ms);
      ::EndDialog(dialog, 0);
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int wmain() {
  // A template with no items, the size and frame of the client's page windows; the words after
  // the header are the empty menu, class and title.
  struct {
    DLGTEMPLATE header;
    WORD menu, window_class, title;
  } dialog = {};
  dialog.header.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  dialog.header.cx = 320;
  dialog.header.cy = 200;
  const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &dialog.header,
                                                   nullptr /*owner*/, DialogProc, 0);
  return result == 0 ? 0 : 1;
}
