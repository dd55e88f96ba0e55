// The client's process-wide objects that the page host owns. They are built before the
// application object and destroyed after it (see process_objects.cpp for the order).
// UI thread only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "framework/owner.h"

namespace host {

// The directory against which relative page names are resolved: the program directory at
// start, then the directory of the last completed page that is not a module resource.
std::wstring& PageBaseDirectory();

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
TrayState& Tray();

}  // namespace host
