#include "services/file_access.h"

#include <cwchar>

namespace services {

fx::UniqueFile OpenFileUnshared(const wchar_t* path, DWORD access, DWORD disposition) {
  if (!path || std::wcslen(path) >= MAX_PATH) return fx::UniqueFile();
  fx::UniqueFile file(::CreateFileW(path, access, 0 /* no sharing */, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  // Device names (COM1, CON) and pipes open like files, but a read or write there can wait
  // for the other end without end, and the page's window with it.
  if (file && ::GetFileType(file.get()) != FILE_TYPE_DISK) return fx::UniqueFile();
  return file;
}

fx::UniqueFind StartNameSearch(const std::wstring& name, WIN32_FIND_DATAW& found) {
  if (name.size() >= MAX_PATH) return fx::UniqueFind();
  return fx::UniqueFind(::FindFirstFileW(name.c_str(), &found));
}

bool NameSearchFinds(const std::wstring& name) {
  WIN32_FIND_DATAW found;
  return static_cast<bool>(StartNameSearch(name, found));
}

}  // namespace services
