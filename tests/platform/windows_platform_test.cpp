// The Windows platform on the host (wine in CI): identity by volume serial
// and file index, names compared as Windows compares them, the host's errors
// as DOS numbers, the read-ahead, and the console's events, delivered here
// through the handler itself since wine cannot send them.
#include "platform/windows_platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/driver.h"
#include "platform/windows_console_events.h"
#include "platform/windows_errors.h"
#include "support/lent_reads.h"
#include "support/windows_scratch.h"
#include "text/command_line.h"
#include "text/text_file.h"

namespace tridicka {
namespace {

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    folder_ = scratch_.path();
    platform_ = std::make_unique<WindowsPlatform>();
  }
  void TearDown() override { platform_.reset(); }  // before the folder goes

  std::string PathOf(const std::string& name) const { return folder_ + "\\" + name; }
  void MakeFile(const std::string& name, const std::string& bytes = "x") {
    Handle handle = -1;
    ASSERT_EQ(platform_->Create(PathOf(name), &handle), 0);
    std::size_t taken = 0;
    ASSERT_EQ(platform_->Write(handle, bytes.data(), bytes.size(), &taken), 0);
    ASSERT_EQ(platform_->Close(handle), 0);
  }
  std::string ReadWhole(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Moves the file's last write time by `seconds`.
  void ShiftWriteTime(const std::string& name, std::int64_t seconds) const {
    HANDLE file =
        CreateFileA(PathOf(name).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time;
    EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &time));
    const std::uint64_t ticks = ((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) +
                                static_cast<std::uint64_t>(seconds * 10'000'000);
    time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
  }
  FileIdentity IdentityOf(const std::string& name) {
    FileIdentity identity;
    EXPECT_EQ(platform_->Identify(name, &identity), Identity::kKnown) << name;
    return identity;
  }

  ScratchFolder scratch_;
  std::string folder_;
  std::unique_ptr<WindowsPlatform> platform_;
};

// MinGW's stat gives every file inode 0; the file index tells them apart.
TEST_F(WindowsPlatformTest, OneFileIsOneByEverySpellingAndNoOther) {
  MakeFile("K.TXT");
  MakeFile("L.TXT");
  ASSERT_TRUE(CreateDirectoryA(PathOf("SUB").c_str(), nullptr));
  const FileIdentity plain = IdentityOf(PathOf("K.TXT"));
  EXPECT_TRUE(plain.Exists());
  EXPECT_NE(plain.inode, 0U);
  for (const std::string& spelled : {folder_ + "/k.txt", PathOf(".\\K.TXT"), PathOf("SUB\\..\\k.TXT")}) {
    EXPECT_TRUE(platform_->SameFile(plain, IdentityOf(spelled))) << spelled;
  }
  EXPECT_FALSE(platform_->SameFile(plain, IdentityOf(PathOf("L.TXT"))));
}

TEST_F(WindowsPlatformTest, NewNamesAreOneFileAsWindowsComparesThem) {
  const std::string c_small = Ansi(L"\u010d.txt");
  const std::string c_capital = Ansi(L"\u010c.TXT");
  const std::string e_small = Ansi(L"\u00e9.txt");
  const std::string e_capital = Ansi(L"\u00c9.TXT");
  if (c_small.empty() || e_small.empty()) GTEST_SKIP() << "the ANSI code page " << GetACP() << " lacks the letters";
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"k.txt", "K.TXT", true},  {c_small, c_capital, true}, {e_small, e_capital, true},     {"K.TXT.", "K.TXT", true},
      {c_small, "c.txt", false}, {"K.TXT", "L.TXT", false},  {"K.TXT", "SUB\\K.TXT", false},
  };
  ASSERT_TRUE(CreateDirectoryA(PathOf("SUB").c_str(), nullptr));
  for (const auto& c : cases) {
    const FileIdentity a = IdentityOf(PathOf(c.a));
    const FileIdentity b = IdentityOf(PathOf(c.b));
    EXPECT_FALSE(a.Exists());
    EXPECT_EQ(platform_->SameFile(a, b), c.same) << c.a << " and " << c.b;
  }
  FileIdentity nowhere;
  EXPECT_EQ(platform_->Identify(PathOf("NO\\K.TXT"), &nowhere), Identity::kNoFolder);
}

// The bytes of a name are the ANSI code page's: created under č's UTF-16
// name, and found again by Č.
TEST_F(WindowsPlatformTest, NamesAreTheBytesOfTheAnsiCodePage) {
  const std::string c_small = Ansi(L"\u010d.txt");
  if (c_small.empty()) GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no \u010d";
  MakeFile(c_small);
  std::wstring wide(folder_.begin(), folder_.end());
  EXPECT_NE(GetFileAttributesW((wide + L"\\\u010d.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(IdentityOf(PathOf(Ansi(L"\u010c.TXT"))).Exists());
  EXPECT_TRUE(platform_->SameFile(IdentityOf(PathOf(c_small)), IdentityOf(PathOf(Ansi(L"\u010c.TXT")))));
}

TEST_F(WindowsPlatformTest, DevicesAreToldByName) {
  MakeFile("K.TXT");
  EXPECT_TRUE(platform_->SameFile(IdentityOf("NUL"), IdentityOf("nul")));
  EXPECT_FALSE(platform_->SameFile(IdentityOf("NUL"), IdentityOf(PathOf("K.TXT"))));
  Handle handle = -1;
  ASSERT_EQ(platform_->Create("NUL", &handle), 0);
  EXPECT_TRUE(platform_->IsDevice(handle));
  EXPECT_FALSE(platform_->IsRegularFile(handle));
  EXPECT_EQ(platform_->Close(handle), 0);
}

TEST(WindowsErrorsTest, Win32CodesBecomeDosNumbers) {
  const struct {
    DWORD win32;
    ErrorNumber dos;
  } cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_INVALID_NAME, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 5},
      {ERROR_INVALID_HANDLE, 9},
      {ERROR_BROKEN_PIPE, 32},
      {ERROR_NO_DATA, 32},
      {ERROR_FILENAME_EXCED_RANGE, 36},
      {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_DISK_FULL, 101},
      {1295, 101},  // ERROR_DISK_QUOTA_EXCEEDED
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},
      {ERROR_CRC, 154},
      {ERROR_GEN_FAILURE, 162},
      {ERROR_NOT_SUPPORTED, 50},  // DOS's own, passed on
      {ERROR_BAD_PATHNAME, 3},    // 161 would read as a device fault
      {ERROR_PIPE_BUSY, 162},     // 231 would read as a refusal
      {ERROR_OPERATION_ABORTED, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromWin32(c.win32), c.dos) << "Win32 error " << c.win32;
}

TEST_F(WindowsPlatformTest, HostFailuresCarryDosNumbers) {
  ASSERT_TRUE(CreateDirectoryA(PathOf("DIR").c_str(), nullptr));
  MakeFile("RO.TXT");
  ASSERT_TRUE(SetFileAttributesA(PathOf("RO.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  Handle handle = -1;
  EXPECT_EQ(platform_->Open(PathOf("CHYBI.TXT"), &handle), 2);
  EXPECT_EQ(platform_->Open(PathOf("CHYBI\\K.TXT"), &handle), 3);
  EXPECT_EQ(platform_->Open(PathOf("DIR"), &handle), 5);
  EXPECT_EQ(platform_->Create(PathOf("DIR"), &handle), 5);
  EXPECT_EQ(platform_->Create(PathOf("CHYBI\\K.TXT"), &handle), 3);
  Handle cut = -1;
  const ErrorNumber read_only = platform_->Create(PathOf("RO.TXT"), &cut);
  if (read_only == 0) platform_->Close(cut);
  // Wine run as root may cut a read-only file, as root may on Linux.
  if (!UnderWine()) {
    EXPECT_EQ(read_only, 5);
  }
  const char* bytes = nullptr;
  std::size_t got = 0;
  EXPECT_EQ(platform_->Lend(40, &bytes, &got), 9);
  SetFileAttributesA(PathOf("RO.TXT").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsPlatformTest, AFileBeyondTheOpenFilesIsRefusedWith4) {
  MakeFile("K.TXT");
  std::vector<Handle> handles;
  ErrorNumber error = 0;
  while (error == 0 && handles.size() < 100) {
    Handle handle = -1;
    error = platform_->Open(PathOf("K.TXT"), &handle);
    if (error == 0) handles.push_back(handle);
  }
  EXPECT_EQ(error, dos::kTooManyOpenFiles);
  EXPECT_GE(handles.size(), 8U);
  for (const Handle handle : handles) EXPECT_EQ(platform_->Close(handle), 0);
}

TEST_F(WindowsPlatformTest, ReadsGiveTheFilesBytesWhateverTheSizes) {
  std::string bytes(200000, '\0');
  std::mt19937 random(3);
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  MakeFile("DATA.BIN", bytes);
  Handle handle = -1;
  ASSERT_EQ(platform_->Open(PathOf("DATA.BIN"), &handle), 0);
  EXPECT_TRUE(platform_->IsRegularFile(handle));
  const std::size_t sizes[] = {128, 1, 127, 4096, 65536, 100000};
  LentReads reads(*platform_);
  std::string all;
  std::string buffer(100000, '\0');
  for (std::size_t i = 0;; ++i) {
    std::size_t got = 0;
    ASSERT_EQ(reads.Read(handle, buffer.data(), sizes[i % std::size(sizes)], &got), 0);
    if (got == 0) break;
    all.append(buffer.data(), got);
  }
  EXPECT_EQ(all, bytes);
  EXPECT_EQ(platform_->Close(handle), 0);
}

// Lends hand out the read-ahead block itself: a file with a block gets whole
// blocks, more files than blocks share the spare, and the end stays the end.
TEST_F(WindowsPlatformTest, LendsGiveEveryFileItsBytes) {
  constexpr int kCount = 4;  // more than the read-ahead's blocks
  constexpr std::size_t kBlock = ReadAhead::kBlockSize;
  std::vector<std::string> data;
  std::vector<Handle> handles;
  std::vector<std::string> got(kCount);
  std::mt19937 random(7);
  for (int i = 0; i < kCount; ++i) {
    std::string bytes(2 * kBlock + 1000 * static_cast<std::size_t>(i) + 13, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    data.push_back(bytes);
    MakeFile("IN" + std::to_string(i), bytes);
  }
  for (int i = 0; i < kCount; ++i) {
    Handle handle = -1;
    ASSERT_EQ(platform_->Open(PathOf("IN" + std::to_string(i)), &handle), 0);
    handles.push_back(handle);
  }
  for (int round = 0, any = 1; any != 0; ++round) {
    any = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      std::size_t n = 0;
      const std::size_t at = got[i].size();
      const char* bytes = nullptr;
      ASSERT_EQ(platform_->Lend(handles[i], &bytes, &n), 0);
      got[i].append(bytes, n);
      if (i < ReadAhead::kBlocks) {
        if (round == 0) {
          EXPECT_EQ(n, kBlock) << "file " << i;
        }
        EXPECT_LE(n, kBlock - at % kBlock) << "file " << i << ": a lend never passes its block";
      }
      any += n > 0 ? 1 : 0;
    }
  }
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_TRUE(got[i] == data[i]) << "file " << i << ": the bytes differ";
    const char* bytes = nullptr;
    std::size_t n = 1;
    EXPECT_EQ(platform_->Lend(handles[i], &bytes, &n), 0);
    EXPECT_EQ(n, 0U) << "the end stays the end";
    EXPECT_EQ(platform_->Close(handles[i]), 0);
  }
  const char* bytes = nullptr;
  std::size_t n = 0;
  EXPECT_EQ(platform_->Lend(handles[0], &bytes, &n), 9) << "a closed handle";
}

// A creation opens before it cuts: a name that leads to a protected file, by
// whatever spelling or link, is refused with that file whole; any other file
// is cut, and a created output once protected is refused in turn.
// Another run holds the output locked (a range lock of its own handle on
// the byte every run locks): refused, whole; once it is gone, created and
// locked for this run, flushed before it is closed.
TEST_F(WindowsPlatformTest, CreationLocksAnOutputAndRefusesOneAnotherRunHolds) {
  MakeFile("KOMPLET.TXT", "prvni beh");
  HANDLE other =
      CreateFileA(PathOf("KOMPLET.TXT").c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(kLockedByte & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(kLockedByte >> 32);
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  Handle handle = -1;
  EXPECT_EQ(platform_->Create(PathOf("KOMPLET.TXT"), &handle), kOutputLocked);
  EXPECT_EQ(ReadWhole("KOMPLET.TXT"), "prvni beh");
  CloseHandle(other);
  ASSERT_EQ(platform_->Create(PathOf("KOMPLET.TXT"), &handle), 0);
  EXPECT_EQ(ReadWhole("KOMPLET.TXT"), "");
  HANDLE probe =
      CreateFileA(PathOf("KOMPLET.TXT").c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(probe, INVALID_HANDLE_VALUE);
  OVERLAPPED again = at;
  EXPECT_FALSE(LockFileEx(probe, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &again))
      << "the run holds no lock";
  std::size_t taken = 0;
  ASSERT_EQ(platform_->Write(handle, "novy", 4, &taken), 0);
  EXPECT_EQ(platform_->Flush(handle), 0);
  EXPECT_EQ(platform_->Close(handle), 0);
  EXPECT_EQ(ReadWhole("KOMPLET.TXT"), "novy");
  CloseHandle(probe);
  ASSERT_EQ(platform_->Create("NUL", &handle), 0);
  EXPECT_EQ(platform_->Flush(handle), 0);
  EXPECT_EQ(platform_->Close(handle), 0);
}

TEST_F(WindowsPlatformTest, CreationLeavesAProtectedFileWhole) {
  MakeFile("SEZNAM.TXT", "zdroj");
  MakeFile("STARY.TXT", "stary obsah");
  ASSERT_TRUE(CreateHardLinkA(PathOf("ODKAZ.TXT").c_str(), PathOf("SEZNAM.TXT").c_str(), nullptr));
  platform_->Protect(IdentityOf(PathOf("SEZNAM.TXT")));
  for (const std::string name : {"SEZNAM.TXT", "seznam.txt", ".\\SEZNAM.TXT", "SEZNAM.TXT.", "ODKAZ.TXT"}) {
    Handle handle = -1;
    EXPECT_EQ(platform_->Create(PathOf(name), &handle), kProtectedFile) << name;
  }
  EXPECT_EQ(ReadWhole("SEZNAM.TXT"), "zdroj");
  Handle handle = -1;
  ASSERT_EQ(platform_->Create(PathOf("STARY.TXT"), &handle), 0);
  EXPECT_EQ(ReadWhole("STARY.TXT"), "");
  std::size_t taken = 0;
  ASSERT_EQ(platform_->Write(handle, "novy", 4, &taken), 0);
  platform_->Protect(IdentityOf(PathOf("STARY.TXT")));
  Handle again = -1;
  EXPECT_EQ(platform_->Create(PathOf("stary.txt"), &again), kProtectedFile);
  EXPECT_EQ(platform_->Close(handle), 0);
  EXPECT_EQ(ReadWhole("STARY.TXT"), "novy");
  // A new file and a device are created as before, protected or not.
  ASSERT_EQ(platform_->Create(PathOf("NOVY.TXT"), &handle), 0);
  EXPECT_EQ(platform_->Close(handle), 0);
  platform_->Protect(IdentityOf("NUL"));
  ASSERT_EQ(platform_->Create("NUL", &handle), 0);
  EXPECT_EQ(platform_->Close(handle), 0);
}

// Another file renamed over a name, or new bytes or a new date on the same
// file, give another stamp; what is no file on a disk gives none.
TEST_F(WindowsPlatformTest, StampsTellVersionsOfAFileApart) {
  MakeFile("SEZNAM.TXT", "prvni");
  Handle handle = -1;
  ASSERT_EQ(platform_->Open(PathOf("SEZNAM.TXT"), &handle), 0);
  FileStamp first;
  FileStamp same;
  ASSERT_TRUE(platform_->Stamp(handle, &first));
  ASSERT_TRUE(platform_->Stamp(handle, &same));
  EXPECT_EQ(first, same);
  EXPECT_EQ(first.size, 5U);
  EXPECT_NE(first.inode, 0U);

  ShiftWriteTime("SEZNAM.TXT", -3600);
  FileStamp touched;
  ASSERT_TRUE(platform_->Stamp(handle, &touched));
  EXPECT_EQ(touched.modified_seconds, first.modified_seconds - 3600);
  EXPECT_EQ(touched.modified_nanoseconds, first.modified_nanoseconds);

  HANDLE writer = CreateFileA(PathOf("SEZNAM.TXT").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(writer, "!", 1, &n, nullptr));
  CloseHandle(writer);
  FileStamp grown;
  ASSERT_TRUE(platform_->Stamp(handle, &grown));
  EXPECT_EQ(grown.size, 6U);
  EXPECT_EQ(platform_->Close(handle), 0);

  MakeFile("NOVY.TXT", "prvni!");
  ASSERT_TRUE(MoveFileExA(PathOf("NOVY.TXT").c_str(), PathOf("SEZNAM.TXT").c_str(), MOVEFILE_REPLACE_EXISTING));
  ASSERT_EQ(platform_->Open(PathOf("SEZNAM.TXT"), &handle), 0);
  FileStamp renamed;
  ASSERT_TRUE(platform_->Stamp(handle, &renamed));
  EXPECT_EQ(renamed.device, first.device);
  EXPECT_NE(renamed.inode, first.inode);
  EXPECT_EQ(platform_->Close(handle), 0);
  EXPECT_FALSE(platform_->Stamp(handle, &renamed));
  ASSERT_EQ(platform_->Open("NUL", &handle), 0);
  EXPECT_FALSE(platform_->Stamp(handle, &renamed));
  EXPECT_EQ(platform_->Close(handle), 0);
}

// A name's stamp is the stamp of the file it opens; a folder, a device and a
// missing name have none.
TEST_F(WindowsPlatformTest, StampOfANameIsTheStampOfItsOrdinaryFile) {
  MakeFile("TRIDICKA.LIB", "GAMES");
  Handle handle = -1;
  ASSERT_EQ(platform_->Open(PathOf("TRIDICKA.LIB"), &handle), 0);
  FileStamp open;
  ASSERT_TRUE(platform_->Stamp(handle, &open));
  FileStamp named;
  ASSERT_TRUE(platform_->StampOf(PathOf("TRIDICKA.LIB"), &named));  // while it is open, too
  EXPECT_EQ(named, open);
  EXPECT_EQ(platform_->Close(handle), 0);
  EXPECT_FALSE(platform_->StampOf(PathOf(""), &named));
  EXPECT_FALSE(platform_->StampOf("NUL", &named));
  EXPECT_FALSE(platform_->StampOf(PathOf("CHYBI.TXT"), &named));
}

TEST_F(WindowsPlatformTest, TheFolderPartOfANameEndsAtItsLastSeparatorOrDrive) {
  EXPECT_EQ(platform_->FolderPartLength("SEZNAM.TXT"), 0u);
  EXPECT_EQ(platform_->FolderPartLength("C:SEZNAM.TXT"), 2u);
  EXPECT_EQ(platform_->FolderPartLength("C:\\BBS\\SEZNAM.TXT"), 7u);
  EXPECT_EQ(platform_->FolderPartLength("..\\bbs/SEZNAM.TXT"), 7u);
  EXPECT_EQ(platform_->FolderPartLength("\\\\server\\bbs\\SEZNAM.TXT"), 13u);
}

// The folder that would hold a name, absolute, and every name in it.
TEST_F(WindowsPlatformTest, ListFolderGivesTheFolderAndItsNames) {
  const std::string c_small = Ansi(L"\u010dten\u00ed.txt");
  std::set<std::string> names = {"tridicka.lib", "Nove.Txt", "X.TXT", "SUB"};
  if (!c_small.empty()) names.insert(c_small);
  for (const std::string& name : names) {
    if (name == "SUB") {
      ASSERT_TRUE(CreateDirectoryA(PathOf(name).c_str(), nullptr));
    } else {
      MakeFile(name);
    }
  }
  char current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0U);
  ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
  const struct {
    std::string name;
    std::string folder;
  } cases[] = {
      {"TRIDICKA.LIB", folder_},
      {PathOf("TRIDICKA.LIB"), folder_},
      {folder_ + "/NOVE.TXT", folder_},
      {"SUB\\..\\NOVE.TXT", folder_},
  };
  auto listing = std::make_unique<FolderListing>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> listed;
    listing->listed = 0;
    while (platform_->ListFolder(c.name, *listing)) listed.insert(listing->name);
    EXPECT_EQ(std::string(listing->folder), c.folder);
    EXPECT_EQ(listed, names);
    EXPECT_EQ(listing->listed, names.size());
  }
  // More names than one host read of the entries holds.
  std::set<std::string> many;
  for (int i = 0; i < 300; ++i) {
    std::string name = "SUB\\SOUBOR-S-DLOUHYM-JMENEM-";
    name.append(std::to_string(i)).append(".TXT");
    many.insert(name);
    MakeFile(name);
  }
  std::set<std::string> listed;
  listing->listed = 0;
  while (platform_->ListFolder("SUB\\NOVE.TXT", *listing)) listed.insert("SUB\\" + std::string(listing->name));
  EXPECT_EQ(std::string(listing->folder), PathOf("SUB"));
  EXPECT_EQ(listed, many);
  listing->listed = 0;
  EXPECT_FALSE(platform_->ListFolder("CHYBI\\NOVE.TXT", *listing));
  EXPECT_EQ(std::string(listing->folder), PathOf("CHYBI"));
  SetCurrentDirectoryA(current);
}

// The platform's standard handles as a test sets them before it is made,
// and as they were once it goes.
class StandardHandles {
 public:
  StandardHandles(HANDLE input, HANDLE output, HANDLE error) {
    for (int i = 0; i < 3; ++i) kept_[i] = GetStdHandle(kStreams[i]);
    SetStdHandle(kStreams[0], input);
    SetStdHandle(kStreams[1], output);
    SetStdHandle(kStreams[2], error);
  }
  ~StandardHandles() {
    for (int i = 0; i < 3; ++i) SetStdHandle(kStreams[i], kept_[i]);
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

 private:
  static constexpr DWORD kStreams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE kept_[3] = {};
};

struct AnonymousPipe {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  AnonymousPipe() { CreatePipe(&reader, &writer, nullptr, 0); }
  ~AnonymousPipe() {
    CloseHandle(reader);
    CloseHandle(writer);
  }
  std::size_t Waiting() const {
    DWORD available = 0;
    PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr);
    return available;
  }
};

// A handle missing at the start, or a value that is no open handle, is a
// closed stream for the whole run, whatever the run opens later.
TEST_F(WindowsPlatformTest, StandardHandlesMissingAtTheStartStayClosed) {
  const HANDLE no_handle = reinterpret_cast<HANDLE>(std::uintptr_t{0x7FF0});
  for (const HANDLE missing : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, no_handle}) {
    SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(missing));
    platform_.reset();
    {
      StandardHandles streams(missing, missing, missing);
      platform_ = std::make_unique<WindowsPlatform>();
    }
    MakeFile("K.TXT", "obsah");
    for (const Handle handle : {kStandardInput, kStandardOutput, kStandardError}) {
      std::size_t taken = 1;
      EXPECT_EQ(platform_->Write(handle, "x", 1, &taken), 9);
      EXPECT_EQ(taken, 0U);
      const char* bytes = nullptr;
      EXPECT_EQ(platform_->Lend(handle, &bytes, &taken), 9);
      EXPECT_FALSE(platform_->IsDevice(handle));
      EXPECT_FALSE(platform_->IsRegularFile(handle));
      FileStamp stamp;
      EXPECT_FALSE(platform_->Stamp(handle, &stamp));
      platform_->WriteIfReady(handle, "x", 1);
    }
    FileIdentity identity;
    EXPECT_FALSE(platform_->IdentifyStandardOutput(&identity));
    EXPECT_FALSE(platform_->IdentifyStandardError(&identity));
    EXPECT_FALSE(platform_->ErrorSharesOutput());
    EXPECT_EQ(ReadWhole("K.TXT"), "obsah");
  }
}

// Standard error shares standard output when both write one file on a disk
// (two handles of it, as 2>&1 gives) or the console; two pipes are apart,
// as the host tells no pipe's identity.
TEST_F(WindowsPlatformTest, ErrorSharesOutputOnlyForOneFile) {
  MakeFile("LOG.TXT");
  MakeFile("JINY.TXT");
  const auto open = [&](const char* name) {
    return CreateFileA(PathOf(name).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE log = open("LOG.TXT");
  const HANDLE log_again = open("LOG.TXT");
  const HANDLE other = open("JINY.TXT");
  AnonymousPipe pipe;
  HANDLE pipe_again = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), pipe.writer, GetCurrentProcess(), &pipe_again, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  const struct {
    const char* what;
    HANDLE output;
    HANDLE error;
    bool shared;
  } cases[] = {
      {"one file by two handles", log, log_again, true},
      {"one handle", log, log, true},
      {"two files", log, other, false},
      {"a file and a pipe", log, pipe.writer, false},
      {"one pipe by two handles", pipe.writer, pipe_again, false},
      {"no standard error", log, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_.reset();
    StandardHandles streams(nullptr, c.output, c.error);
    platform_ = std::make_unique<WindowsPlatform>();
    EXPECT_EQ(platform_->ErrorSharesOutput(), c.shared);
  }
  platform_.reset();
  platform_ = std::make_unique<WindowsPlatform>();
  CloseHandle(log);
  CloseHandle(log_again);
  CloseHandle(other);
  CloseHandle(pipe_again);
}

// The one write that cannot wait: made to a file on a disk, left out for a
// pipe and for a line of kAtomicWrite bytes or more.
TEST_F(WindowsPlatformTest, WriteIfReadyWritesOnlyWhereItCannotWait) {
  MakeFile("ERR.TXT", "");
  HANDLE file = CreateFileA(PathOf("ERR.TXT").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  AnonymousPipe pipe;
  const std::string line = "tridicka: beh prerusen\n";
  const std::string long_line(kAtomicWrite, 'x');
  {
    platform_.reset();
    StandardHandles streams(nullptr, pipe.writer, file);
    platform_ = std::make_unique<WindowsPlatform>();
  }
  platform_->WriteIfReady(kStandardError, line.data(), line.size());
  platform_->WriteIfReady(kStandardError, long_line.data(), long_line.size());
  platform_->WriteIfReady(kStandardOutput, line.data(), line.size());
  CloseHandle(file);
  EXPECT_EQ(ReadWhole("ERR.TXT"), line);
  EXPECT_EQ(pipe.Waiting(), 0U);
}

// Where the rig's hook runs.
enum class Call : std::uint8_t { kBeforeOpen, kAfterOpen, kAfterCreate };

// The Windows platform under the text files, with Exit recorded instead of
// ending the test, the console and standard error kept, and a hook around
// each open and creation, so a test can change a file at a chosen call.
class RunRig : public Platform {
 public:
  explicit RunRig(WindowsPlatform& real) : real_(real) {}
  ErrorNumber Open(std::string_view name, Handle* handle) override {
    if (hook) hook(name, Call::kBeforeOpen);
    const ErrorNumber error = real_.Open(name, handle);
    if (hook) hook(name, Call::kAfterOpen);
    return error;
  }
  ErrorNumber Create(std::string_view name, Handle* handle) override {
    const ErrorNumber error = real_.Create(name, handle);
    if (hook) hook(name, Call::kAfterCreate);
    return error;
  }
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override {
    if (handle == kStandardError) errors.append(buffer, size);
    if (handle != kStandardOutput && handle != kStandardError) return real_.Write(handle, buffer, size, taken);
    if (handle == kStandardOutput) console.append(buffer, size);
    *taken = size;
    return 0;
  }
  ErrorNumber Close(Handle handle) override { return real_.Close(handle); }
  ErrorNumber Flush(Handle handle) override { return real_.Flush(handle); }
  bool IsDevice(Handle handle) override { return handle != kStandardOutput && real_.IsDevice(handle); }
  bool IsRegularFile(Handle handle) override { return real_.IsRegularFile(handle); }
  Identity Identify(std::string_view name, FileIdentity* identity) override { return real_.Identify(name, identity); }
  bool IdentifyStandardOutput(FileIdentity* identity) override {
    *identity = FileIdentity{};
    return false;
  }
  Date Today() override { return real_.Today(); }
  const volatile std::sig_atomic_t& InterruptFlag() override { return real_.InterruptFlag(); }
  void Exit(int code) override { exit_code = code; }
  bool IdentifyStandardError(FileIdentity* identity) override {
    *identity = FileIdentity{};
    return false;
  }
  bool SameFile(const FileIdentity& a, const FileIdentity& b) override { return real_.SameFile(a, b); }
  void Protect(const FileIdentity& identity) override { real_.Protect(identity); }
  bool Stamp(Handle handle, FileStamp* stamp) override { return real_.Stamp(handle, stamp); }
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override {
    return real_.Lend(handle, bytes, got);
  }
  bool ErrorSharesOutput() override { return false; }
  bool ListFolder(std::string_view name, FolderListing& listing) override { return real_.ListFolder(name, listing); }
  void WriteIfReady(Handle handle, const char* bytes, std::size_t size) override {
    if (handle == kStandardError) errors.append(bytes, size);
  }
  std::string_view CollidingHostError() override { return real_.CollidingHostError(); }
  bool PlantedLink(std::string_view name) override { return real_.PlantedLink(name); }
  std::size_t FolderPartLength(std::string_view name) override { return real_.FolderPartLength(name); }
  bool StampOf(std::string_view name, FileStamp* stamp) override { return real_.StampOf(name, stamp); }

  std::function<void(std::string_view, Call)> hook;
  std::string console;
  std::string errors;
  int exit_code = -1;

 private:
  WindowsPlatform& real_;
};

// A named pipe that is never written: a read of it blocks until cancelled.
struct SilentPipe {
  DWORD tag;
  std::string name = "\\\\.\\pipe\\tridicka-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(tag);
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
  ~SilentPipe() { CloseHandle(server); }
};

TEST_F(WindowsPlatformTest, EveryConsoleEventEndsARunBlockedInARead) {
  const struct {
    DWORD event;
    ConsoleEvent taken;
    unsigned long status;
  } cases[] = {
      {CTRL_C_EVENT, ConsoleEvent::kInterrupt, 255},
      {CTRL_BREAK_EVENT, ConsoleEvent::kInterrupt, 255},
      {CTRL_CLOSE_EVENT, ConsoleEvent::kClose, STATUS_CONTROL_C_EXIT},
      {CTRL_LOGOFF_EVENT, ConsoleEvent::kClose, STATUS_CONTROL_C_EXIT},
      {CTRL_SHUTDOWN_EVENT, ConsoleEvent::kClose, STATUS_CONTROL_C_EXIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    platform_.reset();
    platform_ = std::make_unique<WindowsPlatform>();  // no event come yet
    SilentPipe pipe{c.event};
    ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
    RunRig rig(*platform_);
    auto io = std::make_unique<TextIo>(rig);
    TextFile file;
    io->Bind(file, pipe.name);
    ASSERT_TRUE(io->OpenRead(file));
    // The handler returns once the run has seen the event: the read it
    // cancelled has come back, however the two threads were scheduled.
    ConsoleEvent taken = ConsoleEvent::kNone;
    std::thread handler([&] { taken = HandleConsoleEvent(c.event); });
    String line;
    EXPECT_FALSE(io->ReadLine(file, line));
    handler.join();
    EXPECT_EQ(taken, c.taken);
    EXPECT_NE(platform_->InterruptFlag(), 0);
    EXPECT_EQ(rig.exit_code, 255);
    EXPECT_EQ(rig.console, "");  // no report
    EXPECT_EQ(platform_->ExitStatus(rig.exit_code), c.status);
    // A second Ctrl-C or Ctrl-Break, as for a run stalled where no cancel
    // frees it: the handler ends the process at once, never waiting.
    EXPECT_EQ(HandleConsoleEvent(CTRL_C_EVENT), ConsoleEvent::kEndNow);
    EXPECT_EQ(HandleConsoleEvent(CTRL_BREAK_EVENT), ConsoleEvent::kEndNow);
  }
}

// An event while the run works is seen after its next host call.
TEST_F(WindowsPlatformTest, AnEventBetweenCallsIsSeenAfterTheNext) {
  EXPECT_EQ(HandleConsoleEvent(CTRL_C_EVENT + 100), ConsoleEvent::kNone);  // left to the next handler
  EXPECT_EQ(platform_->InterruptFlag(), 0);
  std::thread handler([] { HandleConsoleEvent(CTRL_C_EVENT); });
  while (platform_->InterruptFlag() == 0) platform_->Today();
  handler.join();
  EXPECT_EQ(platform_->ExitStatus(255), 255U);
}

// Whole runs on the Windows platform in the scratch folder, with the rig's
// hook changing files between the guard, the creations and the passes.
class WindowsRunTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    WindowsPlatformTest::SetUp();
    ASSERT_GT(GetCurrentDirectoryA(sizeof current_, current_), 0U);
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
    std::string listing = "Hlavicka\r\n============\r\n";
    for (const char* library : {"LIB1", "LIB2", "LIB3"}) {
      // Appended piece by piece: GCC 12 warns of a false overlap in a + chain here.
      listing.append("F.ZIP        ").append(library).append("      1k Popis\r\n");
    }
    MakeFile("SEZNAM.TXT", listing);
    MakeFile("TRIDICKA.LIB", "LIB1\r\n");
  }
  void TearDown() override {
    SetCurrentDirectoryA(current_);
    WindowsPlatformTest::TearDown();
  }
  // Runs the conversion with `hook` around the rig's opens and creations.
  int Run(std::function<void(std::string_view, Call)> hook) {
    rig_ = std::make_unique<RunRig>(*platform_);
    rig_->hook = std::move(hook);
    const char* argv[] = {"tridicka", "SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"};
    RunTridicka(*rig_, CommandLine(4, argv));
    return rig_->exit_code;
  }
  std::string LastConsoleLine() const {
    const std::string& console = rig_->console;
    const std::size_t end = console.size() >= 2 ? console.size() - 2 : 0;
    return console.substr(console.rfind("\r\n", end > 0 ? end - 1 : 0) + 2);
  }

  std::unique_ptr<RunRig> rig_;
  char current_[MAX_PATH] = {};
};

// Every pass checks that the listing is the file the catalogue read: another
// file renamed over it before a pass opens it, or one written into it while
// a pass reads it, ends the run with 206.
TEST_F(WindowsRunTest, AListingChangedBetweenPassesEndsTheRunWith206) {
  const std::string kept = ReadWhole("SEZNAM.TXT");
  const struct {
    const char* what;
    Call when;
    std::function<void()> change;
  } cases[] = {
      {"renamed over", Call::kBeforeOpen,
       [this] {
         MakeFile("NOVY.TXT", ReadWhole("SEZNAM.TXT"));
         ASSERT_TRUE(MoveFileExA("NOVY.TXT", "SEZNAM.TXT", MOVEFILE_REPLACE_EXISTING));
       }},
      {"touched", Call::kAfterOpen, [this] { ShiftWriteTime("SEZNAM.TXT", 1); }},
      {"grown", Call::kAfterOpen,
       [] {
         HANDLE file = CreateFileA("SEZNAM.TXT", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(file, INVALID_HANDLE_VALUE);
         DWORD n = 0;
         EXPECT_TRUE(WriteFile(file, "X", 1, &n, nullptr));
         CloseHandle(file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("SEZNAM.TXT", kept);
    int opens = 0;
    const int code = Run([&](std::string_view name, Call call) {
      // The third opening of the listing is the second library's pass.
      if (name == "SEZNAM.TXT" && call == Call::kBeforeOpen) ++opens;
      if (name == "SEZNAM.TXT" && call == c.when && opens == 3) c.change();
    });
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(code, 206);
    EXPECT_EQ(LastConsoleLine(), "Chyba: zdrojovy soubor se behem prevodu zmenil, cilove soubory jsou neuplne.\r\n");
    platform_.reset();
    platform_ = std::make_unique<WindowsPlatform>();
  }
  MakeFile("SEZNAM.TXT", kept);
  EXPECT_EQ(Run(nullptr), 0) << "unchanged, the run ends well";
}

// A name that leads to an input or to an output created before it only when
// the run creates it (a link made after the guard) is refused with 204, and
// that file stays whole.
TEST_F(WindowsRunTest, AnOutputThatLeadsToAnotherFileOnlyAtItsCreationIsRefused) {
  for (const std::string target : {"SEZNAM.TXT", "TRIDICKA.LIB", "KOMPLET.TXT"}) {
    SCOPED_TRACE(target);
    DeleteFileA("ANONYM.TXT");
    DeleteFileA("KOMPLET.TXT");
    MakeFile("KOMPLET.TXT", "stary komplet");
    const std::string before = ReadWhole(target);
    std::string kept;
    const int code = Run([&](std::string_view name, Call call) {
      if (name != "KOMPLET.TXT" || call != Call::kAfterCreate) return;
      kept = ReadWhole(target);
      EXPECT_TRUE(CreateHardLinkA("ANONYM.TXT", target.c_str(), nullptr));
    });
    EXPECT_EQ(code, 204);
    EXPECT_EQ(ReadWhole(target), target == "KOMPLET.TXT" ? "" : before);
    EXPECT_EQ(ReadWhole(target), kept);
    platform_.reset();
    platform_ = std::make_unique<WindowsPlatform>();
  }
}

}  // namespace
}  // namespace tridicka
