#include "updater/update_dialog.h"

#include <bcrypt.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "framework/application.h"
#include "framework/owner.h"
#include "framework/text.h"
#include "services/registry_key.h"
#include "services/registry_path_rules.h"
#include "services/registry_value_rules.h"
#include "updater/file_digest.h"
#include "updater/publisher_signature.h"
#include "updater/update_rules.h"

#if defined(__i386__)
// The records the updater hands the shell have the 32-bit platform's layout.
static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "SHELLEXECUTEINFOW of the 32-bit platform");
#endif

namespace {

constexpr DWORD kTempPathChars = 1024;
constexpr DWORD kProfileChars = 1024;
constexpr DWORD kClosePauseMs = 1000;
// Long enough to read the status line before the window goes.
constexpr DWORD kUpToDatePauseMs = 1000;
// The uninstall command may be longer than the page services' registry strings: up to 1023
// characters and a NUL.
constexpr DWORD kUninstallCommandBytes = 2048;
constexpr REGSAM kUninstallKeyAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr LPARAM kProgressRange = MAKELPARAM(0, 100);

const wchar_t kUninstallRoot[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kUninstallValue[] = L"UninstallString";
const wchar_t kDisplayVersionValue[] = L"DisplayVersion";
const wchar_t kSection[] = L"Update";
const wchar_t kStatusDownloading[] = L"正在下载安装程序。。。";
const wchar_t kStatusClosingClient[] = L"正在结束当前运行的版本。。。";
const wchar_t kStatusInstalling[] = L"正在安装新版本。。。";
const wchar_t kStatusUpToDate[] = L"当前已是最新版本。";
const wchar_t kFailureText[] = L"更新失败：无法下载最新版本。";

constexpr std::int32_t kStageDescription = 2;
constexpr std::int32_t kStageInstaller = 3;
constexpr std::int32_t kStageInstall = 4;

// The procedure's process-wide strings. UI thread only; each is set before it is used.
std::wstring g_strWorkFolder;     // temporary folder + product key
std::wstring g_strInstallerUrl;   // "InstallUrl" of the description file
std::wstring g_strInstallerName;  // its text after the last "/"

std::wstring TempPath() {
  wchar_t buffer[kTempPathChars];
  const DWORD n = ::GetTempPathW(kTempPathChars, buffer);
  return n > 0 && n < kTempPathChars ? std::wstring(buffer, n) : std::wstring();
}

void CreateFolderLevels(const std::wstring& folder) {
  // Levels that exist already fail harmlessly; a level that cannot be made shows up later as a
  // target file that cannot be created.
  for (const std::u16string& level : updater::FolderLevels(fx::AsU16(folder))) {
    ::CreateDirectoryW(fx::ToWide(level).c_str(), nullptr /* security */);
  }
}

struct UninstallEntry {
  std::wstring command;          // "UninstallString"
  std::wstring display_version;  // "DisplayVersion"
};

// A string value of key, read as the registry services read one; empty when it is missing, too
// long, of another type or not well-formed text.
std::wstring QueryUninstallString(HKEY key, const wchar_t* name) {
  std::vector<char> buffer(kUninstallCommandBytes);
  DWORD type = REG_NONE;
  DWORD size = kUninstallCommandBytes;
  const LSTATUS status = ::RegQueryValueExW(key, name, nullptr /* reserved */, &type,
                                            reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (status != ERROR_SUCCESS || size > kUninstallCommandBytes) return {};
  const std::optional<std::u16string> text =
      services::TextFromRegistryValue(type, std::string_view(buffer.data(), size));
  return text ? fx::ToWide(*text) : std::wstring();
}

UninstallEntry ReadUninstallEntry(const std::wstring& product_key) {
  const services::RegistryPath parts =
      services::SplitRegistryPath(fx::AsU16(kUninstallRoot + product_key));
  const HKEY root = RootKeyFromName(fx::AsWide(parts.root));
  const std::wstring sub_key = fx::ToWide(parts.sub_key);
  fx::UniqueKey key;
  if (root) {
    // Opened as the registry services open keys, creating it when missing. A standard user may
    // not write under the machine's keys: then the entry is opened for reading, which reads
    // the same values.
    LSTATUS status =
        ::RegCreateKeyExW(root, sub_key.c_str(), 0, nullptr /* class */, REG_OPTION_NON_VOLATILE,
                          kUninstallKeyAccess, nullptr /* security */, key.put(), nullptr);
    if (status != ERROR_SUCCESS) {
      status = ::RegOpenKeyExW(root, sub_key.c_str(), 0, KEY_READ, key.put());
    }
    if (status != ERROR_SUCCESS) key.reset();
  }
  UninstallEntry entry;
  if (key) {
    entry.command = QueryUninstallString(key.get(), kUninstallValue);
    entry.display_version = QueryUninstallString(key.get(), kDisplayVersionValue);
  }
  return entry;
}

bool CanOpenForReading(const std::wstring& path) {
  return static_cast<bool>(fx::UniqueFile(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr /* security */, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

std::wstring ReadProfileValue(const std::wstring& file, const wchar_t* key,
                              const wchar_t* default_text) {
  wchar_t buffer[kProfileChars] = {};
  const DWORD n =
      ::GetPrivateProfileStringW(kSection, key, default_text, buffer, kProfileChars, file.c_str());
  return std::wstring(buffer, n);
}

// A value of section "Update"; empty when the file cannot be opened or has no such key.
std::wstring ReadUpdateValue(const std::wstring& file, const wchar_t* key) {
  if (!CanOpenForReading(file)) return {};
  return ReadProfileValue(file, key, L"");
}

// A value of section "Update"; nothing when the file cannot be opened or has no such key, so
// that a key present with an empty value is told from a missing one.
std::optional<std::wstring> ReadPresentUpdateValue(const std::wstring& file, const wchar_t* key) {
  if (!CanOpenForReading(file)) return std::nullopt;
  // The reader hands out its default only for a missing key: the key is missing when each of
  // two different defaults comes back.
  std::wstring first = ReadProfileValue(file, key, L"0");
  if (first != L"0") return first;
  if (ReadProfileValue(file, key, L"1") == L"1") return std::nullopt;
  return first;
}

// The installer, held open so that nobody can change it until the handle is closed, when its
// size and SHA-256 digest are the ones the description names (each when it names one); no
// handle when the file cannot be read or either differs (a malformed expected digest never
// matches).
fx::UniqueFile OpenVerifiedInstaller(const std::wstring& path,
                                     const std::optional<std::wstring>& expected_hex,
                                     const std::optional<std::uint64_t>& expected_size) {
  fx::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr /* security */, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr /* template */));
  if (!file) return {};
  if (expected_size) {
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file.get(), &size) ||
        static_cast<std::uint64_t>(size.QuadPart) != *expected_size) {
      return {};
    }
  }
  if (expected_hex) {
    const std::optional<updater::Sha256Digest> digest = updater::Sha256OfFile(file.get());
    if (!digest || !updater::DigestMatchesHex(fx::AsU16(*expected_hex), *digest)) return {};
  }
  return file;
}

// A token no other program can predict, for the reports of one download; never 0, the lParam
// of a post that names none.
LPARAM NewDownloadToken() {
  std::uint32_t value = 0;
  while (value == 0) {
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr /* algorithm */, reinterpret_cast<PUCHAR>(&value),
                                          sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      // Without the generator the token still tells one download's reports from the next.
      static std::uint32_t counter = ::GetTickCount();
      value = ++counter;
    }
  }
  return static_cast<LPARAM>(value);
}

std::wstring EffectiveVersion(const std::wstring& app_version) {
  return fx::ToWide(updater::EffectiveVersion(fx::AsU16(app_version)));
}

std::wstring ApplicationName() {
  const fx::Application* app = fx::Application::Current();
  return app && !app->name().empty() ? app->name() : fx::ProgramName();
}

}  // namespace

// What a downloaded description says, as the profile reader returns it. Every value the
// procedure takes from the description is read here, and nothing of it is acted on before the
// checks in OnDescriptionArrived have passed.
struct CUpdateDlg::Description {
  std::wstring app_version;                    // "AppVersion"
  std::wstring install_url;                    // "InstallUrl"
  std::wstring installer_name;                 // its text after the last "/"
  std::optional<std::wstring> install_sha256;  // "InstallSha256"
  std::optional<std::wstring> install_size;    // "InstallSize"
  std::wstring expires;                        // "Expires"
  std::wstring signature;                      // "Signature"

  static Description Read(const std::wstring& file) {
    Description d;
    d.app_version = ReadUpdateValue(file, L"AppVersion");
    d.install_url = ReadUpdateValue(file, L"InstallUrl");
    d.installer_name = fx::ToWide(updater::FileNameFromUrl(fx::AsU16(d.install_url)));
    d.install_sha256 = ReadPresentUpdateValue(file, L"InstallSha256");
    d.install_size = ReadPresentUpdateValue(file, L"InstallSize");
    d.expires = ReadUpdateValue(file, L"Expires");
    d.signature = ReadUpdateValue(file, L"Signature");
    return d;
  }
};

const fx::MessageEntry CUpdateDlg::kMessageEntries[] = {
    fx::On<&CUpdateDlg::OnSysCommand>(WM_SYSCOMMAND),
    fx::On<&CUpdateDlg::OnPaint>(WM_PAINT),
    fx::On<&CUpdateDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
    fx::On<&CUpdateDlg::OnUpdateNotify>(WM_UPDATE_NOTIFY),
};
const fx::MessageTable CUpdateDlg::kMessages =
    fx::MakeMessageTable(&fx::Dialog::kMessages, kMessageEntries);

CUpdateDlg::CUpdateDlg(const std::wstring& url, const std::wstring& product_key,
                       const std::wstring& version_file, const std::wstring& client_title,
                       const std::wstring& display_name, HWND parent)
    : fx::Dialog(IDD_UPDATE, parent),
      m_hIcon(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_UPDATE))),
      m_strUrl(url),
      m_strProductKey(product_key),
      m_strVersionFile(version_file),
      m_strClientTitle(client_title),
      m_strTitle(L"「" + display_name + L"」升级程序"),
      m_pStage(std::make_shared<updater::DownloadLink>()) {}

CUpdateDlg::~CUpdateDlg() { m_pStage->window_gone = true; }

const fx::MessageTable* CUpdateDlg::GetMessageTable() const { return &kMessages; }

void CUpdateDlg::RequirePublisherSignature(std::wstring_view keys_text) {
  m_bSignatureRequired = !keys_text.empty();
  m_publisherKeys = updater::PublisherKeysFromText(fx::AsU16(keys_text));
}

BOOL CUpdateDlg::OnInitDialog() {
  fx::Dialog::OnInitDialog();
  m_hwndProgress = ::GetDlgItem(hwnd(), IDC_PROGRESS);
  m_hwndStatus = ::GetDlgItem(hwnd(), IDC_STATUS);
  ::SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  ::SetWindowTextW(hwnd(), m_strTitle.c_str());
  Prepare();
  return TRUE;
}

LRESULT CUpdateDlg::OnSysCommand(WPARAM, LPARAM) { return Default(); }

LRESULT CUpdateDlg::OnPaint(WPARAM, LPARAM) { return Default(); }

LRESULT CUpdateDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

LRESULT CUpdateDlg::OnUpdateNotify(WPARAM report, LPARAM value) {
  if (report == updater::kReportProgress) {
    if (m_bDownloading) ::SendMessageW(m_hwndProgress, PBM_SETPOS, static_cast<WPARAM>(value), 0);
    return 0;
  }
  // Any program on the desktop can post this message, and message boxes keep dispatching it:
  // only the report of the download under way, in its own stage, moves the procedure on.
  if (!updater::IsReportOfRunningDownload(m_bDownloading, m_pStage->stage, m_lDownloadToken, report,
                                          value)) {
    return 0;
  }
  m_bDownloading = false;
  if (report == updater::kReportFailed) {
    OnDownloadFailed();
  } else if (report == kStageDescription) {
    OnDescriptionArrived();
  } else if (report == kStageInstaller) {
    OnInstallerArrived();
  }
  return 0;
}

void CUpdateDlg::OnOK() { CloseByHand(); }

void CUpdateDlg::OnCancel() { CloseByHand(); }

void CUpdateDlg::CloseByHand() {
  if (!m_bEnding) RequestQuit(kExitClosedByHand);
  fx::Dialog::OnCancel();
}

void CUpdateDlg::OnWindowGone() {
  // A download still under way must not report to a window that no longer exists.
  m_pStage->window_gone = true;
}

void CUpdateDlg::RequestQuit(int code) {
  m_bEnding = true;
  ::PostQuitMessage(code);
}

void CUpdateDlg::SetStatus(const wchar_t* text) {
  ::SetWindowTextW(m_hwndStatus, text);
  // The steps that follow keep the thread busy: show the text now.
  ::UpdateWindow(hwnd());
}

void CUpdateDlg::Prepare() {
  m_pStage->stage = kStageDescription;
  g_strWorkFolder = TempPath() + m_strProductKey;
  CreateFolderLevels(g_strWorkFolder);
  const UninstallEntry entry = ReadUninstallEntry(m_strProductKey);
  m_strInstallDir = fx::ToWide(updater::InstallDirectoryFromCommand(fx::AsU16(entry.command)));
  m_strDisplayVersion = entry.display_version;
  // Whatever the description URL ends in, the file is kept under one name.
  m_strIniFile = g_strWorkFolder + L"\\Update.ini";
  m_strTarget = m_strIniFile;
  StartDownload(0, updater::kMaxDescriptionBytes);
}

void CUpdateDlg::StartDownload(std::uint64_t min_bytes, std::uint64_t max_bytes) {
  ::SendMessageW(m_hwndProgress, PBM_SETRANGE, 0, kProgressRange);
  ::SendMessageW(m_hwndProgress, PBM_SETPOS, 0, 0);
  m_lDownloadToken = NewDownloadToken();
  m_bDownloading = true;
  updater::DownloadRequest request;
  request.window = hwnd();
  request.url = m_strUrl;
  request.target = m_strTarget;
  request.agent = ApplicationName();
  request.link = m_pStage;
  request.token = m_lDownloadToken;
  request.min_bytes = min_bytes;
  request.max_bytes = max_bytes;
  request.rate_floor = m_rateFloor;
  // Without a worker no report would ever come and the dialog would wait for nothing.
  if (!updater::StartDownloadWorker(std::move(request))) {
    ::PostMessageW(hwnd(), WM_UPDATE_NOTIFY, updater::kReportFailed, m_lDownloadToken);
  }
}

void CUpdateDlg::OnDescriptionArrived() {
  ::SendMessageW(m_hwndProgress, PBM_SETPOS, 100, 0);
  const Description description = Description::Read(m_strIniFile);
  // Nothing an unsigned Update.ini asks for is acted on, not even "up to date".
  if (m_bSignatureRequired && !IsDescriptionSigned(description)) {
    OnDownloadFailed();
    return;
  }
  // A name with a path in it (..\..\x.exe) would write, and later run, a file outside the
  // work folder.
  if (!updater::IsSafeInstallerName(fx::AsU16(description.installer_name))) {
    OnDownloadFailed();
    return;
  }
  // The installer's size bounds its download. A signed description must state it; without a
  // key a description may leave it out, and then any size is taken.
  std::optional<std::uint64_t> install_size;
  if (description.install_size) {
    install_size = updater::InstallSizeFromText(fx::AsU16(*description.install_size));
    if (!install_size) {
      OnDownloadFailed();
      return;
    }
  } else if (m_bSignatureRequired) {
    OnDownloadFailed();
    return;
  }
  // Checked: from here on the description's values are the procedure's.
  g_strInstallerUrl = description.install_url;
  g_strInstallerName = description.installer_name;
  m_strInstallerSha256 = description.install_sha256;
  m_nInstallSize = install_size;
  m_strNewVersion = EffectiveVersion(description.app_version);
  // What is installed: the installed copy's own version file, else the version its uninstall
  // entry declares. Only when neither says anything is the description followed without a
  // comparison (and stands for both sides).
  const std::wstring version_file = m_strInstallDir + L"\\" + m_strVersionFile;
  bool installed_known = true;
  if (CanOpenForReading(version_file)) {
    m_strOldVersion = EffectiveVersion(ReadUpdateValue(version_file, L"AppVersion"));
  } else if (!m_strDisplayVersion.empty()) {
    m_strOldVersion = m_strDisplayVersion;
  } else {
    installed_known = false;
    m_strOldVersion = m_strNewVersion;
  }
  if (installed_known &&
      updater::CompareVersions(fx::AsU16(m_strNewVersion), fx::AsU16(m_strOldVersion)) <= 0) {
    EndUpToDate();
    return;
  }
  SetStatus(kStatusDownloading);
  m_pStage->stage = kStageInstaller;
  m_strUrl = g_strInstallerUrl;
  m_strTarget = g_strWorkFolder + L"\\" + g_strInstallerName;
  if (m_nInstallSize) {
    StartDownload(*m_nInstallSize, *m_nInstallSize);
  } else {
    StartDownload(0, updater::kNoSizeLimit);
  }
}

bool CUpdateDlg::IsDescriptionSigned(const Description& description) const {
  // The values acted on are the values checked: one reading of the file serves both.
  const updater::DescriptionValues values{description.app_version,
                                          description.install_url,
                                          description.install_sha256.value_or(L""),
                                          description.install_size.value_or(L""),
                                          description.expires,
                                          description.signature};
  return updater::IsDescriptionSigned(values, m_strProductKey, m_publisherKeys,
                                      updater::UtcNowSeconds());
}

void CUpdateDlg::OnInstallerArrived() {
  const std::wstring installer = g_strWorkFolder + L"\\" + g_strInstallerName;
  // Held until the installer has ended, so the file that runs is the file that was checked.
  fx::UniqueFile verified;
  if (m_strInstallerSha256 || m_nInstallSize) {
    verified = OpenVerifiedInstaller(installer, m_strInstallerSha256, m_nInstallSize);
    // An installer other than the one described is as good as none: nothing is run.
    if (!verified) {
      OnDownloadFailed();
      return;
    }
  }
  m_bEnding = true;
  m_pStage->stage = kStageInstall;
  // An empty title would match some unrelated untitled window.
  HWND client = m_strClientTitle.empty()
                    ? nullptr
                    : ::FindWindowW(nullptr /* any class */, m_strClientTitle.c_str());
  if (client) {
    // The client passes the request on to its page, which decides; it is not forced.
    ::PostMessageW(client, WM_CLOSE, 0, 0);
    SetStatus(kStatusClosingClient);
    ::Sleep(kClosePauseMs);
  }
  SetStatus(kStatusInstalling);

  SHELLEXECUTEINFOW run = {};
  run.cbSize = sizeof run;
  // No error box of the shell's own for an installer that cannot be started: nobody may be
  // there to close it, and the update would wait for it for ever. The flag silences error
  // messages only; an installer that asks for elevation still gets the consent prompt.
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  run.lpFile = installer.c_str();
  run.lpParameters = L"";
  run.nShow = SW_SHOW;
  // An installer that cannot be started is not reported: the client is restarted as it is.
  if (::ShellExecuteExW(&run)) {
    const fx::UniqueHandle process(run.hProcess);
    if (process) ::WaitForSingleObject(process.get(), INFINITE);
  }

  const std::wstring client_program = m_strInstallDir + L"\\" + m_strProductKey + L".exe";
  if (::PathFileExistsW(client_program.c_str())) {
    // The program ends right after this call: the launch must be complete when it returns, or
    // the shell may still be starting the client as the process goes (SEE_MASK_NOASYNC).
    SHELLEXECUTEINFOW client = {};
    client.cbSize = sizeof client;
    client.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    client.lpVerb = L"open";
    client.lpFile = client_program.c_str();
    client.lpParameters = L"";
    client.nShow = SW_SHOW;
    ::ShellExecuteExW(&client);
  }
  RequestQuit(kExitInstalled);
}

void CUpdateDlg::EndUpToDate() {
  // Nothing is downloaded, installed or closed; the line is shown for a moment, then the
  // program ends.
  m_bEnding = true;
  SetStatus(kStatusUpToDate);
  ::Sleep(kUpToDatePauseMs);
  RequestQuit(kExitUpToDate);
}

void CUpdateDlg::OnDownloadFailed() {
  // Closing the window while the message is shown does not change the outcome.
  m_bEnding = true;
  fx::AppMessageBox(kFailureText);
  RequestQuit(kExitDownloadFailed);
}
