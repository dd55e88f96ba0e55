#include "host/split_services.h"

#include "framework/platform_error.h"

namespace services {

int CreateSplitWeb(CBaseDHtmlPgDlg&, const std::wstring&, const std::wstring&,
                   const std::wstring&, const std::wstring&, const std::wstring&) {
  throw fx::PlatformError(E_NOTIMPL, L"CreateSplitWeb is not available yet.");
}

}  // namespace services
