// The start-up benchmark's clock, shared by the client's and the baseline's program: times
// since this process was created, and the process's memory figures.
#pragma once

#include <windows.h>
// psapi.h needs the base types of windows.h.
#include <psapi.h>

#include <cstdio>
#include <vector>

namespace startup_clock {

// Milliseconds since the process was created, from the system clock (the only clock the
// creation time is given in). The precise clock where the platform has it (Windows 8 on);
// the plain one has a resolution of some milliseconds on older systems.
inline double MsSinceProcessStart() {
  using PreciseClock = void(WINAPI*)(LPFILETIME);
  static const auto precise = reinterpret_cast<PreciseClock>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
  FILETIME now, created, exited, kernel, user;
  if (precise) {
    precise(&now);
  } else {
    ::GetSystemTimeAsFileTime(&now);
  }
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(static_cast<LONGLONG>(ticks(now) - ticks(created))) / 10000.0;
}

// The bytes of the working set's pages that no other process shares (what Task Manager shows
// as the private working set); -1 when the platform does not list the working set.
inline long long PrivateWorkingSetBytes() {
  std::vector<ULONG_PTR> buffer(64 * 1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::QueryWorkingSet(::GetCurrentProcess(), buffer.data(),
                          static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)))) {
      const auto* info = reinterpret_cast<const PSAPI_WORKING_SET_INFORMATION*>(buffer.data());
      SYSTEM_INFO system;
      ::GetSystemInfo(&system);
      long long pages = 0;
      for (ULONG_PTR i = 0; i < info->NumberOfEntries; ++i) {
        if (!info->WorkingSetInfo[i].Shared) ++pages;
      }
      return pages * system.dwPageSize;
    }
    if (::GetLastError() != ERROR_BAD_LENGTH) return -1;
    buffer.resize(buffer.size() * 4);
  }
  return -1;
}

// Prints "created_ms", "first_timer_ms" and the process's memory at the time of the call:
// "working_set_bytes", "private_working_set_bytes" (-1 when unknown) and "commit_bytes".
inline void PrintRecords(double created_ms, double first_timer_ms) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
  std::printf(
      "created_ms %.3f\nfirst_timer_ms %.3f\nworking_set_bytes %llu\n"
      "private_working_set_bytes %lld\ncommit_bytes %llu\n",
      created_ms, first_timer_ms, static_cast<unsigned long long>(counters.WorkingSetSize),
      PrivateWorkingSetBytes(), static_cast<unsigned long long>(counters.PagefileUsage));
  std::fflush(stdout);
}

}  // namespace startup_clock
