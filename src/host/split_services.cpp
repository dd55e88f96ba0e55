#include "host/split_services.h"

#include "host/split_web.h"

namespace services {

int CreateSplitWeb(CBaseDHtmlPgDlg& window, const std::wstring& frame_page,
                   const std::wstring& frame_element, const std::wstring& body_page,
                   const std::wstring& body_element, const std::wstring& title) {
  CBaseSplitWeb frame(frame_page, frame_element, body_page, body_element, title, window.hwnd());
  // The frame's window, and with it the body window it owns, is gone when the loop returns.
  return static_cast<int>(frame.DoModal());
}

}  // namespace services
