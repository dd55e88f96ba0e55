// The script interface as pages are written against it: every name of each page window class
// in lookup order, with its parameter and result kinds. Two rows swapped, a kind changed or a
// table chained to the wrong base shows here.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "host/page_window.h"
#include "host/scripted_page_dialog.h"
#include "main_window/main_window.h"

namespace {

// The main window's network methods, then the scripted page dialog's services, then the page
// window's methods: "Name(parameter kinds) result kind".
const char* const kInterface[] = {
    // Network methods (6)
    "GetProxyType() I4",
    "DisableProxy() none",
    "SetAutoConfigProxy(BSTR) none",
    "GetNetworkInfo() BOOL",
    "GetCurrDownloadTotal() I4",
    "GetCurrUploadTotal() I4",
    // Services (59)
    "GetVersion() BSTR",
    "GetInstallDate() BSTR",
    "GetSourceID() BSTR",
    "GetClientID() BSTR",
    "StartReportZh(BSTR,BSTR) none",
    "StartReport(BSTR,BSTR) none",
    "InitReport(BSTR,BSTR,BSTR,BSTR,BOOL) none",
    "ReportWait() none",
    "GetCommandLine() BSTR",
    "ShellExecute(BSTR,BSTR) I4",
    "GetPair(BSTR) BSTR",
    "InsertPair(BSTR,BSTR) none",
    "GetCommonAppDataPath() BSTR",
    "GetCommonDesktopPath() BSTR",
    "GetCommonDocumentsPath() BSTR",
    "GetCommonStartMenuPath() BSTR",
    "GetCommonStartupPath() BSTR",
    "GetCommonProgramFilesPath() BSTR",
    "GetUserAppDataPath() BSTR",
    "GetUserLocalAppDataPath() BSTR",
    "GetUserDesktopPath() BSTR",
    "GetUserDocumentsPath() BSTR",
    "GetUserStartMenuPath() BSTR",
    "GetUserStartupPath() BSTR",
    "GetUserProgramFilesPath() BSTR",
    "GetSystemPath() BSTR",
    "GetWindowsPath() BSTR",
    "GetAppCurrentPath() BSTR",
    "RegReadString(BSTR,BSTR) BSTR",
    "RegReadInt(BSTR,BSTR) I4",
    "RegWriteString(BSTR,BSTR,BSTR) BOOL",
    "RegWriteInt(BSTR,BSTR,I4) BOOL",
    "ReadConfig(BSTR,BSTR,BSTR) BSTR",
    "WriteConfig(BSTR,BSTR,BSTR,BSTR) BOOL",
    "ReadFileContent(BSTR) BSTR",
    "WriteFileContent(BSTR,BSTR) BOOL",
    "DeleteFile(BSTR) BOOL",
    "MoveFile(BSTR,BSTR) BOOL",
    "FileExist(BSTR) BOOL",
    "CreateDirectory(BSTR) BOOL",
    "DeleteDirectory(BSTR) BOOL",
    "DirectoryExist(BSTR) BOOL",
    "FileExists(BSTR) BOOL",
    "CreateShortcut(BSTR,BSTR,BSTR,BSTR,BSTR,BSTR) BOOL",
    "GetCurrWindowText() BSTR",
    "FindWindowByName(BSTR) I4",
    "IsWindowVisible() BOOL",
    "SendMessage(I4,I4,I4,I4) I4",
    "PostMessage(I4,I4,I4,I4) I4",
    "ShowTray(BSTR,BSTR) none",
    "ShowTip(BSTR,BSTR,I4) none",
    "FreeTray() none",
    "SetProcessWorkingSetSize() none",
    "DownLoadFile(BSTR,BSTR) BOOL",
    "UploadFile(BSTR,BSTR,BSTR,BSTR,BSTR) BOOL",
    "GetStringFromUrl(BSTR,BSTR) BSTR",
    "PostDataToUrl(BSTR,BSTR,I4,BSTR) BSTR",
    "CreateSplitWeb(BSTR,BSTR,BSTR,BSTR,BSTR) I4",
    "ShellExecuteAndWait(BSTR,BSTR,BSTR,I4,I4) I4",
    // Window methods (13)
    "MinWindow() none",
    "MaxWindow() none",
    "CloseWindow(I4) I4",
    "Show(BOOL) none",
    "Hide() none",
    "CenterOnParent() none",
    "CenterOnScreen() none",
    "Move(I4,I4) none",
    "SetSize(I4,I4) none",
    "SetWindowRound(I4,I4,I4) none",
    "SetTransparent(I4) none",
    "NewInstance(BOOL,BSTR,BSTR) I4",
    "DrapAndDrop() none",
};
// These are the row counts of the three sections of kInterface. The static_assert in the test ties
// them to the table's length.
constexpr std::size_t kNetworkCount = 6;
constexpr std::size_t kServiceCount = 59;
constexpr std::size_t kWindowCount = 13;

// Produces the text used in kInterface. A value outside the four cases gives "?", which shows as a
// mismatched row.
std::string KindName(fx::Kind kind) {
  switch (kind) {
    case fx::Kind::kNone:
      return "none";
    case fx::Kind::kBstr:
      return "BSTR";
    case fx::Kind::kI4:
      return "I4";
    case fx::Kind::kBool:
      return "BOOL";
  }
  return "?";
}

// Narrows each wchar_t of the name to a char, which is right only for ASCII names. Parameters are
// joined by commas without spaces, and no parameters give "()". For example, Move with two I4
// parameters and no result reads "Move(I4,I4) none".
std::string Describe(const fx::DispatchEntry& entry) {
  std::string text;
  for (const wchar_t* c = entry.name; *c; ++c) text += static_cast<char>(*c);
  text += "(";
  for (std::size_t i = 0; i < entry.param_count; ++i) {
    if (i) text += ",";
    text += KindName(entry.params[i]);
  }
  return text + ") " + KindName(entry.result);
}

// Every entry in the order a name lookup visits them: own table first, then each base's.
std::vector<std::string> InterfaceOf(const fx::DispatchTarget& object) {
  std::vector<std::string> names;
  // Follows base pointers until a null one, so the derived table's entries come first.
  for (const fx::DispatchTable* t = object.GetDispatchTable(); t; t = t->base) {
    for (std::size_t i = 0; i < t->count; ++i) names.push_back(Describe(t->entries[i]));
  }
  return names;
}

// How many entries each table of the chain holds, own table first; empty tables left out.
std::vector<std::size_t> TableSizesOf(const fx::DispatchTarget& object) {
  std::vector<std::size_t> sizes;
  for (const fx::DispatchTable* t = object.GetDispatchTable(); t; t = t->base) {
    // Empty tables are skipped, so a chain that holds an empty table still compares equal to the
    // expected sizes.
    if (t->count) sizes.push_back(t->count);
  }
  return sizes;
}

// Each class's list is a suffix of kInterface, because its own table comes first and its bases
// follow. The main window skips nothing, the scripted page skips the 6 network rows, and the plain
// page skips 6 + 59 = 65 rows.
std::vector<std::string> Expected(std::size_t skip) {
  return std::vector<std::string>(std::begin(kInterface) + skip, std::end(kInterface));
}

TEST(Interface, EachClassOffersItsNamesAndKindsInLookupOrder) {
  static_assert(std::size(kInterface) == kNetworkCount + kServiceCount + kWindowCount);
  CCorvane main_window(L"page.html", L".container", nullptr);
  CBaseDHtmlPgDlg scripted(L"page.html", L".container", nullptr);
  CBaseDHtmlDlg plain(L"page.html", L".container", nullptr);
  const struct {
    const char* what;
    // The references bind to the three windows above, which outlive the loop.
    const fx::DispatchTarget& object;
    std::vector<std::size_t> tables;
    std::vector<std::string> names;
  } cases[] = {
      {"main window", main_window, {kNetworkCount, kServiceCount, kWindowCount}, Expected(0)},
      {"scripted page", scripted, {kServiceCount, kWindowCount}, Expected(kNetworkCount)},
      {"plain page", plain, {kWindowCount}, Expected(kNetworkCount + kServiceCount)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The table sizes are checked first, so a table chained to the wrong base shows as a size
    // mismatch as well as in the rows.
    EXPECT_EQ(TableSizesOf(c.object), c.tables);
    const std::vector<std::string> names = InterfaceOf(c.object);
    // ASSERT, so the row loop never indexes past the end of the shorter vector.
    ASSERT_EQ(names.size(), c.names.size());
    // The row number locates a swapped or changed row within kInterface's order.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], c.names[i]) << "row " << i;
  }
}

}  // namespace
