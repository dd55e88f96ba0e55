// The connection of miravolt-preview to its bridge on the Linux side: one loopback TCP
// connection carrying lines of tab-separated fields ("%", tab, CR and LF written as %XX).
// The program asks (open, navigate, elements, exec, ...) and waits for each answer; while it
// waits, and whenever its message loop runs, it answers the bridge's questions: a page calling
// its window's script interface, the list of page windows, the tray menu, the end of the run.
// Waiting serves those questions in place, so a page that calls back into its window while
// native code runs script in it does not deadlock. UI thread only.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace preview {

class ChromiumBrowser;
using Fields = std::vector<std::wstring>;

class BridgeLink {
 public:
  // The link of the process, or null before Connect succeeded.
  static BridgeLink* Get();

  // Connects to 127.0.0.1:port and introduces itself with the secret. Returns false (and
  // leaves no link) when it cannot.
  static bool Connect(int port, const std::wstring& secret);

  // Sends one request and waits for its answer, serving the bridge's questions meanwhile.
  // Returns the answer's fields, or nothing when the bridge refused the request or is gone.
  std::optional<Fields> Request(const Fields& fields);

  // Pages of this process by the number the bridge gave them; a browser registers while its
  // host may be called.
  void Register(int page, ChromiumBrowser* browser) { pages_[page] = browser; }
  void Unregister(int page) { pages_.erase(page); }

 private:
  BridgeLink() = default;
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Reads what has arrived, waiting up to timeout_ms for the first bytes. False once the
  // connection is gone.
  bool Receive(DWORD timeout_ms);
  // Handles every complete line received so far.
  void HandleLines();
  void HandleLine(const Fields& fields);
  void Answer(const std::wstring& id, const Fields& fields);
  void Send(const Fields& fields);
  void DeliverCompletions();
  void Lost();

  UINT_PTR socket_ = ~UINT_PTR{0};  // a SOCKET; kept for the life of the process
  HWND window_ = nullptr;
  std::string received_;
  unsigned next_id_ = 1;
  std::map<std::wstring, Fields> answers_;
  std::deque<std::pair<int, std::wstring>> completions_;
  std::map<int, ChromiumBrowser*> pages_;
  bool lost_ = false;
};

// Pure helpers of the line format, exposed for the program's own checks.
std::string EncodeLine(const Fields& fields);
Fields DecodeLine(const std::string& line);

}  // namespace preview
