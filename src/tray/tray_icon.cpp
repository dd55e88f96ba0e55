#include "tray/tray_icon.h"

#include <cstdint>

#include "tray/tray_rules.h"

namespace tray {

NotifyIconShell& SystemNotifyIconShell() {
  class System final : public NotifyIconShell {
   public:
    BOOL Notify(DWORD message, const NOTIFYICONDATAW& record) override {
      // The platform's declaration takes a pointer to a mutable record; it does not write it.
      return ::Shell_NotifyIconW(message, const_cast<NOTIFYICONDATAW*>(&record));
    }
  };
  static System system;
  return system;
}

BOOL TrayState::Notify(DWORD message) { return shell->Notify(message, record); }

void TrayState::AddOrModify() {
  Notify(shown ? NIM_MODIFY : NIM_ADD);
  shown = true;
}

void TrayState::Remove() {
  if (!shown) return;
  Notify(NIM_DELETE);
  shown = false;
}

void CALLBACK OnBalloonTimer(HWND hwnd, UINT, UINT_PTR, DWORD) {
  TrayState& tray = Tray();
  auto remaining = static_cast<std::int32_t>(tray.record.uTimeout);
  const bool run_out = BalloonTick(remaining);
  tray.record.uTimeout = static_cast<UINT>(remaining);
  if (!run_out) return;
  // The balloon flag goes with the empty text whatever a ShowTray meanwhile left in the flags:
  // a modification without it leaves the balloon on the screen.
  tray.record.uFlags |= NIF_INFO;
  tray.record.szInfo[0] = L'\0';
  if (tray.shown) tray.Notify(NIM_MODIFY);
  ::KillTimer(hwnd, kBalloonTimer);
  if (tray.balloon_window == hwnd) tray.balloon_window = nullptr;
}

}  // namespace tray
