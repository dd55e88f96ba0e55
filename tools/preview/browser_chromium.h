// The browser of miravolt-preview: each page window's document is a page in headless chromium
// on the Linux side, reached through the bridge link. Navigation, completion, elements and
// their rectangles, the title and script run there; the page's window.external calls this
// window's own script interface. Frames inside a page do not report completions. UI thread
// only; every call fails softly (empty, zero, S_FALSE) once the bridge cannot answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/browser.h"

namespace preview {

class ChromiumBrowser final : public fx::Browser {
 public:
  ChromiumBrowser() = default;
  ~ChromiumBrowser() override;

  HRESULT Create(HWND parent, fx::BrowserHost* host) override;
  void Destroy() override;
  void Disconnect() override;
  void Resize(const RECT& client) override;
  HRESULT Navigate(const std::wstring& url) override;
  std::wstring LocationUrl() override { return location_; }
  std::wstring Title() override;
  HRESULT ExecScript(const std::wstring& text) override;
  std::vector<std::unique_ptr<fx::PageElement>> Elements(IDispatch* frame) override;

  // The page window hosting this browser.
  HWND parent() const { return parent_; }
  // The page's external object (counted; null when the host refuses access or is gone).
  IDispatch* External();
  // The bridge reports the page's document complete.
  void Completed(const std::wstring& url);

 private:
  int page_ = 0;  // the bridge's number of the page; 0 before Create and after Destroy
  HWND parent_ = nullptr;
  fx::BrowserHost* host_ = nullptr;
  std::wstring location_;
  bool has_document_ = false;
};

}  // namespace preview
