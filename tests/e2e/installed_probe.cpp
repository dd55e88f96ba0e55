// installed_probe.exe: looks at an installed program file the way Windows sees it.
//   installed_probe.exe version FILE   prints the version resource through the platform's
//                                      version API, one "name: value" line each for the fixed
//                                      file and product versions and the strings of the first
//                                      translation; exit 1 when the file has none.
//   installed_probe.exe in-use FILE    exit 0 when the file cannot be opened for writing because
//                                      a running program holds it, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void PrintLine(const std::wstring& name, const std::wstring& value) {
  std::wstring line = name + L": " + value + L"\n";
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], size,
                        nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::wstring FourPart(DWORD high, DWORD low) {
  return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
         std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
}

int PrintVersion(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return 1;
  std::vector<BYTE> data(size);
  if (!::GetFileVersionInfoW(file, 0, size, data.data())) return 1;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return 1;
  }
  PrintLine(L"fixed FileVersion", FourPart(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
  PrintLine(L"fixed ProductVersion",
            FourPart(fixed->dwProductVersionMS, fixed->dwProductVersionLS));

  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translations = nullptr;
  if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof(Translation)) {
    return 1;
  }
  wchar_t block[64];
  std::swprintf(block, sizeof block / sizeof block[0], L"\\StringFileInfo\\%04x%04x\\",
                translations[0].language, translations[0].code_page);
  for (const wchar_t* name : {L"ProductName", L"FileDescription", L"OriginalFilename",
                              L"FileVersion", L"ProductVersion"}) {
    wchar_t* value = nullptr;
    const std::wstring path = block + std::wstring(name);
    if (::VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) &&
        value) {
      PrintLine(name, value);
    }
  }
  return 0;
}

int InUse(const wchar_t* file) {
  HANDLE handle = ::CreateFileW(file, GENERIC_WRITE, 0 /* no sharing */, nullptr /* security */,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr /* template */);
  const DWORD error = ::GetLastError();
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return 1;
  }
  return error == ERROR_SHARING_VIOLATION ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"version") return PrintVersion(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"in-use") return InUse(argv[2]);
  std::fputs("usage: installed_probe.exe version|in-use FILE\n", stderr);
  return 2;
}
