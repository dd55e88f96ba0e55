// Configuration-file and registry services against real INI files and the prefix's registry.
#include "services/config_services.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <string>

#include "fixtures/registry_value.h"
#include "framework/owner.h"
#include "host/scripted_page_dialog.h"

namespace {

// Widens the running test's name byte by byte into a wide string, which keeps its text only while
// the name is plain ASCII.
std::wstring TestName() {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return std::wstring(name.begin(), name.end());
}

// Gives each test a temp folder and an HKEY_CURRENT_USER subkey of its own, both named after the
// test, so no test sees another's files or values. SetUp clears what an earlier run may have left
// before creating anything, and TearDown clears the same things again.
class ConfigServicesTest : public ::testing::Test {
 protected:
  // Clean runs before CreateDirectoryW because the create fails when the folder is still there
  // from an earlier run, and the assert would then stop the test.
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"miravolt-config-" + TestName();
    Clean();
    ASSERT_TRUE(::CreateDirectoryW(dir_.c_str(), nullptr));
    sub_key_ = L"Software\\MiravoltTest\\" + TestName();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, sub_key_.c_str());
    // The same key in two forms: key_path_ with the root spelled out, as the services take it, and
    // sub_key_ relative to HKEY_CURRENT_USER, as the registry calls take it.
    key_path_ = L"HKEY_CURRENT_USER\\" + sub_key_;
  }
  void TearDown() override {
    Clean();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, sub_key_.c_str());
  }

  // Deletes only the three file names the tests use; RemoveDirectoryW fails on a folder that is
  // not empty, so any other file left behind keeps the folder.
  void Clean() {
    for (const wchar_t* name : {L"a.ini", L"new.ini", L"held.ini"}) {
      ::DeleteFileW(Path(name).c_str());
    }
    ::RemoveDirectoryW(dir_.c_str());
  }

  std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }

  static bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // Joins the two 32-bit halves of the size, and gives -1 for a file that cannot be found, so an
  // expected 0 tells an empty file from a missing one.
  static LONGLONG SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  std::wstring dir_;
  std::wstring sub_key_;
  std::wstring key_path_;
  // A page window that is constructed but never created; the services take it as their first
  // argument.
  CBaseDHtmlPgDlg window_{L"x.html", L".container", nullptr};
};

// The test expects a read of a missing file to give empty text and to leave that file behind with
// a size of 0.
TEST_F(ConfigServicesTest, ReadConfigOfAMissingFileCreatesItEmpty) {
  EXPECT_EQ(services::ReadConfig(window_, Path(L"new.ini"), L"S", L"k"), L"");
  EXPECT_EQ(SizeOf(Path(L"new.ini")), 0);
}

TEST_F(ConfigServicesTest, WrittenValuesReadBack) {
  const std::wstring ini = Path(L"a.ini");
  // The long case expects a 1500-character value to read back as its first 1023 characters, so
  // reads are cut at that length.
  const struct {
    std::wstring key;
    std::wstring value;
    std::wstring read;
  } cases[] = {
      {L"plain", L"value", L"value"},
      {L"empty", L"", L""},
      {L"long", std::wstring(1500, L'v'), std::wstring(1023, L'v')},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(services::WriteConfig(window_, ini, L"Section", c.key, c.value)) << c.key;
    EXPECT_EQ(services::ReadConfig(window_, ini, L"Section", c.key), c.read) << c.key;
  }
  // An empty value is written as a key, not taken as a deletion.
  wchar_t line[64] = {};
  ::GetPrivateProfileStringW(L"Section", nullptr, L"", line, 64, ini.c_str());
  std::wstring keys;
  // Walks the list of key names that a null key name returns: each name ends at its own NUL, and
  // the loop stops at the empty name after the last one.
  for (const wchar_t* k = line; *k; k += wcslen(k) + 1) keys += std::wstring(k) + L";";
  EXPECT_EQ(keys, L"plain;empty;long;");
  EXPECT_EQ(services::ReadConfig(window_, ini, L"Section", L"missing"), L"");
  EXPECT_EQ(services::ReadConfig(window_, ini, L"Other", L"plain"), L"");
}

// Three ways for a write to fail: a missing parent folder, a path over 260 characters, and a file
// that another handle holds.
TEST_F(ConfigServicesTest, FilesThatCannotBeCreatedOrWrittenFail) {
  const std::wstring nested = Path(L"no-such-dir\\x.ini");
  EXPECT_FALSE(services::WriteConfig(window_, nested, L"S", L"k", L"v"));
  EXPECT_EQ(services::ReadConfig(window_, nested, L"S", L"k"), L"");
  EXPECT_FALSE(Exists(Path(L"no-such-dir")));

  // More than 260 characters, each name below 256, in a folder that exists.
  const std::wstring long_dir = L"\\\\?\\" + Path(std::wstring(120, L'd'));
  const std::wstring long_path = long_dir + L"\\" + std::wstring(150, L'f');
  ASSERT_TRUE(::CreateDirectoryW(long_dir.c_str(), nullptr));
  EXPECT_FALSE(services::WriteConfig(window_, long_path, L"S", L"k", L"v"));
  EXPECT_FALSE(Exists(long_path));
  ::RemoveDirectoryW(long_dir.c_str());

  // The platform refuses the write while another program holds the file.
  ASSERT_TRUE(services::WriteConfig(window_, Path(L"held.ini"), L"S", L"k", L"old"));
  {
    // A share mode of 0 makes every other open of the file fail while holder lives; the closing
    // brace releases it before the read that follows.
    fx::UniqueFile holder(::CreateFileW(Path(L"held.ini").c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_FALSE(services::WriteConfig(window_, Path(L"held.ini"), L"S", L"k", L"new"));
  }
  EXPECT_EQ(services::ReadConfig(window_, Path(L"held.ini"), L"S", L"k"), L"old");
}

TEST_F(ConfigServicesTest, RegistryStringsAndNumbersRoundTrip) {
  EXPECT_TRUE(services::RegWriteString(window_, key_path_, L"s", L"text \u4E2D"));
  EXPECT_EQ(services::RegReadString(window_, key_path_, L"s"), L"text \u4E2D");
  EXPECT_TRUE(services::RegWriteInt(window_, key_path_, L"n", -1));
  EXPECT_EQ(services::RegReadInt(window_, key_path_, L"n"), -1);
  // -1 must be stored as a REG_DWORD with every bit set. RRF_RT_REG_DWORD makes RegGetValueW fail
  // on any other type, so this read also checks the stored type.
  DWORD stored = 0;
  DWORD size = sizeof stored;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, sub_key_.c_str(), L"n", RRF_RT_REG_DWORD, nullptr,
                           &stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, 0xFFFFFFFFu);
  EXPECT_EQ(services::RegReadString(window_, key_path_, L"n"), L"") << "a REG_DWORD";
  // A root written in lower case is accepted, and an empty value name addresses the key's default
  // value.
  EXPECT_TRUE(services::RegWriteString(window_, L"hkey_current_user\\" + sub_key_, L"", L"dflt"));
  EXPECT_EQ(services::RegReadString(window_, key_path_, L""), L"dflt");
}

TEST_F(ConfigServicesTest, RegistryReadsCreateTheKey) {
  EXPECT_EQ(services::RegReadString(window_, key_path_ + L"\\made", L"v"), L"");
  fx::UniqueKey key;
  EXPECT_EQ(
      ::RegOpenKeyExW(HKEY_CURRENT_USER, (sub_key_ + L"\\made").c_str(), 0, KEY_READ, key.put()),
      ERROR_SUCCESS);
}

TEST_F(ConfigServicesTest, RegistryFailuresGiveEmptyFalseAndZero) {
  ASSERT_TRUE(services::RegWriteString(window_, key_path_, L"text", L"12"));
  // "HKCU" is not taken as a root name, so every call on this path fails: writes give false, a
  // string read gives empty and a number read gives 0.
  const std::wstring short_root = L"HKCU\\" + sub_key_;
  EXPECT_FALSE(services::RegWriteString(window_, short_root, L"v", L"x"));
  EXPECT_FALSE(services::RegWriteInt(window_, short_root, L"v", 1));
  EXPECT_FALSE(services::RegWriteInt(window_, L"HKEY_CURRENT_USER", L"v", 1));
  EXPECT_EQ(services::RegReadString(window_, short_root, L"text"), L"");
  // A failed number read gives 0: missing value, another type, unknown root.
  EXPECT_EQ(services::RegReadInt(window_, key_path_, L"missing"), 0);
  // The REG_SZ "12" is not converted when read as a number; the read gives 0.
  EXPECT_EQ(services::RegReadInt(window_, key_path_, L"text"), 0);
  EXPECT_EQ(services::RegReadInt(window_, short_root, L"text"), 0);
}

// A standard user meets the machine's keys like this: read, but never written.
TEST_F(ConfigServicesTest, AKeyThatMayOnlyBeReadReadsAsUsualAndRefusesEveryWrite) {
  ASSERT_TRUE(services::RegWriteString(window_, key_path_, L"s", L"stored"));
  ASSERT_TRUE(services::RegWriteInt(window_, key_path_, L"n", 42));
  {
    // The test stops if the key could not be restricted. The probe confirms that opening the key
    // for KEY_SET_VALUE is denied, so the refused writes below come from the key's access rights
    // and not from some other cause.
    fixtures::ReadOnlyKey read_only(HKEY_CURRENT_USER, sub_key_.c_str());
    ASSERT_TRUE(read_only.applied());
    fx::UniqueKey probe;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, sub_key_.c_str(), 0, KEY_SET_VALUE, probe.put()),
              ERROR_ACCESS_DENIED);

    EXPECT_EQ(services::RegReadString(window_, key_path_, L"s"), L"stored");
    EXPECT_EQ(services::RegReadInt(window_, key_path_, L"n"), 42);
    EXPECT_FALSE(services::RegWriteString(window_, key_path_, L"s", L"changed"));
    EXPECT_FALSE(services::RegWriteString(window_, key_path_, L"new", L"x"));
    EXPECT_FALSE(services::RegWriteInt(window_, key_path_, L"n", 7));
  }
  // Once read_only has left its scope the earlier values are unchanged, and the refused write
  // created no "new" value.
  EXPECT_EQ(services::RegReadString(window_, key_path_, L"s"), L"stored");
  EXPECT_EQ(services::RegReadInt(window_, key_path_, L"n"), 42);
  fx::UniqueKey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, sub_key_.c_str(), 0, KEY_READ, key.put()),
            ERROR_SUCCESS);
  EXPECT_EQ(::RegQueryValueExW(key.get(), L"new", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
