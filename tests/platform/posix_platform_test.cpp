#include "platform/posix_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "support/lent_reads.h"

namespace tridicka {
namespace {

namespace fs = std::filesystem;

// Bytes of every value, CR, LF and the end-of-file mark among them; the platform
// must not care.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

class PosixPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("tridicka-" + test + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }

  void TearDown() override {
    std::error_code error;
    // Permissions taken away by a test would stop the removal.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_, error)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(dir_, error);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  void Put(const std::string& name, const std::string& data) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << name;
  }

  std::string Get(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Whether this process may write where the permission bits say it may not
  // (root, or a capability that overrides file permissions).
  static bool PermissionsAreOverridden(const fs::path& read_only_file) {
    std::ofstream probe(read_only_file, std::ios::binary | std::ios::app);
    return probe.is_open();
  }

  // Reads a whole open file in requests of `size` bytes.
  std::string ReadAll(Handle handle, std::size_t size) {
    std::string data;
    std::vector<char> buffer(size);
    for (;;) {
      std::size_t got = 0;
      const ErrorNumber error = reads_.Read(handle, buffer.data(), size, &got);
      EXPECT_EQ(error, 0);
      EXPECT_LE(got, size);
      if (error != 0 || got == 0) break;
      data.append(buffer.data(), got);
    }
    return data;
  }

  fs::path dir_;
  PosixPlatform platform_{WriteBehind::kOn};
  LentReads reads_{platform_};
};

TEST_F(PosixPlatformTest, MissingFileIs2AndMissingDirectoryIs3) {
  Put("plain.txt", "x");
  struct MissingCase {
    std::string path;
    ErrorNumber open;
    ErrorNumber create;
  };
  const MissingCase cases[] = {
      {PathOf("missing.txt"), 2, 0},
      {PathOf("nodir/missing.txt"), 3, 3},
      {PathOf("nodir/deeper/missing.txt"), 3, 3},
      // A file where a directory should be.
      {PathOf("plain.txt/missing.txt"), 3, 3},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.path);
    Handle handle = -1;
    EXPECT_EQ(platform_.Open(c.path, &handle), c.open);
    const ErrorNumber created = platform_.Create(c.path, &handle);
    EXPECT_EQ(created, c.create);
    if (created == 0) {
      EXPECT_EQ(platform_.Close(handle), 0);
    }
  }
  EXPECT_TRUE(fs::exists(PathOf("missing.txt"))) << "Create makes the missing file";

  // A bare name is looked up in the current directory, whose existence is not in question.
  Handle handle = -1;
  const std::string bare = "tridicka-missing-" + std::to_string(std::random_device{}()) + ".txt";
  ASSERT_FALSE(fs::exists(bare));
  EXPECT_EQ(platform_.Open(bare, &handle), 2);
}

TEST_F(PosixPlatformTest, DirectoryIsRefusedWith5) {
  fs::create_directory(PathOf("LIBS"));
  Handle handle = -1;
  EXPECT_EQ(platform_.Open(PathOf("LIBS"), &handle), 5);
  EXPECT_EQ(platform_.Create(PathOf("LIBS"), &handle), 5);
  EXPECT_TRUE(fs::is_directory(PathOf("LIBS")));
}

TEST_F(PosixPlatformTest, ReadOnlyFileCannotBeCreated) {
  Put("locked.txt", "keep me");
  fs::permissions(PathOf("locked.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (PermissionsAreOverridden(PathOf("locked.txt"))) {
    GTEST_SKIP() << "this process may write a read-only file (it runs as root or with a capability that "
                    "overrides permissions), so a refusal cannot be provoked";
  }
  Handle handle = -1;
  EXPECT_EQ(platform_.Create(PathOf("locked.txt"), &handle), 5);
  EXPECT_EQ(Get("locked.txt"), "keep me") << "a refused creation must not cut the file";
}

TEST_F(PosixPlatformTest, ReadOnlyDirectoryRefusesNewFiles) {
  fs::create_directory(PathOf("ro"));
  Put("probe.txt", "");
  fs::permissions(PathOf("probe.txt"), fs::perms::owner_read);
  fs::permissions(PathOf("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  if (PermissionsAreOverridden(PathOf("probe.txt"))) {
    GTEST_SKIP() << "this process may write where permissions forbid it (it runs as root or with a capability "
                    "that overrides permissions), so a refusal cannot be provoked";
  }
  Handle handle = -1;
  EXPECT_EQ(platform_.Create(PathOf("ro/NEW.TXT"), &handle), 5);
  EXPECT_FALSE(fs::exists(PathOf("ro/NEW.TXT")));
}

TEST_F(PosixPlatformTest, UnreadableFileIsRefusedWith5) {
  Put("secret.txt", "x");
  fs::permissions(PathOf("secret.txt"), fs::perms::none);
  if (PermissionsAreOverridden(PathOf("secret.txt"))) {
    GTEST_SKIP() << "this process may read a file without read permission (it runs as root or with a "
                    "capability that overrides permissions), so a refusal cannot be provoked";
  }
  Handle handle = -1;
  EXPECT_EQ(platform_.Open(PathOf("secret.txt"), &handle), 5);
}

TEST_F(PosixPlatformTest, CreateCutsAnExistingFile) {
  Put("OUT.TXT", RandomBytes(5000, 1));
  Handle handle = -1;
  ASSERT_EQ(platform_.Create(PathOf("OUT.TXT"), &handle), 0);
  EXPECT_EQ(fs::file_size(PathOf("OUT.TXT")), 0u) << "cut before anything is written";
  const std::string text = "novy\r\n";
  std::size_t taken = 0;
  ASSERT_EQ(platform_.Write(handle, text.data(), text.size(), &taken), 0);
  EXPECT_EQ(taken, text.size());
  ASSERT_EQ(platform_.Close(handle), 0);
  EXPECT_EQ(Get("OUT.TXT"), text);
}

TEST_F(PosixPlatformTest, WrittenBytesArriveUnchanged) {
  const std::string data = RandomBytes(70000, 2);
  Handle handle = -1;
  ASSERT_EQ(platform_.Create(PathOf("OUT.BIN"), &handle), 0);
  for (std::size_t at = 0; at < data.size(); at += 128) {
    const std::size_t n = data.size() - at < 128 ? data.size() - at : 128;
    std::size_t taken = 0;
    ASSERT_EQ(platform_.Write(handle, data.data() + at, n, &taken), 0);
    ASSERT_EQ(taken, n);
  }
  ASSERT_EQ(platform_.Close(handle), 0);
  EXPECT_EQ(Get("OUT.BIN"), data);
}

TEST_F(PosixPlatformTest, LargeFileReadsBackExactly) {
  // Not a multiple of the read-ahead or of the request.
  const std::string data = RandomBytes(3 * 64 * 1024 + 77, 3);
  Put("BIG.TXT", data);
  for (const std::size_t size :
       {std::size_t{128}, std::size_t{1}, std::size_t{127}, std::size_t{4096}, std::size_t{100000}}) {
    SCOPED_TRACE(testing::Message() << "requests of " << size);
    Handle handle = -1;
    ASSERT_EQ(platform_.Open(PathOf("BIG.TXT"), &handle), 0);
    const std::string got = ReadAll(handle, size);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes differ";
    // The end stays the end.
    char byte = 0;
    std::size_t n = 1;
    EXPECT_EQ(reads_.Read(handle, &byte, 1, &n), 0);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(platform_.Close(handle), 0);
  }
}

// A listing past 2 GiB opens, is an ordinary file and has an identity: with a
// 32-bit off_t the host would refuse it (EOVERFLOW).
TEST_F(PosixPlatformTest, FileOfThreeGibibytesOpensAndIsIdentified) {
  constexpr std::uintmax_t kSize = std::uintmax_t{3} << 30;
  Put("BIG.TXT", "Hlavicka\r\n");
  std::error_code error;
  fs::resize_file(PathOf("BIG.TXT"), kSize, error);
  if (error) GTEST_SKIP() << "the temporary directory takes no sparse file of 3 GiB: " << error.message();
  ASSERT_EQ(fs::file_size(PathOf("BIG.TXT")), kSize);
  fs::create_hard_link(PathOf("BIG.TXT"), PathOf("LINK.TXT"), error);
  if (error) GTEST_SKIP() << "the temporary directory does not take hard links: " << error.message();

  Handle handle = -1;
  ASSERT_EQ(platform_.Open(PathOf("BIG.TXT"), &handle), 0);
  EXPECT_TRUE(platform_.IsRegularFile(handle));
  EXPECT_FALSE(platform_.IsDevice(handle));
  char buffer[128];
  std::size_t got = 0;
  EXPECT_EQ(reads_.Read(handle, buffer, sizeof buffer, &got), 0);
  ASSERT_EQ(got, sizeof buffer);
  EXPECT_EQ(std::string(buffer, 10), "Hlavicka\r\n");
  EXPECT_EQ(platform_.Close(handle), 0);

  const auto identity = [&](const std::string& name) {
    FileIdentity known;
    EXPECT_EQ(platform_.Identify(PathOf(name), &known), Identity::kKnown) << name;
    return known;
  };
  const FileIdentity big = identity("BIG.TXT");
  EXPECT_TRUE(big.Exists());
  EXPECT_TRUE(platform_.SameFile(big, identity("LINK.TXT")));
  EXPECT_FALSE(platform_.SameFile(big, identity("NEW.TXT")));
}

TEST_F(PosixPlatformTest, FilesOpenAtOnceKeepTheirOwnBytes) {
  // More files than there is read-ahead for, read in turn 128 bytes at a time.
  constexpr int kFiles = 7;
  std::vector<std::string> data;
  std::vector<Handle> handles;
  std::vector<std::string> got(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    data.push_back(RandomBytes(64 * 1024 + 1000 * static_cast<std::size_t>(i) + 13, 10 + static_cast<unsigned>(i)));
    Put("IN" + std::to_string(i), data.back());
    Handle handle = -1;
    ASSERT_EQ(platform_.Open(PathOf("IN" + std::to_string(i)), &handle), 0);
    handles.push_back(handle);
  }
  for (bool any = true; any;) {
    any = false;
    for (int i = 0; i < kFiles; ++i) {
      char buffer[128];
      std::size_t n = 0;
      ASSERT_EQ(reads_.Read(handles[static_cast<std::size_t>(i)], buffer, sizeof buffer, &n), 0);
      got[static_cast<std::size_t>(i)].append(buffer, n);
      any = any || n > 0;
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(testing::Message() << "file " << i);
    EXPECT_EQ(got[static_cast<std::size_t>(i)].size(), data[static_cast<std::size_t>(i)].size());
    EXPECT_TRUE(got[static_cast<std::size_t>(i)] == data[static_cast<std::size_t>(i)]) << "the bytes differ";
    EXPECT_EQ(platform_.Close(handles[static_cast<std::size_t>(i)]), 0);
  }
}

TEST_F(PosixPlatformTest, LendsAreTheReadAheadBlocks) {
  // Seven files at once, more than there are read-ahead slots, lent in turn:
  // each gets its own bytes, a file with a slot in blocks of 64 KiB, one host
  // read each.
  constexpr int kFiles = 7;
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::string> data;
  std::vector<Handle> handles;
  std::vector<std::string> got(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    data.push_back(RandomBytes(3 * kBlock + 1000 * static_cast<std::size_t>(i) + 13, 30 + static_cast<unsigned>(i)));
    Put("IN" + std::to_string(i), data.back());
    Handle handle = -1;
    ASSERT_EQ(platform_.Open(PathOf("IN" + std::to_string(i)), &handle), 0);
    handles.push_back(handle);
  }
  for (int round = 0, any = 1; any != 0; ++round) {
    any = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::size_t at = got[static_cast<std::size_t>(i)].size();
      std::size_t n = 0;
      const char* bytes = nullptr;
      ASSERT_EQ(platform_.Lend(handles[static_cast<std::size_t>(i)], &bytes, &n), 0);
      got[static_cast<std::size_t>(i)].append(bytes, n);
      // The slots' files get whole blocks.
      if (i < 4 && round % 3 == 0 && at < data[static_cast<std::size_t>(i)].size() - kBlock) {
        EXPECT_EQ(n, kBlock) << "file " << i << ", round " << round;
      }
      any += n > 0 ? 1 : 0;
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(testing::Message() << "file " << i);
    EXPECT_EQ(got[static_cast<std::size_t>(i)].size(), data[static_cast<std::size_t>(i)].size());
    EXPECT_TRUE(got[static_cast<std::size_t>(i)] == data[static_cast<std::size_t>(i)]) << "the bytes differ";
    const char* bytes = nullptr;
    std::size_t n = 1;
    EXPECT_EQ(platform_.Lend(handles[static_cast<std::size_t>(i)], &bytes, &n), 0);
    EXPECT_EQ(n, 0u) << "the end stays the end";
    EXPECT_EQ(platform_.Close(handles[static_cast<std::size_t>(i)]), 0);
  }
}

TEST_F(PosixPlatformTest, ReopeningReadsFromTheStartWithNothingLeftOver) {
  const std::string first = RandomBytes(100000, 20);
  const std::string second = RandomBytes(300, 21);
  Put("A", first);
  Put("B", second);
  Handle handle = -1;
  const char* bytes = nullptr;
  std::size_t n = 0;

  // Part of the file lent, then closed: the next file (often with the same
  // host handle) and the same file again must start clean.
  ASSERT_EQ(platform_.Open(PathOf("A"), &handle), 0);
  ASSERT_EQ(platform_.Lend(handle, &bytes, &n), 0);
  ASSERT_EQ(platform_.Close(handle), 0);
  ASSERT_EQ(platform_.Open(PathOf("B"), &handle), 0);
  EXPECT_EQ(ReadAll(handle, 128), second);
  ASSERT_EQ(platform_.Close(handle), 0);

  ASSERT_EQ(platform_.Open(PathOf("A"), &handle), 0);
  ASSERT_EQ(platform_.Lend(handle, &bytes, &n), 0);
  ASSERT_EQ(platform_.Close(handle), 0);
  ASSERT_EQ(platform_.Open(PathOf("A"), &handle), 0);
  EXPECT_TRUE(ReadAll(handle, 128) == first) << "the bytes differ";
  ASSERT_EQ(platform_.Close(handle), 0);

  // A file written after a read one was closed reads back what was written.
  ASSERT_EQ(platform_.Open(PathOf("A"), &handle), 0);
  ASSERT_EQ(platform_.Lend(handle, &bytes, &n), 0);
  ASSERT_EQ(platform_.Close(handle), 0);
  ASSERT_EQ(platform_.Create(PathOf("C"), &handle), 0);
  std::size_t taken = 0;
  ASSERT_EQ(platform_.Write(handle, "abc", 3, &taken), 0);
  ASSERT_EQ(platform_.Close(handle), 0);
  ASSERT_EQ(platform_.Open(PathOf("C"), &handle), 0);
  EXPECT_EQ(ReadAll(handle, 128), "abc");
  ASSERT_EQ(platform_.Close(handle), 0);
}

TEST_F(PosixPlatformTest, NullDeviceIsADeviceAndAFileIsNot) {
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null on this host";
  Handle handle = -1;
  ASSERT_EQ(platform_.Create("/dev/null", &handle), 0);
  EXPECT_TRUE(platform_.IsDevice(handle));
  std::size_t taken = 0;
  EXPECT_EQ(platform_.Write(handle, "abc", 3, &taken), 0);
  EXPECT_EQ(taken, 3u);
  EXPECT_EQ(platform_.Close(handle), 0);

  ASSERT_EQ(platform_.Open("/dev/null", &handle), 0);
  EXPECT_TRUE(platform_.IsDevice(handle));
  EXPECT_EQ(platform_.Close(handle), 0);

  ASSERT_EQ(platform_.Create(PathOf("plain.txt"), &handle), 0);
  EXPECT_FALSE(platform_.IsDevice(handle));
  EXPECT_EQ(platform_.Close(handle), 0);
  ASSERT_EQ(platform_.Open(PathOf("plain.txt"), &handle), 0);
  EXPECT_FALSE(platform_.IsDevice(handle));
  EXPECT_EQ(platform_.Close(handle), 0);
}

TEST_F(PosixPlatformTest, FullDeviceGives101) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  Handle handle = -1;
  ASSERT_EQ(platform_.Create("/dev/full", &handle), 0);
  const std::string block(128, 'x');
  std::size_t taken = 0;
  EXPECT_EQ(platform_.Write(handle, block.data(), block.size(), &taken), 101);
  EXPECT_EQ(platform_.Close(handle), 0);
}

TEST_F(PosixPlatformTest, IdentifyKnowsOneFileByTwoNames) {
  Put("SEZNAM.TXT", "a");
  Put("OTHER.TXT", "a");
  std::error_code error;
  fs::create_hard_link(PathOf("SEZNAM.TXT"), PathOf("LINK.TXT"), error);
  if (error) GTEST_SKIP() << "the temporary directory does not take hard links: " << error.message();

  FileIdentity original;
  FileIdentity link;
  FileIdentity spelled;
  FileIdentity other;
  ASSERT_EQ(platform_.Identify(PathOf("SEZNAM.TXT"), &original), Identity::kKnown);
  ASSERT_EQ(platform_.Identify(PathOf("LINK.TXT"), &link), Identity::kKnown);
  ASSERT_EQ(platform_.Identify((dir_ / "." / "SEZNAM.TXT").string(), &spelled), Identity::kKnown);
  ASSERT_EQ(platform_.Identify(PathOf("OTHER.TXT"), &other), Identity::kKnown);
  EXPECT_TRUE(platform_.SameFile(original, link));
  EXPECT_TRUE(platform_.SameFile(original, spelled));
  EXPECT_FALSE(platform_.SameFile(original, other));
}

// A file about to be created is told by its folder and its name there, so
// two spellings of it, or a dangling link to it, are one file too.
TEST_F(PosixPlatformTest, IdentifyKnowsOneNewFileByTwoNames) {
  FileIdentity plain;
  FileIdentity spelled;
  FileIdentity linked;
  FileIdentity other;
  ASSERT_EQ(platform_.Identify(PathOf("NEW.TXT"), &plain), Identity::kKnown);
  ASSERT_EQ(platform_.Identify((dir_ / "." / "NEW.TXT").string(), &spelled), Identity::kKnown);
  std::error_code error;
  fs::create_symlink("NEW.TXT", dir_ / "LINK.TXT", error);
  if (error) GTEST_SKIP() << "the temporary directory does not take symbolic links: " << error.message();
  ASSERT_EQ(platform_.Identify(PathOf("LINK.TXT"), &linked), Identity::kKnown);
  ASSERT_EQ(platform_.Identify(PathOf("OTHER.TXT"), &other), Identity::kKnown);
  EXPECT_TRUE(platform_.SameFile(plain, spelled));
  EXPECT_TRUE(platform_.SameFile(plain, linked));
  EXPECT_FALSE(platform_.SameFile(plain, other));

  Put("NEW.TXT", "a");  // once it exists, it is no longer told by its name
  FileIdentity existing;
  ASSERT_EQ(platform_.Identify(PathOf("NEW.TXT"), &existing), Identity::kKnown);
  EXPECT_FALSE(platform_.SameFile(existing, plain));

  FileIdentity none;
  EXPECT_EQ(platform_.Identify(PathOf("NO_FOLDER/NEW.TXT"), &none), Identity::kNoFolder);
  EXPECT_EQ(platform_.Identify(PathOf("NEW.TXT/NEW.TXT"), &none), Identity::kNoFolder) << "a file as the folder";
}

// A case-insensitive file system would create K.TXT and k.txt as one file,
// so two names not there yet that differ only in ASCII case count as one.
TEST_F(PosixPlatformTest, NewNamesDifferingInLetterCaseAreOneFile) {
  FileIdentity upper;
  FileIdentity lower;
  FileIdentity accented;
  ASSERT_EQ(platform_.Identify(PathOf("K.TXT"), &upper), Identity::kKnown);
  ASSERT_EQ(platform_.Identify(PathOf("k.txt"), &lower), Identity::kKnown);
  ASSERT_EQ(platform_.Identify(PathOf("k.txT\xC1"), &accented), Identity::kKnown);
  EXPECT_TRUE(platform_.SameFile(upper, lower));
  EXPECT_FALSE(platform_.SameFile(upper, accented));
}

// Dangling links are followed as far as the host follows them; a longer
// chain is told as one whose creation fails, as the host's would.
TEST_F(PosixPlatformTest, DanglingLinkChainsAreFollowedToTheHostsLimit) {
  const auto chain = [&](const std::string& prefix, int length) {
    for (int i = 1; i < length; ++i) {
      fs::create_symlink(prefix + std::to_string(i + 1), dir_ / (prefix + std::to_string(i)));
    }
    fs::create_symlink("TARGET.TXT", dir_ / (prefix + std::to_string(length)));
  };
  chain("A", 40);
  chain("B", 41);
  FileIdentity target;
  FileIdentity a;
  FileIdentity b;
  ASSERT_EQ(platform_.Identify(PathOf("TARGET.TXT"), &target), Identity::kKnown);
  ASSERT_EQ(platform_.Identify(PathOf("A1"), &a), Identity::kKnown);
  EXPECT_TRUE(platform_.SameFile(a, target));
  // Beyond the host's limit: its creation fails too, by the host's own ELOOP.
  EXPECT_EQ(platform_.Identify(PathOf("B1"), &b), Identity::kCreateFails);
  // The host itself creates through the first chain and refuses the second.
  Handle handle = -1;
  EXPECT_NE(platform_.Create(PathOf("B1"), &handle), 0);
  EXPECT_FALSE(fs::exists(dir_ / "TARGET.TXT"));
  ASSERT_EQ(platform_.Create(PathOf("A1"), &handle), 0);
  EXPECT_EQ(platform_.Close(handle), 0);
  EXPECT_TRUE(fs::exists(dir_ / "TARGET.TXT"));
}

TEST_F(PosixPlatformTest, TodayIsTheLocalDate) {
  // Taken before and after, so a change of day in between is no failure.
  const auto local = [] {
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now);
    return Date{static_cast<std::uint16_t>(t->tm_year + 1900), static_cast<std::uint16_t>(t->tm_mon + 1),
                static_cast<std::uint16_t>(t->tm_mday), static_cast<std::uint16_t>(t->tm_wday)};
  };
  const Date before = local();
  const Date today = platform_.Today();
  const Date after = local();
  const auto same = [](const Date& a, const Date& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.day_of_week == b.day_of_week;
  };
  EXPECT_TRUE(same(today, before) || same(today, after))
      << today.year << "-" << today.month << "-" << today.day << " (" << today.day_of_week << ")";
}

// A creation opens before it cuts: a name that leads to a protected file, by
// whatever way, is refused with that file whole; any other file is cut.
TEST_F(PosixPlatformTest, CreationLeavesAProtectedFileWhole) {
  Put("SEZNAM.TXT", "zdroj");
  Put("STARY.TXT", "stary obsah");
  fs::create_symlink("SEZNAM.TXT", dir_ / "ODKAZ.TXT");
  FileIdentity source;
  ASSERT_EQ(platform_.Identify(PathOf("SEZNAM.TXT"), &source), Identity::kKnown);
  platform_.Protect(source);
  for (const std::string name : {"SEZNAM.TXT", "ODKAZ.TXT"}) {
    Handle handle = -1;
    EXPECT_EQ(platform_.Create(PathOf(name), &handle), kProtectedFile) << name;
  }
  EXPECT_EQ(Get("SEZNAM.TXT"), "zdroj");
  Handle handle = -1;
  ASSERT_EQ(platform_.Create(PathOf("STARY.TXT"), &handle), 0);
  EXPECT_EQ(fs::file_size(dir_ / "STARY.TXT"), 0u);
  // Once open, /dev/fd/N leads to it: protected as well.
  FileIdentity created;
  ASSERT_EQ(platform_.Identify(PathOf("STARY.TXT"), &created), Identity::kKnown);
  platform_.Protect(created);
  Handle again = -1;
  EXPECT_EQ(platform_.Create("/dev/fd/" + std::to_string(handle), &again), kProtectedFile);
  EXPECT_EQ(platform_.Close(handle), 0);
}

// What creating the name would meet too: told with the folder and last name,
// so two spellings of one such name are one.
TEST_F(PosixPlatformTest, NamesWhoseCreationFailsAreToldByFolderAndLastName) {
  const std::string long_name(300, 'D');
  fs::create_symlink("SMYCKA", dir_ / "SMYCKA");
  FileIdentity plain;
  FileIdentity spelled;
  FileIdentity loop;
  FileIdentity whole;
  ASSERT_EQ(platform_.Identify(PathOf(long_name), &plain), Identity::kCreateFails);
  ASSERT_EQ(platform_.Identify((dir_ / "." / long_name).string(), &spelled), Identity::kCreateFails);
  EXPECT_NE(plain.inode, 0u);
  EXPECT_EQ(plain.device, spelled.device);
  EXPECT_EQ(plain.inode, spelled.inode);
  EXPECT_EQ(std::string(plain.leaf), std::string(255, 'D'));
  ASSERT_EQ(platform_.Identify(PathOf("SMYCKA"), &loop), Identity::kCreateFails);
  EXPECT_EQ(std::string(loop.leaf), "SMYCKA");
  EXPECT_EQ(loop.inode, plain.inode);
  EXPECT_EQ(platform_.Identify(std::string(5000, 'x'), &whole), Identity::kCreateFails);
  Handle handle = -1;
  EXPECT_EQ(platform_.Create(PathOf(long_name), &handle), 36);
  EXPECT_EQ(platform_.Create(PathOf("SMYCKA"), &handle), 40);
}

// Another file renamed over a name, or new bytes or a new date on the same
// file, give another stamp: a date within the same second, and new bytes
// with the old date put back, too.
TEST_F(PosixPlatformTest, StampsTellVersionsOfAFileApart) {
  Put("SEZNAM.TXT", "prvni");
  Handle handle = -1;
  ASSERT_EQ(platform_.Open(PathOf("SEZNAM.TXT"), &handle), 0);
  FileStamp first;
  FileStamp same;
  ASSERT_TRUE(platform_.Stamp(handle, &first));
  ASSERT_TRUE(platform_.Stamp(handle, &same));
  EXPECT_EQ(first, same);
  const fs::path path = dir_ / "SEZNAM.TXT";
  const auto second = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(path) - std::chrono::hours(1));
  const struct {
    const char* what;
    fs::file_time_type date;
    std::string append;
  } changes[] = {
      {"an hour earlier", second + std::chrono::milliseconds(100), ""},
      {"later within the same second", second + std::chrono::milliseconds(700), ""},
      {"a line appended, the date put back", second + std::chrono::milliseconds(700), "druhy\r\n"},
  };
  FileStamp before = first;
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    if (!change.append.empty()) {
      std::ofstream out(path, std::ios::binary | std::ios::app);
      out << change.append;
    }
    fs::last_write_time(path, change.date);
    ASSERT_EQ(fs::last_write_time(path), change.date) << "the file system keeps no fractions of a second";
    FileStamp now;
    ASSERT_TRUE(platform_.Stamp(handle, &now));
    EXPECT_NE(now, before);
    before = now;
  }
  Put("NOVY.TXT", "prvni");
  fs::rename(dir_ / "NOVY.TXT", dir_ / "SEZNAM.TXT");
  Handle renamed = -1;
  ASSERT_EQ(platform_.Open(PathOf("SEZNAM.TXT"), &renamed), 0);
  FileStamp other;
  ASSERT_TRUE(platform_.Stamp(renamed, &other));
  EXPECT_NE(other.inode, first.inode);
  EXPECT_EQ(platform_.Close(handle), 0);
  EXPECT_EQ(platform_.Close(renamed), 0);
  EXPECT_FALSE(platform_.Stamp(renamed, &other));
}

// The first stamp after an opening may be the one the opening saw; after
// any other file call a stamp is the file's as it is then, so a file
// rewritten while a pass reads it is told.
TEST_F(PosixPlatformTest, AStampAfterAnotherFileCallSeesTheFileAsItIsThen) {
  const struct {
    const char* what;
    bool lend;  // a read of the file itself; otherwise a write to another file
  } kCases[] = {{"after a read of it", true}, {"after a write to another file", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Put("SEZNAM.TXT", "prvni\r\n");
    Handle handle = -1;
    ASSERT_EQ(platform_.Open(PathOf("SEZNAM.TXT"), &handle), 0);
    {
      std::ofstream out(dir_ / "SEZNAM.TXT", std::ios::binary | std::ios::app);
      out << "druhy\r\n";
    }
    Handle other = -1;
    if (c.lend) {
      const char* bytes = nullptr;
      std::size_t got = 0;
      ASSERT_EQ(platform_.Lend(handle, &bytes, &got), 0);
    } else {
      ASSERT_EQ(platform_.Create(PathOf("JINY.TXT"), &other), 0);
      std::size_t taken = 0;
      ASSERT_EQ(platform_.Write(other, "x", 1, &taken), 0);
    }
    FileStamp now;
    ASSERT_TRUE(platform_.Stamp(handle, &now));
    EXPECT_EQ(now.size, 14u) << "the stamp the opening saw";
    if (other != -1) {
      EXPECT_EQ(platform_.Close(other), 0);
    }
    EXPECT_EQ(platform_.Close(handle), 0);
  }
}

// The lock another run holds, by an open file description of its own: what
// `fd` finds on the byte every run locks (F_UNLCK when it is free).
short LockFound(int fd, off_t start = static_cast<off_t>(kLockedByte), off_t length = 1) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return -1;
  return lock.l_type;
}

TEST_F(PosixPlatformTest, CreationLocksAnOutputAndRefusesOneAnotherRunHolds) {
  Put("KOMPLET.TXT", "prvni beh");
  // Another run: its own open file description, holding the lock.
  const int other = open(PathOf("KOMPLET.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kLockedByte);
  lock.l_len = 1;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
  Handle handle = -1;
  EXPECT_EQ(platform_.Create(PathOf("KOMPLET.TXT"), &handle), kOutputLocked);
  EXPECT_EQ(Get("KOMPLET.TXT"), "prvni beh") << "cut before the lock was asked for";
  close(other);  // that run has ended: its lock goes with it

  ASSERT_EQ(platform_.Create(PathOf("KOMPLET.TXT"), &handle), 0);
  EXPECT_EQ(Get("KOMPLET.TXT"), "");
  const int probe = open(PathOf("KOMPLET.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  EXPECT_EQ(LockFound(probe), F_WRLCK) << "the run holds no lock";
  // No reader or writer of the data ever meets it.
  EXPECT_EQ(LockFound(probe, 0, static_cast<off_t>(kLockedByte)), F_UNLCK);
  EXPECT_EQ(platform_.Close(handle), 0);
  EXPECT_EQ(LockFound(probe), F_UNLCK) << "the lock outlived the closing";
  close(probe);
  // A device is never locked.
  ASSERT_EQ(platform_.Create("/dev/null", &handle), 0);
  EXPECT_EQ(platform_.Close(handle), 0);
}

// The flush's wiring: what the write-behind holds goes out before the data
// is flushed, and a file that is no ordinary file is never flushed.
TEST_F(PosixPlatformTest, FlushWritesTheHeldBlockOutFirst) {
  Handle handle = -1;
  ASSERT_EQ(platform_.Create(PathOf("KOMPLET.TXT"), &handle), 0);
  const std::string block(kTextBlock, 'k');
  std::size_t taken = 0;
  ASSERT_EQ(platform_.Write(handle, block.data(), block.size(), &taken), 0);
  ASSERT_TRUE(platform_.WritesBehind()) << "the test needs a file system that keeps reservations";
  EXPECT_EQ(Get("KOMPLET.TXT"), "") << "the block was not held";
  EXPECT_EQ(platform_.Flush(handle), 0);
  EXPECT_EQ(Get("KOMPLET.TXT"), block);
  EXPECT_EQ(platform_.Close(handle), 0);
  ASSERT_EQ(platform_.Create("/dev/null", &handle), 0);
  EXPECT_EQ(platform_.Flush(handle), 0);
  EXPECT_EQ(platform_.Close(handle), 0);
}

// The change time moves where the modification time was put back.
TEST_F(PosixPlatformTest, StampsTellAChangeTimeThatMovedAlone) {
  Put("SEZNAM.TXT", "prvni");
  const auto written = fs::last_write_time(dir_ / "SEZNAM.TXT");
  Handle handle = -1;
  ASSERT_EQ(platform_.Open(PathOf("SEZNAM.TXT"), &handle), 0);
  FileStamp first;
  ASSERT_TRUE(platform_.Stamp(handle, &first));
  // The change time counts in the clock's own steps: wait until it has moved.
  struct stat before;
  ASSERT_EQ(stat(PathOf("SEZNAM.TXT").c_str(), &before), 0);
  struct timespec now = {};
  do clock_gettime(CLOCK_REALTIME_COARSE, &now);
  while (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec == before.st_ctim.tv_nsec);
  Put("SEZNAM.TXT", "druhy");
  fs::last_write_time(dir_ / "SEZNAM.TXT", written);
  FileStamp rewritten;
  ASSERT_TRUE(platform_.Stamp(handle, &rewritten));
  EXPECT_TRUE(rewritten.SameButChangeTime(first));
  EXPECT_NE(rewritten, first);
  EXPECT_EQ(platform_.Close(handle), 0);
}
// A name's stamp is the stamp of the file it opens, through a link too; a
// folder, a FIFO (never opened, so never waited for) and a missing name have
// none.
TEST_F(PosixPlatformTest, StampOfANameIsTheStampOfItsOrdinaryFile) {
  Put("TRIDICKA.LIB", "GAMES");
  fs::create_symlink(dir_ / "TRIDICKA.LIB", dir_ / "ODKAZ.LIB");
  ASSERT_EQ(mkfifo(PathOf("NOVE.TXT").c_str(), 0600), 0);
  Handle handle = -1;
  ASSERT_EQ(platform_.Open(PathOf("TRIDICKA.LIB"), &handle), 0);
  FileStamp open;
  ASSERT_TRUE(platform_.Stamp(handle, &open));
  EXPECT_EQ(platform_.Close(handle), 0);
  FileStamp named;
  ASSERT_TRUE(platform_.StampOf(PathOf("TRIDICKA.LIB"), &named));
  EXPECT_EQ(named, open);
  ASSERT_TRUE(platform_.StampOf(PathOf("ODKAZ.LIB"), &named));
  EXPECT_EQ(named, open);
  EXPECT_FALSE(platform_.StampOf(PathOf("NOVE.TXT"), &named));
  EXPECT_FALSE(platform_.StampOf(dir_.string(), &named));
  EXPECT_FALSE(platform_.StampOf(PathOf("CHYBI.TXT"), &named));
}

TEST_F(PosixPlatformTest, TheFolderPartOfANameEndsAtItsLastSlash) {
  EXPECT_EQ(platform_.FolderPartLength("SEZNAM.TXT"), 0u);
  EXPECT_EQ(platform_.FolderPartLength("/SEZNAM.TXT"), 1u);
  EXPECT_EQ(platform_.FolderPartLength("../bbs/SEZNAM.TXT"), 7u);
  EXPECT_EQ(platform_.FolderPartLength("bbs/"), 4u);
  EXPECT_EQ(platform_.FolderPartLength("C:\\BBS\\SEZNAM.TXT"), 0u);  // a backslash is a byte of the name
}

}  // namespace
}  // namespace tridicka
