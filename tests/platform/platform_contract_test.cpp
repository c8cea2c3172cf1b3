// One contract for the in-memory platform and the host's: the answers the
// text files and the guards count on, asked of each the same way, so the
// tests that run on the in-memory platform hold on the host too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <system_error>

#include "platform/host_platform.h"
#include "support/fake_platform.h"

namespace tridicka {
namespace {

namespace fs = std::filesystem;

// A platform with a folder to put files in.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual Platform& platform() = 0;
  /// The name of a new file `leaf` that holds `data`.
  virtual std::string Put(const std::string& leaf, const std::string& data) = 0;
  /// The name of `leaf`, a link to `target` (a leaf of the same folder);
  /// empty where links cannot be made.
  virtual std::string Link(const std::string& leaf, const std::string& target) = 0;
  virtual std::string Content(const std::string& name) = 0;
};

class FakeSubject final : public Subject {
 public:
  Platform& platform() override { return fake_; }
  std::string Put(const std::string& leaf, const std::string& data) override {
    fake_.Add(leaf, data);
    return leaf;
  }
  std::string Link(const std::string& leaf, const std::string& target) override {
    fake_.links[leaf] = target;
    return leaf;
  }
  std::string Content(const std::string& name) override { return fake_.Content(name); }

 private:
  FakePlatform fake_;
};

class HostSubject final : public Subject {
 public:
  HostSubject() {
    std::random_device random;
    std::error_code error;
    do dir_ = fs::temp_directory_path() / ("tridicka-contract-" + std::to_string(random()));
    while (!fs::create_directory(dir_, error) && !error);
  }
  ~HostSubject() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  HostSubject(const HostSubject&) = delete;
  HostSubject& operator=(const HostSubject&) = delete;

  Platform& platform() override { return *platform_; }
  std::string Put(const std::string& leaf, const std::string& data) override {
    std::ofstream(dir_ / leaf, std::ios::binary) << data;
    return (dir_ / leaf).string();
  }
  std::string Link(const std::string& leaf, const std::string& target) override {
    std::error_code error;
    fs::create_symlink(target, dir_ / leaf, error);
    return error ? std::string() : (dir_ / leaf).string();
  }
  std::string Content(const std::string& name) override {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path dir_;
  // Large, and in need of the folder no longer once it goes.
  std::unique_ptr<HostPlatform> platform_ = std::make_unique<HostPlatform>();
};

struct Implementation {
  const char* name;
  std::function<std::unique_ptr<Subject>()> make;
};

// The implementation by its name in the tests' listing.
void PrintTo(const Implementation& implementation, std::ostream* out) { *out << implementation.name; }

class PlatformContract : public testing::TestWithParam<Implementation> {
 protected:
  std::unique_ptr<Subject> subject_ = GetParam().make();
  Platform& platform_ = subject_->platform();
};

// Every lend of a file, then the lends at its end.
std::string LendAll(Platform& platform, Handle handle) {
  std::string all;
  for (;;) {
    const char* bytes = nullptr;
    std::size_t got = 0;
    EXPECT_EQ(platform.Lend(handle, &bytes, &got), 0);
    if (got == 0) return all;
    all.append(bytes, got);
  }
}

// A handle the platform never gave, and one it gave and took back, are bad
// handles to every call that takes one.
TEST_P(PlatformContract, AnUnknownOrClosedHandleIsABadHandle) {
  Handle closed = -1;
  ASSERT_EQ(platform_.Open(subject_->Put("K.TXT", "obsah"), &closed), 0);
  ASSERT_EQ(platform_.Close(closed), 0);
  for (const Handle handle : {Handle{40}, closed}) {
    SCOPED_TRACE(handle == closed ? "closed" : "never given");
    const char* bytes = nullptr;
    std::size_t n = 1;
    EXPECT_EQ(platform_.Lend(handle, &bytes, &n), dos::kBadHandle);
    EXPECT_EQ(n, 0U);
    EXPECT_EQ(platform_.Write(handle, "x", 1, &n), dos::kBadHandle);
    EXPECT_EQ(n, 0U);
    EXPECT_EQ(platform_.Close(handle), dos::kBadHandle);
  }
}

// The lends give the file's bytes in order, the last one short, and at the
// end nothing, however often they are asked.
TEST_P(PlatformContract, LendsEndInAShortOneAndTheEndStaysTheEnd) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>('a' + i % 26);
  for (const std::string& file : {data, std::string("x"), std::string()}) {
    SCOPED_TRACE(testing::Message() << file.size() << " bytes");
    Handle handle = -1;
    ASSERT_EQ(platform_.Open(subject_->Put("DATA.TXT", file), &handle), 0);
    EXPECT_EQ(LendAll(platform_, handle), file);
    for (int i = 0; i < 3; ++i) {
      const char* bytes = nullptr;
      std::size_t got = 1;
      EXPECT_EQ(platform_.Lend(handle, &bytes, &got), 0);
      EXPECT_EQ(got, 0U);
    }
    EXPECT_EQ(platform_.Close(handle), 0);
  }
}

// A protected file is refused to Create, by its own name and through a link,
// before anything is cut; another file is created.
TEST_P(PlatformContract, CreateRefusesAProtectedFileAndCutsNothing) {
  const std::string input = subject_->Put("SEZNAM.TXT", "vstup\r\n");
  FileIdentity identity;
  ASSERT_EQ(platform_.Identify(input, &identity), Identity::kKnown);
  platform_.Protect(identity);
  Handle handle = -1;
  EXPECT_EQ(platform_.Create(input, &handle), kProtectedFile);
  if (const std::string link = subject_->Link("ODKAZ.TXT", "SEZNAM.TXT"); !link.empty()) {
    EXPECT_EQ(platform_.Create(link, &handle), kProtectedFile);
  }
  EXPECT_EQ(subject_->Content(input), "vstup\r\n");
  const std::string output = subject_->Put("KOMPLET.TXT", "stary");
  ASSERT_EQ(platform_.Create(output, &handle), 0);
  EXPECT_EQ(platform_.Close(handle), 0);
  EXPECT_EQ(subject_->Content(output), "");
}

// A chain of 40 links is followed; a link that leads to itself is too many
// links, to opening and creation alike.
TEST_P(PlatformContract, LinksAreFollowedUpToALimit) {
  subject_->Put("TARGET.TXT", "cil");
  // Appended, not added: g++ 12 sees an overlap in "L" + a string.
  const auto name = [](int i) {
    std::string leaf = "L";
    leaf += std::to_string(i);
    return leaf;
  };
  std::string first;
  for (int i = 40; i >= 1; --i) {
    first = subject_->Link(name(i), i == 40 ? std::string("TARGET.TXT") : name(i + 1));
    if (first.empty()) GTEST_SKIP() << "no links can be made here";
  }
  Handle handle = -1;
  ASSERT_EQ(platform_.Open(first, &handle), 0);
  EXPECT_EQ(LendAll(platform_, handle), "cil");
  EXPECT_EQ(platform_.Close(handle), 0);
  const std::string loop = subject_->Link("SMYCKA", "SMYCKA");
  ASSERT_FALSE(loop.empty());
  EXPECT_EQ(platform_.Open(loop, &handle), dos::kTooManyLinks);
  EXPECT_EQ(platform_.Create(loop, &handle), dos::kTooManyLinks);
}

// A name's stamp is the stamp of the file it opens, through a link too; a
// missing name has none.
TEST_P(PlatformContract, AStampByNameIsTheStampOfTheFileItOpens) {
  const std::string name = subject_->Put("TRIDICKA.LIB", "GAMES");
  Handle handle = -1;
  ASSERT_EQ(platform_.Open(name, &handle), 0);
  FileStamp open;
  ASSERT_TRUE(platform_.Stamp(handle, &open));
  EXPECT_EQ(platform_.Close(handle), 0);
  FileStamp named;
  ASSERT_TRUE(platform_.StampOf(name, &named));
  EXPECT_EQ(named, open);
  if (const std::string link = subject_->Link("ODKAZ.LIB", "TRIDICKA.LIB"); !link.empty()) {
    ASSERT_TRUE(platform_.StampOf(link, &named));
    EXPECT_EQ(named, open);
  }
  EXPECT_FALSE(platform_.StampOf(name.substr(0, name.size() - 12) + "CHYBI.TXT", &named));
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlatform, PlatformContract,
    testing::Values(Implementation{"InMemory", [] { return std::unique_ptr<Subject>(new FakeSubject); }},
                    Implementation{"Host", [] { return std::unique_ptr<Subject>(new HostSubject); }}),
    [](const testing::TestParamInfo<Implementation>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tridicka
