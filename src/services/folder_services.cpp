/*
 * Maps each special-folder service to a CSIDL value and asks the shell for that folder's path
 * through one helper. The helper never creates a folder and returns "" when the shell reports
 * failure; otherwise it returns the path the shell wrote, unchanged. The calling window is never
 * used, and nothing is cached, so each call asks the shell again.
 */
#include "services/folder_services.h"

#include <windows.h>
#include <shlobj.h>

namespace services {

std::wstring SpecialFolderPath(int csidl) {
  // A zero-filled MAX_PATH buffer, the size the shell call writes into.
  wchar_t path[MAX_PATH] = {};
  // With fCreate FALSE, a folder that does not exist yet gives failure instead of being made.
  if (!::SHGetSpecialFolderPathW(/*hwndOwner=*/nullptr, path, csidl, /*fCreate=*/FALSE)) {
    return std::wstring();
  }
  // The string is taken up to the first NUL that the shell wrote.
  return path;
}

std::wstring GetCommonAppDataPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_COMMON_APPDATA);
}
std::wstring GetCommonDesktopPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
}
std::wstring GetCommonDocumentsPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_COMMON_DOCUMENTS);
}
std::wstring GetCommonStartMenuPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_COMMON_STARTMENU);
}
std::wstring GetCommonStartupPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_COMMON_STARTUP);
}
std::wstring GetCommonProgramFilesPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_PROGRAM_FILES_COMMON);
}
std::wstring GetUserAppDataPath(fx::CallingWindow&) { return SpecialFolderPath(CSIDL_APPDATA); }
std::wstring GetUserLocalAppDataPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_LOCAL_APPDATA);
}
std::wstring GetUserDesktopPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
}
std::wstring GetUserDocumentsPath(fx::CallingWindow&) { return SpecialFolderPath(CSIDL_PERSONAL); }
std::wstring GetUserStartMenuPath(fx::CallingWindow&) { return SpecialFolderPath(CSIDL_STARTMENU); }
std::wstring GetUserStartupPath(fx::CallingWindow&) { return SpecialFolderPath(CSIDL_STARTUP); }
std::wstring GetUserProgramFilesPath(fx::CallingWindow&) {
  return SpecialFolderPath(CSIDL_PROGRAM_FILES);
}
std::wstring GetSystemPath(fx::CallingWindow&) { return SpecialFolderPath(CSIDL_SYSTEM); }
std::wstring GetWindowsPath(fx::CallingWindow&) { return SpecialFolderPath(CSIDL_WINDOWS); }

}  // namespace services
