/*
 * Serves the page's INI and registry reads and writes, each on a fresh local CBaseIniFile or
 * CBaseRegKey that is released on return. Reads do not check whether the open succeeded, so a
 * failure leaves the output at its starting value, "" or 0.
 */
#include "services/config_services.h"

#include "services/ini_file.h"
#include "services/registry_key.h"

namespace services {

std::wstring ReadConfig(fx::CallingWindow&, const std::wstring& file, const std::wstring& section,
                        const std::wstring& key) {
  CBaseIniFile ini;
  ini.Open(file);
  std::wstring value;
  ini.ReadString(section, key, value);
  return value;
}

bool WriteConfig(fx::CallingWindow&, const std::wstring& file, const std::wstring& section,
                 const std::wstring& key, const std::wstring& value) {
  CBaseIniFile ini;
  ini.Open(file);
  return ini.WriteString(section, key, value);
}

std::wstring RegReadString(fx::CallingWindow&, const std::wstring& path, const std::wstring& name) {
  CBaseRegKey key;
  key.Open(path);
  std::wstring text;
  key.QueryString(name, text);
  return text;
}

int RegReadInt(fx::CallingWindow&, const std::wstring& path, const std::wstring& name) {
  CBaseRegKey key;
  key.Open(path);
  DWORD number = 0;
  key.QueryDword(name, number);
  // The DWORD's bits are reinterpreted as int, so a stored 0xFFFFFFFF reads as -1.
  return static_cast<int>(number);
}

bool RegWriteString(fx::CallingWindow&, const std::wstring& path, const std::wstring& name,
                    const std::wstring& text) {
  CBaseRegKey key;
  // The && stops at a failed open, so no write is tried on a key that did not open.
  return key.Open(path) && key.SetString(name, text);
}

bool RegWriteInt(fx::CallingWindow&, const std::wstring& path, const std::wstring& name,
                 int number) {
  CBaseRegKey key;
  // A negative number is stored as its two's-complement bits: -1 becomes 0xFFFFFFFF, which
  // RegReadInt turns back into -1.
  return key.Open(path) && key.SetDword(name, static_cast<DWORD>(number));
}

}  // namespace services
