// The usage-report services of the scripted page dialog: the identity values and the report
// sender, all on the process's one ReportSettings record. UI thread only.
#pragma once

#include <string>

#include "framework/calling_window.h"

namespace services {

std::wstring GetVersion(fx::CallingWindow& window);
// Computed anew at each call; reports carry the date computed at start.
std::wstring GetInstallDate(fx::CallingWindow& window);
std::wstring GetSourceID(fx::CallingWindow& window);
std::wstring GetClientID(fx::CallingWindow& window);
void StartReportZh(fx::CallingWindow& window, const std::wstring& action,
                   const std::wstring& label);
void StartReport(fx::CallingWindow& window, const std::wstring& action, const std::wstring& label);
void InitReport(fx::CallingWindow& window, const std::wstring& version,
                const std::wstring& source_id, const std::wstring& tracking_id,
                const std::wstring& report_url, bool use_https);
// Sleeps in one-second steps while reports are in progress: one second at least, ten at most.
void ReportWait(fx::CallingWindow& window);

}  // namespace services
