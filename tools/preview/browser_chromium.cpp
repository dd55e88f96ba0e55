/*
 * Carries out each browser operation as a request over the bridge link, naming the page by the
 * number the bridge's "open" answer gave. Create must succeed before anything else; until then,
 * and after Destroy, page_ is 0 and every call returns empty, S_FALSE or E_FAIL. Navigate clears
 * has_document_ and Completed sets it, so title, script and elements are asked only once the
 * bridge reported the document complete. Elements arrive as one flat answer that is cut into
 * element objects, each keeping its rectangle until it is moved.
 */
#include "preview/browser_chromium.h"

#include <cwchar>

#include "preview/bridge_link.h"

namespace preview {

namespace {

// What a failed script run answers, as the platform's script host reports an error it showed.
constexpr HRESULT kScriptFailed = static_cast<HRESULT>(0x80020101);

// Text that does not start with a decimal number gives 0, which Create treats as a refused open.
int ToInt(const std::wstring& text) {
  return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// One element of a page, by its position among the document's elements when it was listed.
// The rectangle is read again after the element was moved.
class ChromiumElement final : public fx::PageElement {
 public:
  // fields points at seven consecutive strings: id, class name, tag name, then left, top, right
  // and bottom; the caller makes sure all seven exist.
  ChromiumElement(int page, int index, const std::wstring* fields)
      : page_(page), index_(index), id_(fields[0]), class_name_(fields[1]), tag_name_(fields[2]) {
    rect_ = {ToInt(fields[3]), ToInt(fields[4]), ToInt(fields[5]), ToInt(fields[6])};
  }

  std::wstring Id() override { return id_; }
  std::wstring ClassName() override { return class_name_; }
  std::wstring TagName() override { return tag_name_; }

  RECT BoundingRect() override {
    // stale_ is cleared and the rectangle emptied before asking, so a failed request yields an
    // empty rectangle once and is not retried.
    if (stale_) {
      stale_ = false;
      rect_ = {};
      BridgeLink* link = BridgeLink::Get();
      const auto answer =
          link ? link->Request({L"rect", std::to_wstring(page_), std::to_wstring(index_)})
               : std::nullopt;
      if (answer && answer->size() == 4) {
        rect_ = {ToInt((*answer)[0]), ToInt((*answer)[1]), ToInt((*answer)[2]),
                 ToInt((*answer)[3])};
      }
    }
    return rect_;
  }

  void PlaceAtTopLeft() override {
    if (BridgeLink* link = BridgeLink::Get()) {
      link->Request({L"place", std::to_wstring(page_), std::to_wstring(index_)});
    }
    // Marked stale even without a link, so the next BoundingRect reports an empty rectangle rather
    // than the old position.
    stale_ = true;
  }

 private:
  int page_;
  int index_;
  std::wstring id_, class_name_, tag_name_;
  RECT rect_{};
  bool stale_ = false;
};

}  // namespace

ChromiumBrowser::~ChromiumBrowser() { Destroy(); }

HRESULT ChromiumBrowser::Create(HWND parent, fx::BrowserHost* host) {
  BridgeLink* link = BridgeLink::Get();
  // A nonzero page_ means this browser already has a page, so a second Create is refused.
  if (!link || page_) return E_FAIL;
  const auto answer = link->Request({L"open"});
  if (!answer || answer->empty() || ToInt((*answer)[0]) <= 0) return E_FAIL;
  page_ = ToInt((*answer)[0]);
  parent_ = parent;
  host_ = host;
  link->Register(page_, this);
  return S_OK;
}

void ChromiumBrowser::Disconnect() {
  // Unregistering first means questions the bridge sends while Destroy waits for "close" no longer
  // reach this browser or its host.
  if (BridgeLink* link = BridgeLink::Get(); link && page_) link->Unregister(page_);
  host_ = nullptr;
  parent_ = nullptr;
}

void ChromiumBrowser::Destroy() {
  Disconnect();
  if (BridgeLink* link = BridgeLink::Get(); link && page_) {
    link->Request({L"close", std::to_wstring(page_)});
  }
  // Reset even when the close request failed, so later calls fail softly.
  page_ = 0;
  has_document_ = false;
}

void ChromiumBrowser::Resize(const RECT& client) {
  BridgeLink* link = BridgeLink::Get();
  if (!link || !page_) return;
  link->Request({L"resize", std::to_wstring(page_), std::to_wstring(client.right - client.left),
                 std::to_wstring(client.bottom - client.top)});
}

HRESULT ChromiumBrowser::Navigate(const std::wstring& url) {
  BridgeLink* link = BridgeLink::Get();
  if (!link || !page_) return E_FAIL;
  location_ = url;
  has_document_ = false;
  return link->Request({L"navigate", std::to_wstring(page_), url}) ? S_OK : E_FAIL;
}

std::wstring ChromiumBrowser::Title() {
  BridgeLink* link = BridgeLink::Get();
  if (!link || !page_ || !has_document_) return {};
  const auto answer = link->Request({L"title", std::to_wstring(page_)});
  return answer && !answer->empty() ? (*answer)[0] : std::wstring();
}

HRESULT ChromiumBrowser::ExecScript(const std::wstring& text) {
  BridgeLink* link = BridgeLink::Get();
  if (!link || !page_ || !has_document_) return S_FALSE;
  // A refused or unanswered request is reported as a failed script run.
  return link->Request({L"exec", std::to_wstring(page_), text}) ? S_OK : kScriptFailed;
}

// The frame argument is ignored; only the top-level document is listed.
std::vector<std::unique_ptr<fx::PageElement>> ChromiumBrowser::Elements(IDispatch*) {
  std::vector<std::unique_ptr<fx::PageElement>> elements;
  BridgeLink* link = BridgeLink::Get();
  if (!link || !page_ || !has_document_) return elements;
  const auto answer = link->Request({L"elements", std::to_wstring(page_)});
  if (!answer) return elements;
  constexpr size_t kFieldsPerElement = 7;
  // Incomplete trailing fields are dropped: 15 fields give elements 0 and 1 (i = 0 and 7), and at
  // i = 14 the loop stops since 21 exceeds 15.
  for (size_t i = 0; i + kFieldsPerElement <= answer->size(); i += kFieldsPerElement) {
    elements.push_back(std::make_unique<ChromiumElement>(
        page_, static_cast<int>(i / kFieldsPerElement), answer->data() + i));
  }
  return elements;
}

IDispatch* ChromiumBrowser::External() { return host_ ? host_->GetExternal() : nullptr; }

void ChromiumBrowser::Completed(const std::wstring& url) {
  // After Disconnect a completion is dropped and has_document_ stays false.
  if (!host_) return;
  has_document_ = true;
  // Only top-level documents report; they carry no frame object of their own.
  host_->OnBrowserDocumentComplete(nullptr /*frame*/, url);
}

}  // namespace preview
