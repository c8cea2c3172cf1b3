#include "text/standard_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "text/text_file.h"

namespace tridicka {
namespace {

TEST(StandardErrorTest, DiagnosticsGoToStandardErrorUnchecked) {
  FakePlatform fake;
  TextIo io(fake);
  io.standard_error().Diagnose({Data("K.TXT"), ": ", Data(std::string(600, 'y'))});
  EXPECT_EQ(fake.standard_error, "tridicka: K.TXT: " + std::string(600, 'y') + "\n");
  EXPECT_EQ(fake.standard_output, "");
  EXPECT_EQ(fake.calls, 0);
  EXPECT_FALSE(io.ended());
}

// A diagnostic after a signal, or once standard error writes a file of the
// run, is written nowhere; the run itself goes on until its next check.
TEST(StandardErrorTest, DiagnosticsStopAtASignalAndWhenSilenced) {
  FakePlatform signalled;
  TextIo io(signalled);
  signalled.Interrupt();
  io.standard_error().Diagnose({"varovani: ", "K.TXT"});
  EXPECT_EQ(signalled.standard_error, "");
  EXPECT_FALSE(io.ended());
  EXPECT_FALSE(io.Say("dalsi"));
  EXPECT_EQ(signalled.exit_code, 255);

  FakePlatform silenced;
  TextIo quiet(silenced);
  quiet.standard_error().Silence();
  quiet.standard_error().Diagnose({"varovani: ", "K.TXT"});
  EXPECT_EQ(silenced.standard_error, "");
  EXPECT_TRUE(quiet.Say("dalsi"));
}

// With standard error on standard output's file or pipe (2>&1), the console's
// buffered text goes before each line there, so the log keeps whole lines. A
// failed early hand-over raises nothing and keeps what was not taken, so the
// regular hand-over meets the failure at its own statement.
TEST(SharedLogTest, ConsoleTextGoesFirstAndAFailedEarlyHandOverChangesNothingTheRunReports) {
  using Fault = FakePlatform::Fault;
  const struct {
    const char* what;
    std::optional<Fault> fault;  // call 1 is the early hand-over, call 2 the one at the end
    const char* log;
    int exit_code;
  } cases[] = {
      {"handed over", std::nullopt, "\r\nPrevadim:\r\ntridicka: varovani\n  - dal\r\n", 0},
      {"refused once", Fault{1, dos::kDiskFull, false, false}, "tridicka: varovani\n\r\nPrevadim:\r\n  - dal\r\n", 0},
      {"taken in part", Fault{1, 0, false, true}, "\r\nPrevadim:\rtridicka: varovani\n\n  - dal\r\n", 0},
      // Then the report cannot be written either; its explanation can.
      {"refused for good", Fault{1, dos::kDiskFull, true, false},
       "tridicka: varovani\ntridicka: standardni vystup: chyba pri zapisu: disk je plny nebo soubor prekrocil "
       "povolenou velikost (chyba 101)\ntridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou "
       "uplne, nebo jeste nevznikly)\n",
       dos::kDiskFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.error_shares_output = true;
    fake.fault = c.fault;
    TextIo io(fake);
    ASSERT_TRUE(io.Say("") && io.Say("Prevadim:"));
    io.standard_error().Diagnose({"varovani"});
    EXPECT_FALSE(io.ended());
    ASSERT_TRUE(io.Say("  - dal"));
    io.Stop(0);
    EXPECT_EQ(fake.exit_code, c.exit_code);
    const std::string log = fake.standard_output.substr(0, fake.standard_output.find("Runtime error"));
    EXPECT_EQ(log, c.log);
  }
  // Apart, nothing is handed over early: the console keeps its blocks.
  FakePlatform apart;
  TextIo io(apart);
  ASSERT_TRUE(io.Say("Prevadim:"));
  io.standard_error().Diagnose({"varovani"});
  EXPECT_EQ(apart.calls, 0);
}

// An interrupt or a fatal error leaves one line naming the outputs not closed
// whole, and only where writing it cannot block.
TEST(TraceTest, NamesTheUnfinishedOutputsOnlyWhereThatCannotBlock) {
  const struct {
    const char* what;
    bool interrupt;
    bool ready;
    const char* trace;
  } cases[] = {
      {"interrupt", true, true, "tridicka: beh prerusen; nedokoncene vystupy: B\\x1B.TXT, C.TXT\n"},
      {"fatal error", false, true, "tridicka: beh skoncil chybou; nedokoncene vystupy: B\\x1B.TXT, C.TXT\n"},
      {"standard error full", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.error_not_ready = !c.ready;
    TextIo io(fake);
    TextFile a;
    TextFile b;
    TextFile c_file;
    io.Bind(a, "A.TXT");
    io.Bind(b, "B\x1b.TXT");
    io.Bind(c_file, "C.TXT");
    ASSERT_TRUE(io.OpenWrite(a) && io.OpenWrite(b) && io.OpenWrite(c_file) && io.Close(a));
    if (c.interrupt) {
      fake.interrupt_at_call = fake.calls + 1;
      EXPECT_FALSE(io.Write(b).Text(std::string(128, 'x')).Done());
    } else {
      fake.fault = FakePlatform::Fault{fake.calls + 1, dos::kDiskFull, false, false};
      EXPECT_FALSE(io.Write(b).Text(std::string(128, 'x')).Done());
    }
    const std::string& err = fake.standard_error;
    const std::size_t last = err.rfind("tridicka: beh");
    EXPECT_EQ(last == std::string::npos ? "" : err.substr(last), c.trace);
  }
}

// However long the names, the trace is one write shorter than any pipe's
// atomic size: names that do not fit are left out, marked by "...".
TEST(TraceTest, LongNamesKeepTheTraceShortEnoughForOneAtomicWrite) {
  FakePlatform fake;
  TextIo io(fake);
  TextFile files[4];
  const std::string names[4] = {std::string(200, 'A'), std::string(200, 'B'), std::string(200, 'C'),
                                std::string(300, 'D')};
  for (int i = 0; i < 4; ++i) {
    io.Bind(files[i], names[i]);
    ASSERT_TRUE(io.OpenWrite(files[i]));
  }
  fake.interrupt_at_call = fake.calls + 1;
  EXPECT_FALSE(io.Write(files[0]).Text(std::string(128, 'x')).Done());
  EXPECT_EQ(fake.standard_error,
            "tridicka: beh prerusen; nedokoncene vystupy: " + names[0] + ", " + names[1] + ", ...\n");
  EXPECT_LT(fake.standard_error.size(), kAtomicWrite);
}

// A file that is not there is followed by the folder searched and the names
// there that differ from its last name only in letter case, up to three.
TEST(StandardErrorTest, AMissingFileIsToldWithTheNamesThatDifferOnlyInLetterCase) {
  const struct {
    const char* what;
    const char* asked;
    std::vector<std::string> there;
    const char* hint;
  } cases[] = {
      {"none", "SEZNAM.TXT", {"JINY.TXT"}, "hledan ve slozce /srv/bbs, kde neni ani v jine velikosti pismen"},
      {"asked in lower case",
       "seznam.txt",
       {"SEZNAM.TXT"},
       "nenalezen ve slozce /srv/bbs, ale je tam SEZNAM.TXT (lisi se jen velikosti pismen); prejmenujte ho na "
       "seznam.txt"},
      {"in a folder",
       "data/seznam.txt",
       {"data/SEZNAM.TXT", "SEZNAM.TXT"},
       "nenalezen ve slozce /srv/bbs/data, ale je tam SEZNAM.TXT (lisi se jen velikosti pismen); prejmenujte ho na "
       "seznam.txt"},
      {"three",
       "SEZNAM.TXT",
       {"Seznam.txt", "seznam.TXT", "seznam.txt"},
       "nenalezen ve slozce /srv/bbs, ale je tam Seznam.txt, seznam.TXT, seznam.txt (lisi se jen velikosti pismen); "
       "prejmenujte ho na SEZNAM.TXT"},
      {"four",
       "SEZNAM.TXT",
       {"SEZNAM.txt", "Seznam.txt", "seznam.TXT", "seznam.txt"},
       "nenalezen ve slozce /srv/bbs, ale je tam SEZNAM.txt, Seznam.txt, seznam.TXT, ... (lisi se jen velikosti "
       "pismen); prejmenujte ho na SEZNAM.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    for (const std::string& name : c.there) fake.Add(name, "");
    TextIo io(fake);
    TextFile file;
    io.Bind(file, c.asked);
    EXPECT_FALSE(io.OpenRead(file));
    EXPECT_EQ(fake.exit_code, 2);
    EXPECT_EQ(fake.standard_error,
              "tridicka: " + std::string(c.asked) +
                  ": nelze otevrit pro cteni: soubor neexistuje (chyba 002)\ntridicka: " + c.asked + ": " + c.hint +
                  "\ntridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou "
                  "uplne, nebo jeste nevznikly)\n");
  }
}

}  // namespace
}  // namespace tridicka
