/*
 * Wraps resource-template dialogs in objects whose message handling is table-driven. During
 * DoModal or Create, a CreationScope installs a per-thread CBT hook. The hook catches the dialog
 * frame's creation, and Attach stores the object in a window property and subclasses the window
 * with WindowProc. From then on, each message goes through Handle: first the message-table chain,
 * then the WM_INITDIALOG and WM_COMMAND virtuals, then Default, which calls the procedure saved at
 * subclassing. Whichever comes first of WM_NCDESTROY and the destructor removes the property and
 * restores that procedure.
 */
#include "framework/dialog.h"

#include <utility>

namespace fx {
namespace {

// Attach stores the object under this property name and FromHandle reads it back.
const wchar_t kSelfProperty[] = L"fx.Dialog";

// The dialog whose window the current thread is creating; attached by the creation hook.
thread_local Dialog* t_creating = nullptr;
// Kept so that CreationHook can pass events on and unhook itself, and CreationScope can unhook
// when no window was created.
thread_local HHOOK t_hook = nullptr;

}  // namespace

// Handle's loop stops at this table's null base.
const MessageTable Dialog::kMessages = {nullptr, nullptr, 0};

Dialog::Dialog(UINT template_id, HWND parent) : template_id_(template_id), parent_(parent) {}

Dialog::~Dialog() {
  // hwnd_ is already null when WM_NCDESTROY has detached the object. Detaching before
  // DestroyWindow means the destruction messages reach only the dialog manager.
  if (hwnd_) {
    // The object is going away first: detach so the window no longer calls into it.
    ::RemovePropW(hwnd_, kSelfProperty);
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_proc_));
    ::DestroyWindow(hwnd_);
  }
}

const MessageTable* Dialog::GetMessageTable() const { return &kMessages; }

Dialog* Dialog::FromHandle(HWND hwnd) {
  return static_cast<Dialog*>(::GetPropW(hwnd, kSelfProperty));
}

INT_PTR CALLBACK Dialog::DialogProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;  // everything is handled by the subclassed window procedure
}

// The hook sees every window creation on the thread. The dialog frame is created before its
// controls, so the first HCBT_CREATEWND is the frame. The hook handle is read into a local because
// t_hook is cleared while the hook still has to pass the event on.
LRESULT CALLBACK Dialog::CreationHook(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK hook = t_hook;
  if (code == HCBT_CREATEWND && t_creating) {
    Dialog* self = std::exchange(t_creating, nullptr);
    // Attaching here, before the window receives WM_NCCREATE, lets the tables see every message.
    self->Attach(reinterpret_cast<HWND>(wparam));
    ::UnhookWindowsHookEx(hook);
    t_hook = nullptr;
  }
  return ::CallNextHookEx(hook, code, wparam, lparam);
}

// hwnd_ is set before subclassing so that handlers of the first messages can already use hwnd().
void Dialog::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  ::SetPropW(hwnd, kSelfProperty, this);
  original_proc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
}

namespace {
// Installs the creation hook for one window creation on this thread.
class CreationScope {
 public:
  CreationScope(Dialog* dialog, HOOKPROC proc) {
    t_creating = dialog;
    t_hook = ::SetWindowsHookExW(WH_CBT, proc, nullptr, ::GetCurrentThreadId());
  }
  CreationScope(const CreationScope&) = delete;
  CreationScope& operator=(const CreationScope&) = delete;
  // Covers a creation that fails before any window exists, so a later creation on the thread is
  // not attached to this object.
  ~CreationScope() {
    t_creating = nullptr;
    if (t_hook) ::UnhookWindowsHookEx(std::exchange(t_hook, nullptr));
  }
};
}  // namespace

// The flag is set before creation, so OnOK and OnCancel can end the dialog even from
// WM_INITDIALOG.
INT_PTR Dialog::DoModal() {
  in_modal_loop_ = true;
  INT_PTR result;
  {
    CreationScope scope(this, &CreationHook);
    result = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id_), parent_,
                               &DialogProc, 0);
  }
  in_modal_loop_ = false;
  return result;
}

// in_modal_loop_ stays false here, so the base OnOK and OnCancel do nothing for a modeless dialog.
bool Dialog::Create(HWND owner) {
  CreationScope scope(this, &CreationHook);
  HWND hwnd = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id_),
                                   owner, &DialogProc, 0);
  return hwnd != nullptr;
}

void Dialog::EndModal(INT_PTR code) {
  // After WM_NCDESTROY hwnd_ is null and nothing is called.
  if (hwnd_) ::EndDialog(hwnd_, code);
}

BOOL Dialog::OnInitDialog() { return TRUE; }

BOOL Dialog::OnCommand(WPARAM wparam, LPARAM) {
  // Besides the buttons, the dialog manager sends IDOK for Enter and IDCANCEL for Escape. A FALSE
  // result lets Handle fall back to Default.
  switch (LOWORD(wparam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

void Dialog::OnOK() {
  if (in_modal_loop_) EndModal(IDOK);
}

void Dialog::OnCancel() {
  if (in_modal_loop_) EndModal(IDCANCEL);
}

// Replays the message stored in current_, so it is meaningful only inside a handler.
LRESULT Dialog::Default() {
  return ::CallWindowProcW(original_proc_, hwnd_, current_.message, current_.wparam,
                           current_.lparam);
}

// The most derived table is searched first and the first matching entry wins, so a derived entry
// hides a base one. The handler's result is returned as is; the handler calls Default itself if it
// wants it.
LRESULT Dialog::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  for (const MessageTable* table = GetMessageTable(); table; table = table->base) {
    for (std::size_t i = 0; i < table->count; ++i) {
      if (table->entries[i].message == message) {
        return table->entries[i].handler(*this, wparam, lparam);
      }
    }
  }
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      if (OnCommand(wparam, lparam)) return 0;
      break;
    default:
      break;
  }
  return Default();
}

LRESULT CALLBACK Dialog::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Dialog* self = FromHandle(hwnd);
  if (!self) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  // A message sent from inside a handler overwrites current_. For example, while WM_COMMAND is
  // handled a nested WM_SIZE arrives; restoring the saved value keeps Default passing WM_COMMAND
  // once WM_SIZE returns.
  const CurrentMessage outer = self->current_;
  self->current_ = {message, wparam, lparam};
  ++self->handler_depth_;
  LRESULT result = 0;
  try {
    result = self->Handle(message, wparam, lparam);
  } catch (...) {
    // Nothing may escape into the window manager.
    result = 0;
  }
  self->current_ = outer;
  // WM_NCDESTROY is the window's last message, so detaching after its handler leaves nothing to
  // reach the object.
  if (message == WM_NCDESTROY) {
    ::RemovePropW(hwnd, kSelfProperty);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->original_proc_));
    self->hwnd_ = nullptr;
    // Runs while handler_depth_ is still raised, so anything that frees the object from here still
    // sees it as in use.
    self->OnWindowGone();
  }
  // The last touch of the object: whoever frees it waits for this.
  --self->handler_depth_;
  return result;
}

}  // namespace fx
