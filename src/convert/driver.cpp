#include "convert/driver.h"

#include <array>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

#include "convert/catalogue.h"
#include "convert/free_list.h"
#include "convert/guards.h"
#include "convert/listing_folder.h"
#include "convert/listing_writer.h"
#include "convert/new_files.h"
#include "convert/news_file.h"
#include "convert/refusals.h"
#include "text/warning_class.h"

#ifndef TRIDICKA_VERSION
#define TRIDICKA_VERSION "?"
#endif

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
  GuardScratch guards;
  SourceRecheck recheck;
  BesideWork beside;
};

// Arguments after the third are not used: most likely a name with a blank,
// split by the shell, or a command line meant for another program.
void WarnExtraArguments(TextIo& io, const CommandLine& arguments) {
  const int extra = arguments.Count() - 3;
  if (extra <= 0) return;
  // The first three of them are named.
  constexpr std::string_view kNext = "', '";
  io.standard_error().Diagnose({Warning(WarningClass::kExtraArguments), "pouzivaji se jen tri argumenty, ",
                                Decimal(static_cast<std::uint64_t>(extra)), "x dalsi se nepouziva: '",
                                Data(arguments.Argument(4)), extra > 1 ? kNext : "", Data(arguments.Argument(5)),
                                extra > 2 ? kNext : "", Data(arguments.Argument(6)), extra > 3 ? "', ...; " : "'; ",
                                "nazev s mezerou dejte do uvozovek, prevod pouziva prvni tri"});
}

bool Convert(TextIo& io, const CommandLine& arguments, Conversion& run) {
  if (arguments.Count() < 3) {
    for (const std::string_view text : kUsage) {
      if (!io.Say(text)) return false;
    }
    io.standard_error().Diagnose({"tridicka ", TRIDICKA_VERSION, "; podrobny navod: ", TRIDICKA_MANUAL});
    io.Stop(kExitUsage);
    return false;
  }
  GuardStandardError(io, arguments, run.guards);
  if (!GuardConsole(io, arguments, run.guards)) return false;
  if (!io.Say("")) return false;
  if (!io.Say("Prevadim:")) return false;
  WarnExtraArguments(io, arguments);

  // Every file the run opens, by the name it opens it by.
  io.Bind(run.new_files_list, kNewFilesListName);
  io.Bind(run.source, arguments.Argument(1));
  io.Bind(run.recheck.file, arguments.Argument(1));  // read once more when only its change time moved
  io.Bind(run.free_list, kFreeListName);
  io.Bind(run.complete, arguments.Argument(2));
  io.Bind(run.anonymous, arguments.Argument(3));
  io.Bind(run.news.file, kNewsFileName);

  // The one unchecked opening: whatever fails, the run has no new-files list.
  ErrorNumber why_absent = 0;
  if (!io.OpenIfPresent(run.new_files_list, run.news.NewFilesPresent, why_absent)) return false;
  run.news.index = &run.new_files;
  if (run.news.NewFilesPresent) {
    if (!io.Say("  - soubor NOVE.TXT nalezen, vytvarim si seznam novych souboru.")) return false;
    if (!BuildNewFilesIndex(io, run.new_files_list, run.new_files, run.line)) return false;
    if (!io.Close(run.new_files_list)) return false;
  } else {
    if (!io.Say("  - soubor NOVE.TXT nenalezen.")) return false;
    // A list that is there but cannot be read would leave an old NOVINKY.TXT
    // published as the new one without a word.
    if (why_absent == dos::kFileNotFound) {
      io.standard_error().ExplainNotFound(kNewFilesListName, true);
    } else if (why_absent != dos::kPathNotFound) {
      io.standard_error().Diagnose({Warning(WarningClass::kNewFilesUnreadable), kNewFilesListName,
                                    ": nelze otevrit: ", Reason(why_absent), "; ", kNewsFileName, " nevytvoren"});
    }
  }

  WarnBeside(io, kNewFilesListName, CompareBeside(io.platform(), arguments.Argument(1), kNewFilesListName, run.beside),
             run.beside, false);

  if (!io.Say("  - ze zdrojoveho souboru si vytvarim seznam vsech knihoven")) return false;
  if (!CollectLibraries(io, run.source, run.catalogue, run.line)) return false;

  if (!io.Say("  - serazuji seznam knihoven podle abecedy")) return false;
  SortCatalogue(run.catalogue);

  if (!io.Say("  - vytvarim si seznam volnych knihoven ze souboru TRIDICKA.LIB")) return false;
  WarnBeside(io, kFreeListName, CompareBeside(io.platform(), arguments.Argument(1), kFreeListName, run.beside),
             run.beside, true);
  if (!MarkFreeLibraries(io, run.free_list, run.catalogue, run.free_names, run.line)) return false;

  if (!io.Say("  - vytvarim cilove soubory")) return false;
  const bool news = run.news.NewFilesPresent;
  if (!GuardOutputs(io, arguments, news, run.guards)) return false;
  if (!CreateOutput(io, run.complete, arguments, news, run.guards)) return false;
  if (!CreateOutput(io, run.anonymous, arguments, news, run.guards)) return false;
  if (news) {
    bool refused = false;
    if (!WriteNewsHeader(io, run.news, refused)) return false;
    if (refused) return RefuseCreated(io, arguments, true, run.guards, kNewsFileName);
  }
  const Listings listings{&run.source, &run.complete, &run.anonymous, &run.news, &run.recheck};
  if (!WriteListings(io, run.catalogue, listings, run.line)) return false;
  WarnUnmatchedNewFiles(io, run.news);

  if (!io.Close(run.complete)) return false;
  if (!io.Close(run.anonymous)) return false;
  if (news && !io.Close(run.news.file)) return false;
  if (!io.Say("Hotovo!")) return false;
  if (!io.Say("")) return false;
  io.Stop(0);
  return true;
}

// The text runtime and the run's tables in static storage, made anew for
// each run: the program must work on a stack of 16 KiB, most of which the
// host's loader takes.
std::optional<TextIo> g_io;
static_assert(std::is_trivially_destructible_v<Conversion>);
// Raw storage, zero from the loader: value-initialization would write those
// zeros again, touching every page of the tables at the start of each run.
alignas(Conversion) unsigned char g_run_storage[sizeof(Conversion)];
bool g_run_made = false;

// The run's tables as value-initialization makes them: on zero storage the
// constructor alone gives that; storage a run has used is zeroed first.
Conversion& MakeRun() {
  void* const storage = g_run_storage;
  if (!g_run_made) {
    g_run_made = true;
    return *::new (storage) Conversion;
  }
  return *::new (storage) Conversion();
}

}  // namespace

void RunTridicka(Platform& platform, const CommandLine& arguments) {
  g_io.emplace(platform);
  Convert(*g_io, arguments, MakeRun());
}

}  // namespace tridicka
