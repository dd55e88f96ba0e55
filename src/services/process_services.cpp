#include "services/process_services.h"

#include <shellapi.h>

#include "framework/application.h"
#include "framework/html_dialog.h"
#include "framework/owner.h"
#include "framework/path_rules.h"
#include "framework/text.h"
#include "services/process_rules.h"

namespace services {
namespace {

// A null script string means the same as an empty one; the shell calls get a valid string.
const wchar_t* OrEmpty(BSTR s) { return s ? s : L""; }

// Both strings go to the shell as the script gave them, so the check sees them whole (a null
// string as empty); the rule stops at the first NUL as the shell does.
StartRefusal CheckStart(BSTR file, BSTR parameters) {
  return CheckStartRequest(
      fx::AsU16(std::wstring_view(OrEmpty(file), ::SysStringLen(file))),
      fx::AsU16(std::wstring_view(OrEmpty(parameters), ::SysStringLen(parameters))));
}

}  // namespace

std::wstring GetCommandLine(fx::CallingWindow&) { return ::GetCommandLineW(); }

std::wstring GetAppCurrentPath(fx::CallingWindow&) {
  return fx::ToWide(fx::GetParentDirectory(fx::AsU16(fx::ProgramPath())));
}

int ShellExecute(fx::CallingWindow&, BSTR file, BSTR parameters) {
  switch (CheckStart(file, parameters)) {
    case StartRefusal::kNone:
      break;
    case StartRefusal::kFileTooLong:
      return SE_ERR_FNF;
    case StartRefusal::kCommandLineTooLong:
      return ERROR_BAD_LENGTH;
  }
  const HINSTANCE result =
      ::ShellExecuteW(/*hwnd=*/nullptr, L"open", OrEmpty(file), OrEmpty(parameters),
                      /*lpDirectory=*/nullptr, SW_SHOW);
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

int ShellExecuteAndWait(fx::CallingWindow&, const std::wstring&, BSTR file, BSTR parameters,
                        int show_command, int timeout_ms) {
  if (CheckStart(file, parameters) != StartRefusal::kNone) return kNoProcessExitCode;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No service shows a message for a failure of its own: without SEE_MASK_FLAG_NO_UI the
  // shell would put up its own error box and freeze the calling page until it is closed.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = OrEmpty(file);
  info.lpParameters = OrEmpty(parameters);
  info.nShow = show_command;
  if (!::ShellExecuteExW(&info)) return kNoProcessExitCode;
  const fx::UniqueHandle process(info.hProcess);
  // A file handed to a program that was already running leaves nothing to wait for.
  if (!process) return kNoProcessExitCode;

  // -1 is INFINITE.
  const DWORD waited = ::WaitForSingleObject(process.get(), static_cast<DWORD>(timeout_ms));
  if (waited == WAIT_TIMEOUT) {
    ::TerminateProcess(process.get(), /*uExitCode=*/0);
    return kTimedOutExitCode;
  }
  DWORD exit_code = 0;
  if (waited != WAIT_OBJECT_0 || !::GetExitCodeProcess(process.get(), &exit_code)) {
    return kNoProcessExitCode;
  }
  return static_cast<int>(exit_code);
}

void SetProcessWorkingSetSize(fx::CallingWindow&) {
  ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1),
                             static_cast<SIZE_T>(-1));
}

}  // namespace services
