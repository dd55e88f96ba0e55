// Configuration-file and registry services of the scripted page dialog. Each call uses one
// accessor and releases it before returning; nothing is cached. UI thread; failures are
// results ("", false, 0), never script errors.
#pragma once

#include <string>

#include "framework/calling_window.h"

namespace services {

// One value of an INI file, "" when missing or empty; a missing file is created empty.
std::wstring ReadConfig(fx::CallingWindow& window, const std::wstring& file,
                        const std::wstring& section, const std::wstring& key);
bool WriteConfig(fx::CallingWindow& window, const std::wstring& file, const std::wstring& section,
                 const std::wstring& key, const std::wstring& value);

// Registry values under a path of the registry path syntax; every call opens the key with
// write access and creates it when missing, reads included.
std::wstring RegReadString(fx::CallingWindow& window, const std::wstring& path,
                           const std::wstring& name);
// The REG_DWORD's bits as a signed number; 0 after any failure.
int RegReadInt(fx::CallingWindow& window, const std::wstring& path, const std::wstring& name);
bool RegWriteString(fx::CallingWindow& window, const std::wstring& path, const std::wstring& name,
                    const std::wstring& text);
bool RegWriteInt(fx::CallingWindow& window, const std::wstring& path, const std::wstring& name,
                 int number);

}  // namespace services
