#include "host/split_web.h"

#include <windowsx.h>

#include "framework/text.h"
#include "host/split_rules.h"

namespace {

constexpr int kBodyCreationWidth = 800;
constexpr int kBodyCreationHeight = 600;
constexpr UINT kPlacementDelayMs = 100;

host::Rect ToRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// True while the window still belongs to that object. Compares addresses only, so it is safe
// to ask after a nested message loop may have freed the object.
bool StillAttached(HWND hwnd, const fx::Dialog* object) {
  return hwnd && fx::Dialog::FromHandle(hwnd) == object;
}

void MakeOpaque(HWND hwnd) { ::SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA); }

void MakeTopmost(HWND hwnd) {
  ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace

// ---- the frame ---------------------------------------------------------------------------

const fx::MessageEntry CBaseSplitWeb::kMessageEntries[] = {
    fx::On<&CBaseSplitWeb::OnMove>(WM_MOVE),
};
const fx::MessageTable CBaseSplitWeb::kMessages =
    fx::MakeMessageTable(&CBaseDHtmlPgDlg::kMessages, kMessageEntries);

CBaseSplitWeb::CBaseSplitWeb(const std::wstring& frame_page, const std::wstring& frame_element,
                             const std::wstring& body_page, const std::wstring& body_element,
                             const std::wstring& title, HWND parent)
    : CBaseDHtmlPgDlg(frame_page, frame_element, parent),
      m_strBodyPage(body_page),
      m_strBodyElement(body_element),
      m_strTitleText(title) {}

const fx::MessageTable* CBaseSplitWeb::GetMessageTable() const { return &kMessages; }

CBaseSplitBodyWeb* CBaseSplitWeb::Body() const {
  return StillAttached(m_hBodyWindow, m_pBody) ? m_pBody : nullptr;
}

void CBaseSplitWeb::OnDocumentComplete(IDispatch* frame, const std::wstring& url) {
  fx::HtmlDialog::OnDocumentComplete(frame, url);
  SetupDocument(frame, url);
  // A frame inside the frame page completing is no new frame page: the body stays.
  if (!IsTopLevelDocument(url)) return;
  // No opacity timer: the frame stays transparent until its body has been placed.
  if (hwnd()) CreateBody();
}

void CBaseSplitWeb::CreateBody() {
  CBaseSplitBodyWeb* earlier = Body();
  auto* body = new CBaseSplitBodyWeb(m_strBodyPage, m_strBodyElement, hwnd());
  if (!body->Create(hwnd())) {
    delete body;
    return;
  }
  body->set_auto_delete(true);
  ::ShowWindow(body->hwnd(), SW_HIDE);
  m_pBody = body;
  m_hBodyWindow = body->hwnd();
  // Only the newest body follows the frame; an earlier one left open would stay where it is,
  // a stray window over or beside the frame.
  if (earlier) ::DestroyWindow(earlier->hwnd());
}

LRESULT CBaseSplitWeb::OnMove(WPARAM, LPARAM lparam) {
  const LRESULT result = Default();
  CBaseSplitBodyWeb* body = Body();
  if (!body) return result;
  const host::Point at = host::BodyPositionInFrame(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam),
                                                   ToRect(body->m_rcElement));
  HWND body_window = body->hwnd();
  ::SetWindowPos(body_window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE);
  if (hwnd()) MakeTopmost(hwnd());
  if (::IsWindow(body_window)) MakeTopmost(body_window);
  return result;
}

// ---- the body ----------------------------------------------------------------------------

const fx::MessageEntry CBaseSplitBodyWeb::kMessageEntries[] = {
    fx::On<&CBaseSplitBodyWeb::OnTimer>(WM_TIMER),
    fx::On<&CBaseSplitBodyWeb::OnCreate>(WM_CREATE),
};
const fx::MessageTable CBaseSplitBodyWeb::kMessages =
    fx::MakeMessageTable(&CBaseDHtmlPgDlg::kMessages, kMessageEntries);

CBaseSplitBodyWeb::CBaseSplitBodyWeb(const std::wstring& page, const std::wstring& element,
                                     HWND parent)
    : CBaseDHtmlPgDlg(page, element, parent) {}

const fx::MessageTable* CBaseSplitBodyWeb::GetMessageTable() const { return &kMessages; }

LRESULT CBaseSplitBodyWeb::OnCreate(WPARAM wparam, LPARAM lparam) {
  if (CBaseDHtmlPgDlg::OnCreate(wparam, lparam) == -1) return -1;
  ::SetWindowPos(hwnd(), nullptr, 0, 0, kBodyCreationWidth, kBodyCreationHeight, SWP_NOMOVE);
  return 0;
}

void CBaseSplitBodyWeb::OnDocumentComplete(IDispatch* frame, const std::wstring& url) {
  fx::HtmlDialog::OnDocumentComplete(frame, url);
  SetupDocument(frame, url);
  // A frame inside the body page completing leaves the pair where it is, moved or not.
  if (!IsTopLevelDocument(url)) return;
  if (hwnd()) ::SetTimer(hwnd(), kSplitPlacementTimer, kPlacementDelayMs, nullptr);
}

LRESULT CBaseSplitBodyWeb::OnTimer(WPARAM, LPARAM) {
  // Stopped first: the frame page's scripts may run a nested message loop, in which the timer
  // must not place the pair a second time.
  ::KillTimer(hwnd(), kSplitPlacementTimer);
  PlaceInFrame();
  return 0;
}

CBaseSplitWeb* CBaseSplitBodyWeb::Frame() const {
  if (!hwnd()) return nullptr;
  return dynamic_cast<CBaseSplitWeb*>(fx::HtmlDialog::FromHandle(::GetWindow(hwnd(), GW_OWNER)));
}

void CBaseSplitBodyWeb::PlaceInFrame() {
  CBaseSplitWeb* frame = Frame();
  if (!frame) return;
  HWND body_window = hwnd();
  HWND frame_window = frame->hwnd();
  const fx::Dialog* const self = this;
  const fx::Dialog* const frame_object = frame;
  const host::Rect element = ToRect(m_rcElement);

  MakeOpaque(frame_window);
  const host::Rect fitted = host::FrameElementForBody(element);
  frame->m_rcElement = {fitted.left, fitted.top, fitted.right, fitted.bottom};
  ::SetWindowPos(frame_window, nullptr, 0, 0, fitted.right, fitted.bottom, SWP_NOMOVE);
  frame->ApplyElementRegion();

  // The frame page's scripts may close either window; after each, go on only while both
  // objects still have their windows. Their results are not needed: without jQuery or the
  // two elements the pair is still fitted, placed and shown.
  const host::Point container = host::ContainerSizeForFrame(fitted);
  frame->RunScript(fx::ToWide(host::ContainerScript(container.x, container.y)));
  if (!StillAttached(frame_window, frame_object) || !StillAttached(body_window, self)) return;
  frame->RunScript(fx::ToWide(host::TitleScript(fx::AsU16(frame->m_strTitleText))));
  if (!StillAttached(frame_window, frame_object) || !StillAttached(body_window, self)) return;

  frame->CenterOnScreen();
  RECT frame_rect{};
  ::GetWindowRect(frame_window, &frame_rect);
  const host::Point at = host::BodyPositionInFrame(frame_rect.left, frame_rect.top, element);
  ::SetWindowPos(body_window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE);

  MakeOpaque(frame_window);
  MakeOpaque(body_window);
  ::ShowWindow(body_window, SW_SHOWNORMAL);
}
