#include "convert/driver.h"

#include <array>
#include <string_view>

#include "convert/catalogue.h"
#include "convert/free_list.h"
#include "convert/listing_writer.h"
#include "convert/new_files.h"
#include "convert/news_file.h"
#include "convert/stop_codes.h"
#include "text/posix_platform.h"

namespace tridicka {
namespace {

constexpr std::array<std::string_view, 17> kUsage = {
    "",
    "",
    "Program TRIDICKA, ktery slouzi k prevodu souboru s kompletnim obsahem nasi",
    "BBS-ky do prehlednejsi podoby, pouzivejte takto:",
    "",
    "TRIDICKA ZdrojovySoubor CilovySouborKomplet CilovySouborAnonym",
    "",
    "ZdrojovySoubor je nazev souboru se seznamem knihoven stahnuty z BBS-ky.",
    "CilovySouborKomplet a CilovySouborAnonym jsou nazvy souboru, ktere se",
    " prevodem vytvori a ve kterem bude seznam knihoven BBS-ky prehledne usporadan.",
    "V souboru TRIDICKA.LIB, ktery musi byt programu k dispozici, je seznam volne",
    " pristupnych knihoven.",
    "",
    "V pripade, ze je programu k dispozici i soubor NOVE.TXT obsahujici seznam",
    " novych souboru v BBSce, vytvori se i soubor NOVINKY.TXT, ktery bude obsahovat",
    " seznam techto novych souboru i s jejich umistenim a popisy.",
    "",
};

// Everything a run owns; zero at the start, nothing allocated while it runs.
struct Conversion {
  TextFile source;
  TextFile complete;
  TextFile anonymous;
  TextFile free_list;
  TextFile new_files_list;
  NewsFile news;
  Catalogue catalogue;
  FreeNames free_names;
  NewFilesIndex new_files;
  String line;
};

// Whether two names are one file, existing or to be created: the same
// identity when the platform can tell both, the same spelling otherwise.
bool SameFile(Platform& platform, std::string_view a, std::string_view b) {
  FileIdentity ia;
  FileIdentity ib;
  const bool has_a = platform.Identify(a, &ia);
  const bool has_b = platform.Identify(b, &ib);
  return has_a && has_b ? ia == ib : a == b;
}

// Creating an output that is also an input, or another output, would destroy
// data the run still needs or mix two outputs in one file.
bool OutputsOverlap(Platform& platform, const CommandLine& arguments, bool news) {
  const std::string_view complete = arguments.Argument(2);
  const std::string_view anonymous = arguments.Argument(3);
  const std::string_view others[] = {arguments.Argument(1), kFreeListName, kNewFilesListName, kNewsFileName};
  for (const std::string_view output : {complete, anonymous}) {
    for (const std::string_view other : others) {
      if (other == kNewsFileName && !news) continue;
      if (SameFile(platform, output, other)) return true;
    }
  }
  return SameFile(platform, complete, anonymous);
}

bool Convert(TextIo& io, const CommandLine& arguments, Conversion& run) {
  if (arguments.Count() < 3) {
    for (const std::string_view text : kUsage) {
      if (!io.Say(text)) return false;
    }
    io.Stop(kExitUsage);
    return false;
  }
  if (!io.Say("")) return false;
  if (!io.Say("Prevadim:")) return false;

  // The one unchecked opening: whatever fails, the run has no new-files list.
  io.Bind(run.new_files_list, kNewFilesListName);
  io.Open(run.new_files_list, TextFile::State::kReading);
  run.news.NewFilesPresent = io.TakeError() == 0;
  run.news.index = &run.new_files;
  if (run.news.NewFilesPresent) {
    if (!io.Say("  - soubor NOVE.TXT nalezen, vytvarim si seznam novych souboru.")) return false;
    if (!BuildNewFilesIndex(io, run.new_files_list, run.new_files, run.line)) return false;
    if (!io.Close(run.new_files_list)) return false;
  } else {
    if (!io.Say("  - soubor NOVE.TXT nenalezen.")) return false;
  }

  if (!io.Say("  - ze zdrojoveho souboru si vytvarim seznam vsech knihoven")) return false;
  if (!CollectLibraries(io, run.source, arguments.Argument(1), run.catalogue, run.line)) return false;

  if (!io.Say("  - serazuji seznam knihoven podle abecedy")) return false;
  SortCatalogue(run.catalogue);

  if (!io.Say("  - vytvarim si seznam volnych knihoven ze souboru TRIDICKA.LIB")) return false;
  if (!MarkFreeLibraries(io, run.free_list, run.catalogue, run.free_names, run.line)) return false;

  if (!io.Say("  - vytvarim cilove soubory")) return false;
  if (OutputsOverlap(io.platform(), arguments, run.news.NewFilesPresent)) {
    if (!io.Say("Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim.")) {
      return false;
    }
    io.Stop(kExitOutputOverlapsFile);
    return false;
  }
  io.Bind(run.complete, arguments.Argument(2));
  io.Bind(run.anonymous, arguments.Argument(3));
  if (!io.OpenWrite(run.complete)) return false;
  if (!io.OpenWrite(run.anonymous)) return false;
  if (run.news.NewFilesPresent && !WriteNewsHeader(io, run.news)) return false;

  const Listings listings{&run.source, &run.complete, &run.anonymous, &run.news};
  if (!WriteListings(io, run.catalogue, listings, run.line)) return false;

  if (!io.Close(run.complete)) return false;
  if (!io.Close(run.anonymous)) return false;
  if (run.news.NewFilesPresent && !io.Close(run.news.file)) return false;
  if (!io.Say("Hotovo!")) return false;
  if (!io.Say("")) return false;
  io.Stop(0);
  return true;
}

}  // namespace

void RunTridicka(Platform& platform, const CommandLine& arguments) {
  TextIo io(platform);
  static_assert(sizeof(Conversion) < std::size_t{64} * 1024, "the run's tables live on the stack");
  Conversion run{};
  Convert(io, arguments, run);
}

int Main(int argc, char** argv) {
  PosixPlatform platform;
  RunTridicka(platform, CommandLine(argc, argv));
  return 0;  // not reached: the run ends by the platform's Exit
}

}  // namespace tridicka
