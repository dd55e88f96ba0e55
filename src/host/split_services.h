// The split-window service of the scripted page dialog. UI thread only; blocks the calling
// page until the split window has closed.
#pragma once

#include <string>

class CBaseDHtmlPgDlg;

namespace services {

// Runs a split web window (frame page around a body page) modally; its end code, -1 when the
// frame cannot be created.
int CreateSplitWeb(CBaseDHtmlPgDlg& window, const std::wstring& frame_page,
                   const std::wstring& frame_element, const std::wstring& body_page,
                   const std::wstring& body_element, const std::wstring& title);

}  // namespace services
