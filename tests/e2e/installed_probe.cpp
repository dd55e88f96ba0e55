// installed_probe.exe: looks at an installed program file the way Windows sees it.
//   installed_probe.exe version FILE   prints the version resource through the platform's
//                                      version API, one "name: value" line each for the fixed
//                                      file and product versions and the strings of the first
//                                      translation; exit 1 when the file has none.
//   installed_probe.exe in-use FILE    exit 0 when the file cannot be opened for writing because
//                                      a running program holds it, 1 otherwise.
//   installed_probe.exe end FILE       ends every process started from FILE and waits until
//                                      none holds the file any more (30 seconds at most); exit 0
//                                      when it is free, 1 otherwise. Programs started from other
//                                      files of the same name (other tests' clients) go on.
#include <windows.h>
#include <tlhelp32.h>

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

int EndProgramsOf(const wchar_t* file) {
  wchar_t full[MAX_PATH] = {};
  if (!::GetFullPathNameW(file, MAX_PATH, full, nullptr)) return 1;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
      const HANDLE process = ::OpenProcess(
          PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
          entry.th32ProcessID);
      if (!process) continue;
      wchar_t image[MAX_PATH] = {};
      DWORD length = MAX_PATH;
      if (::QueryFullProcessImageNameW(process, 0, image, &length) &&
          ::lstrcmpiW(image, full) == 0) {
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, 30000);
      }
      ::CloseHandle(process);
    }
    ::CloseHandle(snapshot);
  }
  for (int i = 0; i < 120; ++i) {
    if (InUse(full) != 0) return 0;
    ::Sleep(250);
  }
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"version") return PrintVersion(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"in-use") return InUse(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"end") return EndProgramsOf(argv[2]);
  std::fputs("usage: installed_probe.exe version|in-use|end FILE\n", stderr);
  return 2;
}
