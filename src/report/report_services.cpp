/*
 * Forwards the page's usage-report calls to the report module. Each call reads or passes the
 * process's one record from report::TheReportSettings(), and the calling window is never used. The
 * getters return the record's stored strings, except the install date.
 */
#include "report/report_services.h"

#include "report/report_sender.h"
#include "report/report_settings.h"

namespace services {

std::wstring GetVersion(fx::CallingWindow&) { return report::TheReportSettings().m_strVersion; }

// Does not read the stored m_strInstallDate. It takes the creation date of the running program's
// file again, so the result can differ from the date that reports carry.
std::wstring GetInstallDate(fx::CallingWindow&) { return report::InstallDateOfProgram(); }

std::wstring GetSourceID(fx::CallingWindow&) { return report::TheReportSettings().m_strSourceID; }

std::wstring GetClientID(fx::CallingWindow&) { return report::TheReportSettings().m_strClientID; }

void StartReportZh(fx::CallingWindow&, const std::wstring& action, const std::wstring& label) {
  report::StartReportZh(report::TheReportSettings(), action, label);
}

void StartReport(fx::CallingWindow&, const std::wstring& action, const std::wstring& label) {
  report::StartReport(report::TheReportSettings(), action, label);
}

void InitReport(fx::CallingWindow&, const std::wstring& version, const std::wstring& source_id,
                const std::wstring& tracking_id, const std::wstring& report_url, bool use_https) {
  report::InitReport(report::TheReportSettings(), version, source_id, tracking_id, report_url,
                     use_https);
}

// The step comes from kReportWaitStepMs; the lower and upper bounds of the wait are kept inside
// report::WaitForReports.
void ReportWait(fx::CallingWindow&) {
  report::WaitForReports(report::TheReportSettings(), report::kReportWaitStepMs);
}

}  // namespace services
