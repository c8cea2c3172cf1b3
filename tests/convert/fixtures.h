// Helpers of the conversion tests that check with GoogleTest, and the text
// runtime over an in-memory platform; the plain ones are in tests/support.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/dos_text.h"
#include "support/fake_platform.h"
#include "text/text_file.h"

namespace tridicka {

/// A run that a phase stopped with `code` after the console line `message`:
/// no output file created, no platform call after the end.
inline void ExpectStoppedBeforeAnyOutput(const TextIo& io, const FakePlatform& fake, int code,
                                         std::string_view message) {
  EXPECT_TRUE(io.ended());
  EXPECT_EQ(io.exit_code(), code);
  EXPECT_EQ(fake.exit_code, code);
  EXPECT_EQ(fake.standard_output, std::string(message) + "\r\n");
  for (const std::string& entry : fake.log) EXPECT_NE(entry.rfind("create", 0), 0u) << entry;
  EXPECT_EQ(fake.calls_after_exit, 0);
}

/// A fresh fake platform and a text runtime over it. Put files in `fake`
/// first; the console output lands in fake.standard_output. Make one per case
/// when a test loops over a table.
struct FakeTextIo {
  /// Binds `file` to `name` and opens it for reading; false when the run ended.
  bool OpenForReading(TextFile& file, std::string_view name) {
    io.Bind(file, name);
    return io.OpenRead(file);
  }

  FakePlatform fake;
  TextIo io{fake};
};

/// The same as a test fixture: `fake` and `io` are members of the test.
class FakeTextIoTest : public ::testing::Test, protected FakeTextIo {};

}  // namespace tridicka
