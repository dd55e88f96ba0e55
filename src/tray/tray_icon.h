// The client's one notification-area icon: the record, menu and balloon countdown that every
// scripted page window shares, and the seam every notification-area call goes through. The
// record itself is one of the process-wide objects (host/process_objects.cpp builds it in its
// place). UI thread only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "framework/owner.h"

// The icon's notifications to its owner window, and the owner's balloon countdown timer.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 100;
constexpr UINT_PTR kBalloonTimer = 201;

namespace tray {

// Shell_NotifyIconW, so a test can see each call with the record as it was passed.
class NotifyIconShell {
 public:
  virtual BOOL Notify(DWORD message, const NOTIFYICONDATAW& record) = 0;

 protected:
  ~NotifyIconShell() = default;
};

// The system's notification area.
NotifyIconShell& SystemNotifyIconShell();

// The tray values shared by the scripted windows and the tray services. The tray menu has one
// owner, this record: a menu replaced by a later one is destroyed. The results of the
// notification-area calls are not examined (a failed add still counts as shown, so the next
// call modifies).
struct TrayState {
  NOTIFYICONDATAW record{};
  bool shown = false;
  fx::UniqueMenu menu;
  HICON window_icon = nullptr;  // a shared resource icon: never destroyed
  // The window whose timer counts the balloon down; null while no countdown runs.
  HWND balloon_window = nullptr;
  // Every notification-area call goes through it; not owned.
  NotifyIconShell* shell = &SystemNotifyIconShell();

  // Passes the record to the notification area with message (NIM_ADD, NIM_MODIFY, NIM_DELETE).
  BOOL Notify(DWORD message);
  // Modifies the shown icon with the record, or adds it; the icon counts as shown afterwards.
  void AddOrModify();
  // Removes the icon if it is shown.
  void Remove();
};
// The process-wide record (defined with the other process-wide objects).
TrayState& Tray();

// Timer kBalloonTimer of the window that showed a balloon tip: counts the record's balloon time
// down by one tick and, once it has run out, takes the balloon away and stops the timer.
void CALLBACK OnBalloonTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

}  // namespace tray
