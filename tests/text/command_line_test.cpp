/*
 * Runs a table of argument vectors through CommandLine and checks that the program name and empty
 * entries are skipped while the rest keep their order and bytes.
 */
#include "text/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tridicka {
namespace {

TEST(CommandLineTest, ArgumentsAreTheNonEmptyEntriesUsedWhole) {
  struct Case {
    const char* what;
    std::vector<const char*> argv;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"empty entries are no arguments",
       {"tridicka", "", "SEZNAM.TXT", "", "MOJE SOUBORY/KOMPLET.TXT", "ANONYM.TXT", ""},
       {"SEZNAM.TXT", "MOJE SOUBORY/KOMPLET.TXT", "ANONYM.TXT"}},
      {"quotes, high bytes and blanks belong to the argument",
       {"tridicka", "\"c", "d\"", "\x80\xFF", " a\tb "},
       {"\"c", "d\"", "\x80\xFF", " a\tb "}},
      {"no arguments", {"tridicka"}, {}},
      {"only empty entries", {"tridicka", "", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These vectors have no closing null pointer, unlike main's argv, so only the count bounds
    // them.
    const CommandLine line(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(line.Count(), static_cast<int>(c.arguments.size()));
    // Numbering starts at 1 after the skipping: SEZNAM.TXT is argv[2] but Argument(1).
    for (std::size_t i = 0; i < c.arguments.size(); ++i)
      EXPECT_EQ(line.Argument(static_cast<int>(i + 1)), c.arguments[i]);
    // Past the end the answer is empty, which no kept argument can be.
    EXPECT_EQ(line.Argument(static_cast<int>(c.arguments.size() + 1)), "");
    EXPECT_EQ(line.Argument(100), "");
  }
}

}  // namespace
}  // namespace tridicka
