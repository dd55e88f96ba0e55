// Winsock before windows.h, which the link's header brings.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "preview/bridge_link.h"

#include <cstdio>
#include <cwchar>
#include <memory>

#include "framework/owner.h"
#include "framework/text.h"
#include "tray/tray_icon.h"
#include "preview/browser_chromium.h"

namespace preview {

namespace {

// WSAAsyncSelect posts this when the socket has data or closes; WindowProc answers it by reading
// and handling every whole line.
constexpr UINT kSocketMessage = WM_APP + 1;
// HandleLine posts this for each queued "complete" line, so DeliverCompletions runs from the
// message loop and not inside Request's wait.
constexpr UINT kCompletionMessage = WM_APP + 2;
// Class of the message-only window that receives both messages; Connect registers it.
constexpr wchar_t kWindowClass[] = L"MiravoltPreviewLink";
// The error a script engine raises for a member its object does not have.
constexpr HRESULT kNoSuchMember = static_cast<HRESULT>(0x800A01B6);

// The link lives from Connect to the end of the process; its socket and window go with it.
BridgeLink* g_link = nullptr;

// Gives a hex digit's value in either letter case, or -1 so that UnescapeField can keep a
// malformed escape as literal text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Percent-escapes the tab and newlines that split fields and lines, and the percent sign itself so
// the escape can be undone: "a\tb%" becomes "a%09b%25". Other bytes, UTF-8 sequences included,
// pass through unchanged.
std::string EscapeField(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      char code[4];
      // code holds four bytes: the percent sign, two hex digits and the terminator.
      std::snprintf(code, sizeof(code), "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses EscapeField. A percent sign not followed by two hex digits, such as a trailing "%4", is
// kept as it is.
std::string UnescapeField(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The test i + 2 < size keeps both digit reads inside the string.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A value of a page's call ("s..." string, "i..." integer, "d..." double, "b0"/"b1", "n"
// null, "u" undefined) as the VARIANT a script engine would pass.
void ValueToVariant(const std::wstring& field, VARIANT* out) {
  ::VariantInit(out);
  // An empty field counts as undefined and so leaves VT_EMPTY.
  const wchar_t kind = field.empty() ? L'u' : field[0];
  const std::wstring text = field.empty() ? std::wstring() : field.substr(1);
  switch (kind) {
    case L's':
      out->vt = VT_BSTR;
      out->bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      break;
    case L'i':
      out->vt = VT_I4;
      // wcstol gives 0 when there are no digits, so a bare "i" becomes 0.
      out->lVal = static_cast<LONG>(std::wcstol(text.c_str(), nullptr, 10));
      break;
    case L'd':
      out->vt = VT_R8;
      out->dblVal = std::wcstod(text.c_str(), nullptr);
      break;
    case L'b':
      out->vt = VT_BOOL;
      // Only "b1" is true; "b0" and any other text are false.
      out->boolVal = text == L"1" ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case L'n':
      out->vt = VT_NULL;
      break;
    default:
      break;  // VT_EMPTY: undefined
  }
}

// A result as the page sees it: numbers, strings, booleans, null and undefined; other kinds
// go through their string form.
std::wstring VariantToValue(VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
      return L"u";
    case VT_NULL:
      return L"n";
    case VT_BOOL:
      return value.boolVal ? L"b1" : L"b0";
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    // Small integer kinds widen to VT_I4 and print as "i" and the decimal. VT_UI4, VT_UINT and
    // 64-bit integers are not listed here, so they fall through to the double form below.
    case VT_UI2: {
      fx::UniqueVariant i4;
      if (SUCCEEDED(::VariantChangeType(i4.get(), &value, 0, VT_I4))) {
        return L"i" + std::to_wstring(i4->lVal);
      }
      return L"u";
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return L"u";  // objects do not cross to the page
    default:
      break;
  }
  fx::UniqueVariant number;
  // Strings are kept out of the number form, so "12" reaches the page as "s12" and not as a
  // number. Any other kind that converts, such as VT_R4 or VT_DATE, prints with %.17g, which is
  // enough digits to read the same double back.
  if (value.vt != VT_BSTR && SUCCEEDED(::VariantChangeType(number.get(), &value, 0, VT_R8))) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%.17g", number->dblVal);
    return std::wstring(L"d") + text;
  }
  fx::UniqueVariant string;
  if (SUCCEEDED(::VariantChangeType(string.get(), &value, 0, VT_BSTR)) && string->bstrVal) {
    return L"s" + std::wstring(string->bstrVal, ::SysStringLen(string->bstrVal));
  }
  // A BSTR that will not convert still gives "s", the empty string; any other unconvertible kind
  // is undefined.
  return value.vt == VT_BSTR ? L"s" : L"u";
}

// Calls name on the page's external object with the arguments, as a script engine calls a
// method: the answer is "ok" and the value, or "err", the HRESULT and its description.
Fields CallExternal(IDispatch* external, const std::wstring& name, const Fields& args) {
  // With no external object, the answer carries the same code a missing member gives, but with an
  // empty description.
  if (!external) return {L"err", std::to_wstring(static_cast<unsigned>(kNoSuchMember)), L""};
  std::wstring mutable_name = name;
  // GetIDsOfNames takes non-const name pointers, hence the copy.
  LPOLESTR names[] = {mutable_name.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
    return {L"err", std::to_wstring(static_cast<unsigned>(kNoSuchMember)),
            L"Object doesn't support this property or method"};
  }
  // Arguments go right to left.
  std::unique_ptr<VARIANT[]> values(new VARIANT[args.size() ? args.size() : 1]);
  for (size_t i = 0; i < args.size(); ++i) ValueToVariant(args[i], &values[args.size() - 1 - i]);
  DISPPARAMS params{values.get(), nullptr, static_cast<UINT>(args.size()), 0};
  fx::UniqueVariant result;
  EXCEPINFO error{};
  UINT bad_argument = 0;
  HRESULT hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                result.get(), &error, &bad_argument);
  // Frees the strings that ValueToVariant allocated.
  for (size_t i = 0; i < args.size(); ++i) ::VariantClear(&values[i]);
  // Owning the EXCEPINFO strings frees them on every return path, whether the call failed or not.
  fx::UniqueBstr description(error.bstrDescription);
  fx::UniqueBstr source(error.bstrSource);
  fx::UniqueBstr help(error.bstrHelpFile);
  if (FAILED(hr)) {
    // Invoke may leave EXCEPINFO to be filled on demand; after the callback runs, the earlier
    // description is released and the new one is taken.
    if (hr == DISP_E_EXCEPTION && error.pfnDeferredFillIn) {
      error.pfnDeferredFillIn(&error);
      description.reset();
      *description.put() = error.bstrDescription;
    }
    // A DISP_E_EXCEPTION that carries a failing scode reports that scode, as a script would see
    // the thrown error.
    if (hr == DISP_E_EXCEPTION && FAILED(error.scode)) hr = error.scode;
    const std::wstring text =
        description ? std::wstring(description.get(), ::SysStringLen(description.get())) : L"";
    // The HRESULT goes out as an unsigned decimal: 0x800A01B6 becomes "2148139446".
    return {L"err", std::to_wstring(static_cast<unsigned>(hr)), text};
  }
  return {L"ok", VariantToValue(*result.get())};
}

}  // namespace

// Turns fields into one protocol line: each field as escaped UTF-8, joined by tabs and ended by a
// newline. {"c","7","ok"} becomes "c\t7\tok\n".
std::string EncodeLine(const Fields& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += EscapeField(fx::ToUtf8(fields[i]));
  }
  return line + "\n";
}

// Splits at every tab, so an empty line gives one empty field and "a\t" gives "a" and "". For the
// last field tab is npos, and substr clamps the huge length to the rest of the line.
Fields DecodeLine(const std::string& line) {
  Fields fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(fx::FromUtf8(UnescapeField(line.substr(start, tab - start))));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

BridgeLink* BridgeLink::Get() { return g_link; }

// Allows one link per process: a second Connect, or a port outside 1 to 65535, fails at once.
bool BridgeLink::Connect(int port, const std::wstring& secret) {
  if (g_link || port <= 0 || port > 65535) return false;
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  // Turns off Nagle's batching, which would hold back each short line while a request waits for
  // its answer.
  const BOOL no_delay = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
               sizeof(no_delay));
  // The socket is still blocking here, so connect waits for the outcome.
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::closesocket(s);
    return false;
  }
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &WindowProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassW(&window_class);
  // HWND_MESSAGE makes a message-only window: it is never shown and only receives messages.
  HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr /*menu*/, window_class.hInstance, nullptr);
  if (!window) {
    ::closesocket(s);
    return false;
  }
  auto* link = new BridgeLink();
  link->socket_ = s;
  link->window_ = window;
  // The greeting goes out while the socket still blocks, so it is the first line the bridge
  // receives.
  link->Send({L"hello", secret});
  // Non-blocking from here on; arrivals are announced to the window.
  if (::WSAAsyncSelect(s, window, kSocketMessage, FD_READ | FD_CLOSE) != 0) {
    ::DestroyWindow(window);
    ::closesocket(s);
    delete link;
    return false;
  }
  // The link is published only after every step has succeeded; until then Get and WindowProc see
  // null.
  g_link = link;
  return true;
}

// Both custom messages are ignored until g_link is set; every other message goes to
// DefWindowProcW.
LRESULT CALLBACK BridgeLink::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    if (g_link && message == kSocketMessage) {
      // Receive(0) polls without waiting. False means the peer closed or the socket failed, and
      // Lost then ends the process.
      if (!g_link->Receive(0)) {
        g_link->Lost();
      } else {
        g_link->HandleLines();
      }
      return 0;
    }
    if (g_link && message == kCompletionMessage) {
      g_link->DeliverCompletions();
      return 0;
    }
  } catch (...) {
    return 0;  // nothing escapes into the window manager
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Waits up to timeout_ms for data, then drains what has arrived into received_. Returns true on a
// timeout or when the socket would block, and false once the link is lost; every later call then
// returns false at once.
bool BridgeLink::Receive(DWORD timeout_ms) {
  if (lost_) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_, &readable);
  // 1500 ms becomes 1 s and 500000 µs; 0 makes select a pure poll.
  timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
  // A select error also counts as "nothing yet" and returns true.
  if (::select(0 /*ignored*/, &readable, nullptr, nullptr, &wait) <= 0) return true;
  char buffer[16384];
  for (;;) {
    const int got = ::recv(socket_, buffer, sizeof(buffer), 0);
    if (got > 0) {
      received_.append(buffer, static_cast<size_t>(got));
      continue;
    }
    // recv returning 0 is an orderly close. That, or any error other than WSAEWOULDBLOCK, marks
    // the link lost.
    if (got < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) return true;
    lost_ = true;
    return false;
  }
}

// A partial line stays in received_ until its newline arrives. A trailing carriage return is
// dropped, so CRLF line ends work as well.
void BridgeLink::HandleLines() {
  for (;;) {
    const size_t end = received_.find('\n');
    if (end == std::string::npos) return;
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    HandleLine(DecodeLine(line));
  }
}

// Handles three line kinds: "r id ..." stores an answer for Request, "complete page url" queues a
// completion, and "x id kind ..." is a question from the bridge. Short lines and any other lines
// are ignored.
void BridgeLink::HandleLine(const Fields& fields) {
  if (fields.size() >= 3 && fields[0] == L"r") {
    // A second answer with the same id replaces the first.
    answers_[fields[1]] = Fields(fields.begin() + 2, fields.end());
    return;
  }
  if (fields.size() >= 3 && fields[0] == L"complete") {
    // A page field that is not a number gives page 0.
    completions_.emplace_back(static_cast<int>(std::wcstol(fields[1].c_str(), nullptr, 10)),
                              fields[2]);
    // Delivered from the message loop, never inside a wait for an answer.
    ::PostMessageW(window_, kCompletionMessage, 0, 0);
    return;
  }
  if (fields.size() < 3 || fields[0] != L"x") return;
  const std::wstring& id = fields[1];
  const std::wstring& kind = fields[2];
  // Handles "x id call page name args...". An unknown page leaves external null, and CallExternal
  // then answers with the no-such-member error.
  if (kind == L"call" && fields.size() >= 5) {
    const int page = static_cast<int>(std::wcstol(fields[3].c_str(), nullptr, 10));
    const auto found = pages_.find(page);
    fx::ComPtr<IDispatch> external;
    if (found != pages_.end()) *external.put() = found->second->External();
    Answer(id, CallExternal(external.get(), fields[4], Fields(fields.begin() + 5, fields.end())));
  } else if (kind == L"windows") {
    // Adds 14 fields per window after "ok": handle, page, title, the four rect edges, visibility,
    // alpha, owner handle and the four edges of the region's box.
    Fields answer{L"ok"};
    for (const auto& [page, browser] : pages_) {
      HWND hwnd = browser->parent();
      // Pages whose parent window is gone are skipped.
      if (!::IsWindow(hwnd)) continue;
      wchar_t title[512] = L"";
      ::GetWindowTextW(hwnd, title, static_cast<int>(sizeof(title) / sizeof(title[0])));
      RECT rect{};
      ::GetWindowRect(hwnd, &rect);
      BYTE alpha = 255;
      DWORD flags = 0;
      // Alpha stays 255 unless the window is layered with LWA_ALPHA set; a failed query, or
      // layering by color key only, resets it to 255.
      if ((::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) &&
          (!::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA))) {
        alpha = 255;
      }
      const HWND owner = ::GetWindow(hwnd, GW_OWNER);
      RECT region{};
      fx::UniqueRegion shape(::CreateRectRgn(0, 0, 0, 0));
      // A window without a region, where GetWindowRgn gives ERROR, reports an all-zero box.
      if (!shape || ::GetWindowRgn(hwnd, shape.get()) == ERROR) {
        region = {};
      } else {
        ::GetRgnBox(shape.get(), &region);
      }
      answer.insert(
          answer.end(),
          {std::to_wstring(static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd))),
           std::to_wstring(page), title, std::to_wstring(rect.left), std::to_wstring(rect.top),
           std::to_wstring(rect.right), std::to_wstring(rect.bottom),
           ::IsWindowVisible(hwnd) ? L"1" : L"0", std::to_wstring(alpha),
           std::to_wstring(static_cast<long long>(reinterpret_cast<INT_PTR>(owner))),
           std::to_wstring(region.left), std::to_wstring(region.top), std::to_wstring(region.right),
           std::to_wstring(region.bottom)});
    }
    Answer(id, answer);
  } else if (kind == L"tray") {
    Fields answer{L"ok"};
    HMENU menu = tray::Tray().menu.get();
    const int count = menu ? ::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = L"";
      ::GetMenuStringW(menu, static_cast<UINT>(i), text,
                       static_cast<int>(sizeof(text) / sizeof(text[0])), MF_BYPOSITION);
      answer.push_back(text);
      // An item that opens a submenu reports -1 as its id.
      answer.push_back(std::to_wstring(static_cast<int>(::GetMenuItemID(menu, i))));
    }
    Answer(id, answer);
  } else if (kind == L"quit") {
    // The answer is sent first, because nothing runs after ExitProcess.
    Answer(id, {L"ok"});
    // The run is over: the bridge closes chromium next. Page windows need no goodbye.
    ::ExitProcess(0);
  } else {
    // An unknown kind still gets an answer, so the bridge's wait ends.
    Answer(id, {L"err", L"unknown question"});
  }
}

// Sends an answer as "c id fields...", echoing the bridge's id.
void BridgeLink::Answer(const std::wstring& id, const Fields& fields) {
  Fields line{L"c", id};
  line.insert(line.end(), fields.begin(), fields.end());
  Send(line);
}

// Sends the whole line, waiting up to a second at a time while the socket would block. It stops
// once lost_ is set, and the rest of the line is dropped.
void BridgeLink::Send(const Fields& fields) {
  const std::string line = EncodeLine(fields);
  size_t sent = 0;
  while (sent < line.size() && !lost_) {
    const int n = ::send(socket_, line.data() + sent, static_cast<int>(line.size() - sent), 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(socket_, &writable);
      timeval wait{1, 0};
      ::select(0 /*ignored*/, nullptr, &writable, nullptr, &wait);
    } else {
      lost_ = true;
    }
  }
}

// Sends "id fields..." and blocks until the matching "r" line arrives. Other lines are handled
// meanwhile: questions are answered and completions only queued. Returns the fields after "ok",
// nullopt for any other answer, and a lost link ends the process.
std::optional<Fields> BridgeLink::Request(const Fields& fields) {
  // Ids count up for each request, so each answer matches one request.
  const std::wstring id = std::to_wstring(next_id_++);
  Fields line{id};
  line.insert(line.end(), fields.begin(), fields.end());
  Send(line);
  for (;;) {
    const auto found = answers_.find(id);
    if (found != answers_.end()) {
      Fields answer = std::move(found->second);
      answers_.erase(found);
      if (answer.empty() || answer[0] != L"ok") return std::nullopt;
      answer.erase(answer.begin());
      return answer;
    }
    // A timeout returns true and the loop waits again; only a lost link leaves this loop.
    if (!Receive(1000)) {
      Lost();
      return std::nullopt;
    }
    HandleLines();
  }
}

void BridgeLink::DeliverCompletions() {
  while (!completions_.empty()) {
    // The pair is copied by value because pop_front destroys the front element.
    const auto [page, url] = completions_.front();
    completions_.pop_front();
    const auto found = pages_.find(page);
    // Completions for pages not in pages_ are dropped.
    if (found != pages_.end()) found->second->Completed(url);
  }
}

// Exit code 3 marks a lost bridge.
void BridgeLink::Lost() {
  // Without its bridge no page can show or answer anything: the run is over.
  std::fputs("miravolt-preview: the bridge has gone\n", stderr);
  ::ExitProcess(3);
}

}  // namespace preview
