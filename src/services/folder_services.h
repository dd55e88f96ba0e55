// Special-folder services of the scripted page dialog: the path the platform reports for each
// folder, exactly as given, or "" when it gives none. A missing folder is never created.
#pragma once

#include <string>

#include "framework/calling_window.h"

namespace services {

// The path of a special folder (a CSIDL value) without creating it; "" when there is none.
std::wstring SpecialFolderPath(int csidl);

std::wstring GetCommonAppDataPath(fx::CallingWindow& window);
std::wstring GetCommonDesktopPath(fx::CallingWindow& window);
std::wstring GetCommonDocumentsPath(fx::CallingWindow& window);
std::wstring GetCommonStartMenuPath(fx::CallingWindow& window);
std::wstring GetCommonStartupPath(fx::CallingWindow& window);
// The shared common-files folder inside the program files folder.
std::wstring GetCommonProgramFilesPath(fx::CallingWindow& window);
std::wstring GetUserAppDataPath(fx::CallingWindow& window);
std::wstring GetUserLocalAppDataPath(fx::CallingWindow& window);
std::wstring GetUserDesktopPath(fx::CallingWindow& window);
std::wstring GetUserDocumentsPath(fx::CallingWindow& window);
std::wstring GetUserStartMenuPath(fx::CallingWindow& window);
std::wstring GetUserStartupPath(fx::CallingWindow& window);
// The program files folder itself (the name is historical: it is not per user).
std::wstring GetUserProgramFilesPath(fx::CallingWindow& window);
std::wstring GetSystemPath(fx::CallingWindow& window);
std::wstring GetWindowsPath(fx::CallingWindow& window);

}  // namespace services
