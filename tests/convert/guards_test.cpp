// What the run does against what could change its files behind its back:
// standard error into a file of the run, a creation that leads to a file of
// the run only once an output exists, a listing that is not the one the
// catalogue read, a signal while a warning is written; and the words it finds
// for a NOVE.TXT that cannot be opened and for names whose creation must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/driver.h"
#include "convert/fixtures.h"
#include "convert/news_file.h"
#include "support/platform_wrapper.h"

namespace tridicka {
namespace {

constexpr std::string_view kOverlap =
    "Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim.";
constexpr std::string_view kChanged = "Chyba: zdrojovy soubor se behem prevodu zmenil, cilove soubory jsou neuplne.";
const std::string kChangedExplained =
    "tridicka: SEZNAM.TXT: zmenil se behem prevodu (nahrazen jinym souborem nebo prepsan); cilove soubory jsou "
    "neuplne, spustte prevod znovu\n"
    // The outputs the change left unfinished are named, as after a fatal error.
    "tridicka: beh skoncil chybou; nedokoncene vystupy: KOMPLET.TXT, ANONYM.TXT, NOVINKY.TXT\n";

void RunProgram(Platform& platform, const std::vector<std::string>& args) {
  std::vector<const char*> argv{"TRIDICKA"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  RunTridicka(platform, CommandLine(static_cast<int>(argv.size()), argv.data()));
}

const std::vector<std::string> kArgs = {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"};

// Two libraries; TRIDICKA.LIB names one that is not there and NOVE.TXT a file
// that is not there, so the run warns before the outputs exist and after.
void AddInputs(FakePlatform& fake) {
  fake.Add("SEZNAM.TXT", DosLines({"Obsah BBS", "============", SourceLine("CHESS.ZIP", "GAMES", " Sachy"),
                                   SourceLine("ARJ.EXE", "UTIL", " Archivator")}));
  fake.Add("TRIDICKA.LIB", DosLines({"GAMES", "HRY"}));
  fake.Add("NOVE.TXT", DosLines({"C:\\BBS\\GAMES\\CHESS.ZIP", "C:\\BBS\\GAMES\\CHYBI.ZIP"}));
}

TEST(StandardErrorGuard, IntoAFileOfTheRunNoDiagnosticIsWritten) {
  // Warnings in a run that ends well; the explanation and the closing line of
  // one that ends with a fatal error (TRIDICKA.LIB missing).
  for (const bool fatal : {false, true}) {
    SCOPED_TRACE(fatal ? "a fatal error" : "warnings");
    FakePlatform plain;
    AddInputs(plain);
    if (fatal) plain.files.erase("TRIDICKA.LIB");
    RunProgram(plain, kArgs);
    ASSERT_EQ(plain.exit_code, fatal ? 2 : 0);
    ASSERT_NE(plain.standard_error, "");
    for (const char* name : {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT", "TRIDICKA.LIB", "NOVE.TXT", "NOVINKY.TXT"}) {
      if (fatal && std::string_view(name) == "TRIDICKA.LIB") continue;
      SCOPED_TRACE(name);
      FakePlatform fake;
      AddInputs(fake);
      if (fatal) fake.files.erase("TRIDICKA.LIB");
      if (!fake.Has(name)) fake.Add(name, "");
      fake.standard_error_file = name;
      RunProgram(fake, kArgs);
      EXPECT_EQ(fake.exit_code, plain.exit_code);
      EXPECT_EQ(fake.standard_error, "");
      EXPECT_EQ(fake.standard_output, plain.standard_output);
      EXPECT_EQ(fake.log, plain.log);
    }
    // Into any other file the diagnostics go as ever.
    FakePlatform elsewhere;
    AddInputs(elsewhere);
    if (fatal) elsewhere.files.erase("TRIDICKA.LIB");
    elsewhere.Add("LOG.TXT", "");
    elsewhere.standard_error_file = "LOG.TXT";
    RunProgram(elsewhere, kArgs);
    EXPECT_EQ(elsewhere.standard_error, plain.standard_error);
  }
}

// Makes a name lead to another file once the complete listing exists, as
// /dev/fd/3 does on a host, or as a link changed after the guard.
class LinkAfterFirstCreate final : public PlatformWrapper {
 public:
  std::string name;
  std::string target;
  ErrorNumber Create(std::string_view file, Handle* handle) override {
    const ErrorNumber error = fake.Create(file, handle);
    if (file == "KOMPLET.TXT") fake.links[name] = target;
    return error;
  }
};

TEST(CreationGuard, ANameThatLeadsToAFileOfTheRunOnlyNowIsRefusedBeforeItIsCut) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string name;
    std::string target;
    std::string told;                  // on standard error
    std::vector<std::string> created;  // emptied before the refusal
  };
  const Case cases[] = {
      {"the anonymous listing leads to the complete one",
       {"SEZNAM.TXT", "KOMPLET.TXT", "/dev/fd/3"},
       "/dev/fd/3",
       "KOMPLET.TXT",
       "KOMPLET.TXT (argument 2) a /dev/fd/3 (argument 3)",
       {"KOMPLET.TXT"}},
      {"the anonymous listing now leads to the source listing",
       kArgs,
       "ANONYM.TXT",
       "SEZNAM.TXT",
       "ANONYM.TXT (argument 3) a SEZNAM.TXT (argument 1)",
       {"KOMPLET.TXT"}},
      {"NOVINKY.TXT now leads to TRIDICKA.LIB",
       kArgs,
       "NOVINKY.TXT",
       "TRIDICKA.LIB",
       "NOVINKY.TXT (pevny nazev) a TRIDICKA.LIB (pevny nazev)",
       {"KOMPLET.TXT", "ANONYM.TXT"}},
      {"NOVINKY.TXT leads to the complete listing",
       kArgs,
       "NOVINKY.TXT",
       "KOMPLET.TXT",
       "KOMPLET.TXT (argument 2) a NOVINKY.TXT (pevny nazev)",
       {"KOMPLET.TXT", "ANONYM.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkAfterFirstCreate rig;
    AddInputs(rig.fake);
    rig.fake.Add("NOVINKY.TXT", "stare novinky");
    rig.name = c.name;
    rig.target = c.target;
    const std::string inputs[] = {rig.fake.Content("SEZNAM.TXT"), rig.fake.Content("TRIDICKA.LIB"),
                                  rig.fake.Content("NOVE.TXT")};
    RunProgram(rig, c.args);
    EXPECT_EQ(rig.fake.exit_code, 204);
    EXPECT_EQ(rig.fake.standard_output, ConsoleLines(7) + DosLines({kOverlap}));
    EXPECT_TRUE(rig.fake.standard_error.ends_with("tridicka: " + c.told +
                                                  " jsou jeden soubor; dalsi cilove soubory nevytvarim\n"))
        << rig.fake.standard_error;
    EXPECT_EQ(rig.fake.Content("SEZNAM.TXT"), inputs[0]);
    EXPECT_EQ(rig.fake.Content("TRIDICKA.LIB"), inputs[1]);
    EXPECT_EQ(rig.fake.Content("NOVE.TXT"), inputs[2]);
    for (const std::string& created : c.created) EXPECT_EQ(rig.fake.Content(created), "") << created;
    if (c.created.size() < 2 && c.target != "KOMPLET.TXT") {
      EXPECT_FALSE(rig.fake.Has("ANONYM.TXT"));
    }
    if (c.name != "NOVINKY.TXT") {
      EXPECT_EQ(rig.fake.Content("NOVINKY.TXT"), "stare novinky");
    }
    EXPECT_EQ(rig.fake.calls_after_exit, 0);
  }
}

// A stamp that cannot be told counts as a change, wherever it is asked for.
class StampFailing final : public PlatformWrapper {
 public:
  int failing = 0;  // the stamp asked for n-th fails
  int asked = 0;
  bool Stamp(Handle handle, FileStamp* stamp) override {
    const bool told = fake.Stamp(handle, stamp);
    return ++asked != failing && told;
  }
};

TEST(ListingGuard, AStampThatCannotBeToldEndsTheRunAsAChange) {
  // Two libraries: the catalogue's stamp, then two for each pass.
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    StampFailing rig;
    AddInputs(rig.fake);
    rig.failing = failing;
    RunProgram(rig, kArgs);
    EXPECT_EQ(rig.fake.exit_code, 206);
    EXPECT_EQ(rig.fake.standard_output, ConsoleLines(7) + DosLines({kChanged}));
    EXPECT_TRUE(rig.fake.standard_error.ends_with(kChangedExplained)) << rig.fake.standard_error;
    EXPECT_EQ(rig.asked, failing == 1 ? 2 : failing);
    EXPECT_EQ(rig.fake.calls_after_exit, 0);
  }
  StampFailing clean;
  AddInputs(clean.fake);
  RunProgram(clean, kArgs);
  EXPECT_EQ(clean.fake.exit_code, 0);
  EXPECT_EQ(clean.asked, 5);
}

// New bytes written into the listing during a pass: that pass's end finds it.
class RewriteDuringFirstPass final : public PlatformWrapper {
 public:
  int opened = 0;
  ErrorNumber Open(std::string_view name, Handle* handle) override {
    const ErrorNumber error = fake.Open(name, handle);
    if (name == "SEZNAM.TXT" && ++opened == 2) {
      std::string data = fake.Content(name);
      data.replace(data.find("Sachy"), 5, "Hry  ");
      fake.Rewrite(std::string(name), data);
    }
    return error;
  }
};

TEST(ListingGuard, AListingRewrittenDuringAPassEndsTheRunAtThatPassesEnd) {
  RewriteDuringFirstPass rig;
  AddInputs(rig.fake);
  RunProgram(rig, kArgs);
  EXPECT_EQ(rig.fake.exit_code, 206);
  EXPECT_EQ(rig.fake.standard_output, ConsoleLines(7) + DosLines({kChanged}));
  EXPECT_TRUE(rig.fake.standard_error.ends_with(kChangedExplained)) << rig.fake.standard_error;
  // Ended before the first pass closed the listing, so it was never opened again.
  EXPECT_EQ(rig.opened, 2);
  EXPECT_EQ(rig.fake.log.back(), "write <stdout>");
}

// A signal while a warning is written: no warning after it, and the run ends
// at its next check.
class InterruptInWarning final : public PlatformWrapper {
 public:
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override {
    const ErrorNumber error = fake.Write(handle, buffer, size, taken);
    if (handle == kStandardError) fake.Interrupt();
    return error;
  }
};

TEST(SignalGuard, NoWarningIsWrittenAfterTheSignal) {
  InterruptInWarning rig;
  AddInputs(rig.fake);
  rig.fake.Add("TRIDICKA.LIB", DosLines({"HRY", "HUDBA", "OBRAZKY"}));
  RunProgram(rig, kArgs);
  EXPECT_EQ(rig.fake.exit_code, 255);
  EXPECT_EQ(rig.fake.standard_error,
            "tridicka: varovani [lib-radek]: TRIDICKA.LIB, radek 1: knihovna 'HRY' neni ve zdrojovem souboru\n"
            "tridicka: beh prerusen; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)\n");
  // The warnings follow the list's closing: the next statement is the phase
  // line after it, whose check ends the run.
  EXPECT_EQ(rig.fake.standard_output, ConsoleLines(7));
  EXPECT_FALSE(rig.fake.Has("KOMPLET.TXT"));
}

TEST(NewFilesListGuard, AListThatIsThereButCannotBeOpenedIsToldWhy) {
  struct Case {
    ErrorNumber error;
    std::string_view reason;  // empty: no warning, the list is absent
  };
  const Case cases[] = {
      {dos::kFileNotFound, ""},
      {dos::kPathNotFound, ""},
      {dos::kAccessDenied, "pristup odepren (slozka, soubor jen pro cteni, chranena slozka nebo disk)"},
      {40, "prilis mnoho symbolickych odkazu"},
      {dos::kDriveNotReady, "zarizeni neni pripraveno"},
  };
  FakePlatform absent;
  AddInputs(absent);
  absent.files.erase("NOVE.TXT");
  RunProgram(absent, kArgs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    FakePlatform fake;
    AddInputs(fake);
    fake.Add("NOVINKY.TXT", "stare novinky");
    fake.fault = FakePlatform::Fault{1, c.error};
    RunProgram(fake, kArgs);
    EXPECT_EQ(fake.exit_code, 0);
    EXPECT_EQ(fake.standard_output, ConsoleLines(9, false));
    EXPECT_EQ(fake.Content("NOVINKY.TXT"), "stare novinky");
    const std::string told =
        c.reason.empty() ? ""
                         : "tridicka: varovani [nove-nelze]: NOVE.TXT: nelze otevrit: " + std::string(c.reason) +
                               "; NOVINKY.TXT nevytvoren\n";
    EXPECT_EQ(fake.standard_error, told + absent.standard_error);
  }
}

TEST(CreationGuard, ANameWhoseCreationMustFailIsCreatedForItsOwnReport) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    std::string told;
  };
  const Case cases[] = {
      {"too long",
       {"SEZNAM.TXT", "DLOUHY", "ANONYM.TXT"},
       36,
       "tridicka: DLOUHY: nelze vytvorit: prilis dlouhy nazev (chyba 036)\n"
       "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)\n"},
      {"too long, as the anonymous listing",
       {"SEZNAM.TXT", "KOMPLET.TXT", "DLOUHY"},
       36,
       "tridicka: DLOUHY: nelze vytvorit: prilis dlouhy nazev (chyba 036)\n"
       "tridicka: beh skoncil chybou; nedokoncene vystupy: KOMPLET.TXT\n"},
      {"too long, after an output whose name fits the closing line raw but not quoted",
       {"SEZNAM.TXT", std::string(120, '\x01') + ".TXT", "DLOUHY"},
       36,
       "tridicka: DLOUHY: nelze vytvorit: prilis dlouhy nazev (chyba 036)\n"
       "tridicka: beh skoncil chybou; nedokoncene vystupy: ...\n"},
      {"the same name twice",
       {"SEZNAM.TXT", "DLOUHY", "DLOUHY"},
       204,
       "tridicka: DLOUHY (argument 2) a DLOUHY (argument 3) jsou jeden soubor (nebo to nelze zjistit); nic "
       "nevytvarim\n"},
      {"beside a name that cannot be told",
       {"SEZNAM.TXT", "DLOUHY", "NEZNAMY"},
       204,
       "tridicka: NEZNAMY (argument 3) a SEZNAM.TXT (argument 1) jsou jeden soubor (nebo to nelze zjistit); nic "
       "nevytvarim\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    AddInputs(fake);
    fake.files.erase("TRIDICKA.LIB");
    fake.Add("TRIDICKA.LIB", DosLines({"GAMES"}));
    fake.files.erase("NOVE.TXT");
    fake.failing["DLOUHY"] = 36;
    fake.unresolved.insert("NEZNAMY");
    RunProgram(fake, c.args);
    EXPECT_EQ(fake.exit_code, c.exit_code);
    if (c.exit_code == 204) {
      EXPECT_EQ(fake.standard_output, ConsoleLines(7, false) + DosLines({kOverlap}));
    } else {
      EXPECT_TRUE(EndsWithFatalReport(fake.standard_output, c.exit_code)) << fake.standard_output;
    }
    EXPECT_EQ(fake.standard_error, c.told);
  }
}

constexpr std::string_view kLocked =
    "Chyba: cilovy soubor prave zapisuje jiny beh programu, dalsi cilove soubory nevytvarim.";

// Another run of the program holds an output locked: two runs would write
// one file at once. Refused before that output is cut; those created before
// it stand empty.
TEST(OutputLock, AnOutputAnotherRunHoldsIsRefusedBeforeItIsCut) {
  const struct {
    const char* locked;
    std::vector<std::string> emptied;
  } cases[] = {
      {"KOMPLET.TXT", {}},
      {"ANONYM.TXT", {"KOMPLET.TXT"}},
      {"NOVINKY.TXT", {"KOMPLET.TXT", "ANONYM.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locked);
    FakePlatform fake;
    AddInputs(fake);
    for (const char* output : {"KOMPLET.TXT", "ANONYM.TXT", "NOVINKY.TXT"}) fake.Add(output, "druhy beh");
    fake.locked_elsewhere.insert(c.locked);
    RunProgram(fake, kArgs);
    EXPECT_EQ(fake.exit_code, 208);
    EXPECT_EQ(fake.standard_output, ConsoleLines(7) + DosLines({kLocked}));
    EXPECT_TRUE(fake.standard_error.ends_with(
        "tridicka: " + std::string(c.locked) +
        ": zapisuje ho jiny beh tohoto programu (soubor je zamceny); dalsi cilove soubory nevytvarim, spustte prevod "
        "znovu, az ten beh skonci\n"))
        << fake.standard_error;
    for (const char* output : {"KOMPLET.TXT", "ANONYM.TXT", "NOVINKY.TXT"}) {
      const bool emptied = std::find(c.emptied.begin(), c.emptied.end(), output) != c.emptied.end();
      EXPECT_EQ(fake.Content(output), emptied ? "" : "druhy beh") << output;
    }
    EXPECT_EQ(fake.calls_after_exit, 0);
  }
}

// A lock that fails for any reason but another run's (no lock service on an
// NFS mount, a file system without locks): the output is written unlocked.
TEST(OutputLock, ALockThatFailsForAnyOtherReasonLeavesTheOutputUnlocked) {
  FakePlatform clean;
  AddInputs(clean);
  RunProgram(clean, kArgs);
  ASSERT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.locked, (std::set<std::string, std::less<>>{"KOMPLET.TXT", "ANONYM.TXT", "NOVINKY.TXT"}));
  const auto lock_call = std::find(clean.log.begin(), clean.log.end(), "lock KOMPLET.TXT");
  ASSERT_NE(lock_call, clean.log.end());
  const int call = static_cast<int>(lock_call - clean.log.begin()) + 1;
  // ENOLCK, EINVAL, EOPNOTSUPP, ENOSYS as a POSIX host passes them, a device fault.
  for (const ErrorNumber error :
       {ErrorNumber{37}, ErrorNumber{22}, ErrorNumber{95}, ErrorNumber{38}, ErrorNumber{162}}) {
    SCOPED_TRACE(error);
    FakePlatform fake;
    AddInputs(fake);
    fake.fault = FakePlatform::Fault{call, error, false, false};
    RunProgram(fake, kArgs);
    EXPECT_EQ(fake.exit_code, 0);
    EXPECT_EQ(fake.standard_output, clean.standard_output);
    EXPECT_EQ(fake.Content("KOMPLET.TXT"), clean.Content("KOMPLET.TXT"));
    EXPECT_EQ(fake.log, clean.log);
    EXPECT_EQ(fake.locked.count("KOMPLET.TXT"), 0u);
    EXPECT_EQ(fake.locked.count("ANONYM.TXT"), 1u);
  }
}

// Standard output's file, and standard error's (no file of the run), reached
// by an output's name only after the guard: refused, the log whole.
TEST(CreationGuard, ALinkToAStandardStreamsFileMadeAfterTheGuardIsRefused) {
  for (const bool output : {true, false}) {
    SCOPED_TRACE(output ? "standard output" : "standard error");
    LinkAfterFirstCreate rig;
    AddInputs(rig.fake);
    rig.fake.Add("LOG.TXT", "vcerejsi zaznam\r\n");
    (output ? rig.fake.standard_output_file : rig.fake.standard_error_file) = "LOG.TXT";
    rig.name = "ANONYM.TXT";
    rig.target = "LOG.TXT";
    RunProgram(rig, kArgs);
    EXPECT_EQ(rig.fake.exit_code, 204);
    EXPECT_EQ(rig.fake.standard_output, ConsoleLines(7) + DosLines({kOverlap}));
    EXPECT_EQ(rig.fake.Content("LOG.TXT"), "vcerejsi zaznam\r\n");
    EXPECT_EQ(rig.fake.Content("KOMPLET.TXT"), "");
  }
}

// The listing changed during the first pass so that only its change time
// tells: rewritten with the old modification time put back, or a chmod.
class ChangeTimeDuringFirstPass final : public PlatformWrapper {
 public:
  enum class Change { kRewriteKeepingTime, kSameBytesKeepingTime, kAttributes };
  Change change = Change::kAttributes;
  int opened = 0;
  ErrorNumber Open(std::string_view name, Handle* handle) override {
    const ErrorNumber error = fake.Open(name, handle);
    if (name == "SEZNAM.TXT" && ++opened == 2) {
      const std::string real(name);
      std::string data = fake.Content(name);
      switch (change) {
        case Change::kRewriteKeepingTime:
          data.replace(data.find("Sachy"), 5, "Hry  ");
          fake.RewriteKeepingTime(real, data);
          break;
        case Change::kSameBytesKeepingTime:
          fake.RewriteKeepingTime(real, data);
          break;
        case Change::kAttributes:
          fake.ChangeAttributes(real);
          break;
      }
    }
    return error;
  }
};

TEST(ListingGuard, AChangeTimeThatMovedAloneHasTheListingComparedByItsBytes) {
  FakePlatform clean;
  AddInputs(clean);
  RunProgram(clean, kArgs);
  ASSERT_EQ(clean.exit_code, 0);
  const auto openings = [](const FakePlatform& fake) {
    return std::count(fake.log.begin(), fake.log.end(), "open SEZNAM.TXT");
  };
  using Change = ChangeTimeDuringFirstPass::Change;
  const struct {
    const char* what;
    Change change;
    int exit_code;
  } cases[] = {
      {"rewritten, the old modification time put back", Change::kRewriteKeepingTime, 206},
      {"the same bytes written again, the old time put back", Change::kSameBytesKeepingTime, 0},
      {"only its attributes changed", Change::kAttributes, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeTimeDuringFirstPass rig;
    AddInputs(rig.fake);
    rig.change = c.change;
    RunProgram(rig, kArgs);
    EXPECT_EQ(rig.fake.exit_code, c.exit_code);
    if (c.exit_code == 0) {
      EXPECT_EQ(rig.fake.standard_output, clean.standard_output);
      EXPECT_EQ(rig.fake.Content("KOMPLET.TXT"), clean.Content("KOMPLET.TXT"));
      // Read once more at the first pass's end, and never again for that stamp.
      EXPECT_EQ(openings(rig.fake), openings(clean) + 1);
    } else {
      EXPECT_EQ(rig.fake.standard_output, ConsoleLines(7) + DosLines({kChanged}));
      EXPECT_TRUE(rig.fake.standard_error.ends_with(kChangedExplained)) << rig.fake.standard_error;
    }
  }
}

// A link that another user planted is never followed: an output refused with
// the guards, before anything is created; an input as one that cannot be read.
TEST(PlantedLinkGuard, ALinkAnotherUserMadeIsNeverFollowed) {
  const struct {
    const char* planted;
    int exit_code;
    std::string told;
  } cases[] = {
      {"KOMPLET.TXT", 204,
       "tridicka: KOMPLET.TXT (argument 2) je symbolicky odkaz, ktery nevytvoril uzivatel behu ani vlastnik slozky; "
       "nesleduji ho, nic nevytvarim\n"},
      {"NOVINKY.TXT", 204,
       "tridicka: NOVINKY.TXT (pevny nazev) je symbolicky odkaz, ktery nevytvoril uzivatel behu ani vlastnik "
       "slozky; nesleduji ho, nic nevytvarim\n"},
      {"NOVE.TXT", 0,
       "tridicka: varovani [nove-nelze]: NOVE.TXT: nelze otevrit: pristup odepren (slozka, soubor jen pro cteni, "
       "chranena slozka "
       "nebo disk); NOVINKY.TXT nevytvoren\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted);
    FakePlatform fake;
    AddInputs(fake);
    fake.Add("NOVINKY.TXT", "stare novinky");
    fake.planted_links.insert(c.planted);
    RunProgram(fake, kArgs);
    EXPECT_EQ(fake.exit_code, c.exit_code);
    EXPECT_NE(fake.standard_error.find(c.told), std::string::npos) << fake.standard_error;
    EXPECT_EQ(fake.Content("NOVINKY.TXT"), "stare novinky");
    if (c.exit_code == 204) {
      EXPECT_EQ(fake.standard_output, ConsoleLines(7) + DosLines({kOverlap}));
      EXPECT_FALSE(fake.Has("KOMPLET.TXT"));
    }
  }
}

// Where inode numbers do not identify files (FUSE, CIFS), a hard link shows
// two numbers: names with more than one link whose size and times equal
// another file of the run's cannot be told apart, and count as one.
TEST(CreationGuard, WhereInodesDoNotTellAHardLinkIsTakenForOneFile) {
  const struct {
    const char* what;
    bool inodes_identify;
    std::uint64_t links;
    bool same_times;
    int exit_code;
  } cases[] = {
      {"FUSE: the anonymous listing may be a hard link of the source", false, 2, true, 204},
      {"FUSE: one link each", false, 1, true, 0},
      {"FUSE: other modification times", false, 2, false, 0},
      {"inode numbers that identify files", true, 2, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    AddInputs(fake);
    fake.inodes_identify = c.inodes_identify;
    // The same size and times as the source listing, as a hard link of it shows.
    fake.Add("ANONYM.TXT", std::string(fake.Content("SEZNAM.TXT").size(), 'x'));
    for (const char* name : {"SEZNAM.TXT", "ANONYM.TXT"}) fake.files[name].links = c.links;
    if (!c.same_times) ++fake.files["ANONYM.TXT"].modified;
    const std::string before = fake.Content("ANONYM.TXT");
    RunProgram(fake, kArgs);
    EXPECT_EQ(fake.exit_code, c.exit_code);
    if (c.exit_code == 204) {
      EXPECT_EQ(fake.standard_output, ConsoleLines(7) + DosLines({kOverlap}));
      EXPECT_NE(fake.standard_error.find("ANONYM.TXT (argument 3) a SEZNAM.TXT (argument 1) jsou jeden soubor "
                                         "(nebo to nelze zjistit); nic nevytvarim"),
                std::string::npos)
          << fake.standard_error;
      EXPECT_EQ(fake.Content("ANONYM.TXT"), before);
    }
  }
}

}  // namespace
}  // namespace tridicka
