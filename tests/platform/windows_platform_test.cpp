// The Windows platform on the host (wine in CI): identity by volume serial
// and file index, names compared as Windows compares them, the host's errors
// as DOS numbers, the read-ahead, and the console's events, delivered here
// through the handler itself since wine cannot send them.
#include "platform/windows_platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/windows_console_events.h"
#include "platform/windows_errors.h"
#include "support/windows_scratch.h"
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
    EXPECT_TRUE(plain.SameFileAs(IdentityOf(spelled))) << spelled;
  }
  EXPECT_FALSE(plain.SameFileAs(IdentityOf(PathOf("L.TXT"))));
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
    EXPECT_EQ(a.SameFileAs(b), c.same) << c.a << " and " << c.b;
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
  EXPECT_TRUE(IdentityOf(PathOf(c_small)).SameFileAs(IdentityOf(PathOf(Ansi(L"\u010c.TXT")))));
}

TEST_F(WindowsPlatformTest, DevicesAreToldByName) {
  MakeFile("K.TXT");
  EXPECT_TRUE(IdentityOf("NUL").SameFileAs(IdentityOf("nul")));
  EXPECT_FALSE(IdentityOf("NUL").SameFileAs(IdentityOf(PathOf("K.TXT"))));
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
  char byte;
  std::size_t got = 0;
  EXPECT_EQ(platform_->Read(40, &byte, 1, &got), 9);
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
  std::string all;
  std::string buffer(100000, '\0');
  for (std::size_t i = 0;; ++i) {
    std::size_t got = 0;
    ASSERT_EQ(platform_->Read(handle, buffer.data(), sizes[i % std::size(sizes)], &got), 0);
    if (got == 0) break;
    all.append(buffer.data(), got);
  }
  EXPECT_EQ(all, bytes);
  EXPECT_EQ(platform_->Close(handle), 0);
}

// The Windows platform under the text files, with Exit recorded instead of
// ending the test, the console and standard error kept, and a hook that runs
// before each open and after each creation, so a test can change a file at a
// chosen call of the run.
class RunRig : public Platform {
 public:
  explicit RunRig(WindowsPlatform& real) : real_(real) {}
  ErrorNumber Open(std::string_view name, Handle* handle) override {
    if (before_open) before_open(name);
    return real_.Open(name, handle);
  }
  ErrorNumber Create(std::string_view name, Handle* handle) override {
    const ErrorNumber error = real_.Create(name, handle);
    if (after_create) after_create(name);
    return error;
  }
  ErrorNumber Read(Handle handle, char* buffer, std::size_t size, std::size_t* got) override {
    return real_.Read(handle, buffer, size, got);
  }
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override {
    if (handle == kStandardError) errors.append(buffer, size);
    if (handle != kStandardOutput && handle != kStandardError) return real_.Write(handle, buffer, size, taken);
    if (handle == kStandardOutput) console.append(buffer, size);
    *taken = size;
    return 0;
  }
  ErrorNumber Close(Handle handle) override { return real_.Close(handle); }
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

  std::function<void(std::string_view)> before_open;
  std::function<void(std::string_view)> after_create;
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

}  // namespace
}  // namespace tridicka
