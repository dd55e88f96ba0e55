// The pair-store services of the scripted page dialog: every page window of the process reads
// and writes the same store. UI thread only.
#pragma once

#include <string>

#include "framework/calling_window.h"

namespace services {

// The value stored under key; empty when none.
std::wstring GetPair(fx::CallingWindow& window, const std::wstring& key);
// Stores value under key, replacing any earlier value.
void InsertPair(fx::CallingWindow& window, const std::wstring& key, const std::wstring& value);

}  // namespace services
