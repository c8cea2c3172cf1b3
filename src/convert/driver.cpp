#include "convert/driver.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "convert/catalogue.h"
#include "convert/free_list.h"
#include "convert/listing_writer.h"
#include "convert/new_files.h"
#include "convert/news_file.h"
#include "convert/stop_codes.h"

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

// Where a name of the run comes from, as the explanations show it.
constexpr std::string_view kFixedName = "pevny nazev";
constexpr std::string_view kRoles[] = {"argument 1", "argument 2", "argument 3"};

// A name of the run with what the platform tells of the file it stands for.
struct NamedFile {
  std::string_view name;
  std::string_view role;
  Identity known = Identity::kUnresolved;
  FileIdentity identity;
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
  // The guards' identities: large, and the stack is small.
  NamedFile named[6];
  FileIdentity stream;
  FileIdentity other;
  SourceRecheck recheck;
};

// Whether a name's creation is sure to fail: it destroys nothing, and its
// failure is reported with its own reason.
bool CreateFails(const NamedFile& file) {
  return file.known == Identity::kNoFolder || file.known == Identity::kCreateFails;
}

// Whether two names may be one file, existing or to be created. A name that
// cannot be resolved counts as one with every other: a false refusal is
// harmless, a guess may lose a listing. A name whose creation is sure to fail
// is one with another only by its text: the same name, or the same last name
// in the same existing folder.
bool SameFile(const NamedFile& a, const NamedFile& b) {
  if (a.known == Identity::kUnresolved || b.known == Identity::kUnresolved) return true;
  if (CreateFails(a) || CreateFails(b)) {
    if (a.name == b.name) return true;
    return a.known == Identity::kCreateFails && b.known == Identity::kCreateFails && a.identity.inode != 0 &&
           a.identity.device == b.identity.device && a.identity.inode == b.identity.inode &&
           std::string_view(a.identity.leaf) == std::string_view(b.identity.leaf);
  }
  return a.identity.SameFileAs(b.identity);
}

// The two names of the first pair of the run's files that are one file.
struct Overlap {
  const NamedFile* first = nullptr;
  const NamedFile* second = nullptr;
};

// Creating an output that is also an input, or another output, would destroy
// data the run still needs or mix two outputs in one file. NOVINKY.TXT is an
// output only in a run that writes it. When there is no overlap, the inputs
// that exist are protected: a creation that still leads to one of them (a
// name that only leads somewhere once an output is open, a link changed
// since) is refused by the platform.
bool OutputsOverlap(Platform& platform, const CommandLine& arguments, bool news, Conversion& run, Overlap& overlap) {
  // The outputs first, then the inputs; each told once.
  constexpr int kFirstInput = 3;
  NamedFile(&files)[6] = run.named;
  const std::string_view names[] = {arguments.Argument(2), arguments.Argument(3), kNewsFileName,
                                    arguments.Argument(1), kFreeListName,         kNewFilesListName};
  const std::string_view roles[] = {kRoles[1], kRoles[2], kFixedName, kRoles[0], kFixedName, kFixedName};
  const int outputs = news ? 3 : 2;
  for (int i = 0; i < 6; ++i) {
    if (i >= outputs && i < kFirstInput) continue;
    files[i].name = names[i];
    files[i].role = roles[i];
    files[i].known = platform.Identify(names[i], &files[i].identity);
  }
  for (int i = 0; i < outputs; ++i) {
    for (int k = kFirstInput; k < 6; ++k) {
      if (SameFile(files[i], files[k])) {
        overlap = {&files[i], &files[k]};
        return true;
      }
    }
    for (int j = 0; j < i; ++j) {
      if (SameFile(files[i], files[j])) {
        overlap = {&files[j], &files[i]};
        return true;
      }
    }
  }
  for (int k = kFirstInput; k < 6; ++k) {
    if (files[k].known == Identity::kKnown) platform.Protect(files[k].identity);
  }
  return false;
}

// Whether standard error writes a file that the run reads or writes: a
// diagnostic would then change an input or an output. Each name is told
// whatever the run does with it, as standard error is a file already.
bool DiagnosticsOverlap(Platform& platform, const CommandLine& arguments, Conversion& run) {
  FileIdentity& diagnostics = run.stream;
  if (!platform.IdentifyStandardError(&diagnostics)) return false;
  const std::string_view files[] = {arguments.Argument(1), arguments.Argument(2), arguments.Argument(3),
                                    kFreeListName,         kNewFilesListName,     kNewsFileName};
  FileIdentity& identity = run.other;
  return std::any_of(std::begin(files), std::end(files), [&](std::string_view file) {
    return platform.Identify(file, &identity) == Identity::kKnown && diagnostics.SameFileAs(identity);
  });
}

// Creates an output, which then is protected from the creations after it. A
// name that leads to a protected file only now refuses the run as the guard
// does; `refused` tells it. False when the run has ended.
bool CreateOutput(TextIo& io, TextFile& file, Conversion& run, bool& refused, Where where = Where::current()) {
  if (!io.OpenWriteUnlessProtected(file, refused, where)) return false;
  if (refused) return true;
  if (io.platform().Identify(file.name, &run.other) == Identity::kKnown) io.platform().Protect(run.other);
  return true;
}

// Standard output redirected into a file that the run reads or writes: the
// console's bytes would land in that file. NOVINKY.TXT counts when NOVE.TXT
// is there, since the run then writes it.
bool ConsoleOverlaps(Platform& platform, const CommandLine& arguments, Conversion& run, std::string_view& name,
                     std::string_view& role) {
  FileIdentity& console = run.stream;
  if (!platform.IdentifyStandardOutput(&console)) return false;
  FileIdentity& identity = run.other;
  const bool news = platform.Identify(kNewFilesListName, &identity) == Identity::kKnown && identity.Exists();
  const std::string_view files[] = {arguments.Argument(1), arguments.Argument(2), arguments.Argument(3),
                                    kFreeListName,         kNewFilesListName,     kNewsFileName};
  for (int i = 0; i < 6; ++i) {
    const std::string_view file = files[i];
    if (file == kNewsFileName && !news) continue;
    // A name that cannot be told is refused by the outputs' guard, or fails
    // to open: it is no reason to blame standard output.
    if (platform.Identify(file, &identity) == Identity::kKnown && console.SameFileAs(identity)) {
      name = file;
      role = i < 3 ? kRoles[i] : kFixedName;
      return true;
    }
  }
  return false;
}

constexpr std::string_view kOverlapLine =
    "Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim.";

// An output that another run of this program is writing: two runs would
// write one file at once. Refused before it is cut; the outputs created
// before it stand empty, as after a 204 found at creation.
bool RefuseLocked(TextIo& io, std::string_view name) {
  if (!io.Say("Chyba: cilovy soubor prave zapisuje jiny beh programu, dalsi cilove soubory nevytvarim.")) {
    return false;
  }
  io.Diagnose({Data(name),
               ": zapisuje ho jiny beh tohoto programu (soubor je zamceny); dalsi cilove soubory nevytvarim, "
               "spustte prevod znovu, az ten beh skonci"});
  io.Stop(kExitOutputLocked);
  return false;
}

// An output that is a symbolic link another user planted (a run as root in a
// folder that others may write) would empty and rewrite the file it leads
// to: found with the guards, before anything is created.
bool PlantedOutput(Platform& platform, const CommandLine& arguments, bool news, std::string_view& name,
                   std::string_view& role) {
  const std::string_view outputs[] = {arguments.Argument(2), arguments.Argument(3), kNewsFileName};
  const std::string_view roles[] = {kRoles[1], kRoles[2], kFixedName};
  for (int i = 0; i < (news ? 3 : 2); ++i) {
    if (platform.PlantedLink(outputs[i])) {
      name = outputs[i];
      role = roles[i];
      return true;
    }
  }
  return false;
}

// Standard output's file, and standard error's where it is no file of the
// run, cannot become an output either: a name that leads there only once the
// outputs are being created (a link made since the guard) is refused as a
// file of the run.
void ProtectStreams(Platform& platform, bool diagnostics_silenced, Conversion& run) {
  if (platform.IdentifyStandardOutput(&run.stream)) platform.Protect(run.stream);
  if (!diagnostics_silenced && platform.IdentifyStandardError(&run.stream)) platform.Protect(run.stream);
}

// An output whose creation found a file of the run, named after the outputs
// made before it: it is refused as the guard refuses, though those outputs
// now exist, empty. They tell which file the name led to.
bool RefuseCreated(TextIo& io, const CommandLine& arguments, bool news, Conversion& run, std::string_view name) {
  if (io.refusal() == kOutputLocked) return RefuseLocked(io, name);
  if (!io.Say(kOverlapLine)) return false;
  if (Overlap overlap; OutputsOverlap(io.platform(), arguments, news, run, overlap)) {
    io.Diagnose({Data(overlap.first->name), " (", overlap.first->role, ") a ", Data(overlap.second->name), " (",
                 overlap.second->role, ") jsou jeden soubor; dalsi cilove soubory nevytvarim"});
  } else {
    io.Diagnose({Data(name), ": vede na soubor, ktery beh cte nebo zapisuje; dalsi cilove soubory nevytvarim"});
  }
  io.Stop(kExitOutputOverlapsFile);
  return false;
}

bool Convert(TextIo& io, const CommandLine& arguments, Conversion& run) {
  if (arguments.Count() < 3) {
    for (const std::string_view text : kUsage) {
      if (!io.Say(text)) return false;
    }
    io.Diagnose({"tridicka ", TRIDICKA_VERSION, "; podrobny navod: man tridicka"});
    io.Stop(kExitUsage);
    return false;
  }
  const bool silenced = DiagnosticsOverlap(io.platform(), arguments, run);
  if (silenced) io.SilenceDiagnostics();
  if (std::string_view name, role; ConsoleOverlaps(io.platform(), arguments, run, name, role)) {
    io.Diagnose({"standardni vystup je presmerovan do souboru ", Data(name), " (", role,
                 "), ktery beh cte nebo zapisuje; nic nedelam (presmerujte vystup jinam)"});
    io.Stop(kExitOutputOverlapsFile);
    return false;
  }
  if (!io.Say("")) return false;
  if (!io.Say("Prevadim:")) return false;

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
      io.ExplainNotFound(kNewFilesListName, true);
    } else if (why_absent != dos::kPathNotFound) {
      io.Diagnose({"varovani: ", kNewFilesListName, ": nelze otevrit: ", Reason(why_absent), "; ", kNewsFileName,
                   " nevytvoren"});
    }
  }

  if (!io.Say("  - ze zdrojoveho souboru si vytvarim seznam vsech knihoven")) return false;
  if (!CollectLibraries(io, run.source, run.catalogue, run.line)) return false;

  if (!io.Say("  - serazuji seznam knihoven podle abecedy")) return false;
  SortCatalogue(run.catalogue);

  if (!io.Say("  - vytvarim si seznam volnych knihoven ze souboru TRIDICKA.LIB")) return false;
  if (!MarkFreeLibraries(io, run.free_list, run.catalogue, run.free_names, run.line)) return false;

  if (!io.Say("  - vytvarim cilove soubory")) return false;
  if (Overlap overlap; OutputsOverlap(io.platform(), arguments, run.news.NewFilesPresent, run, overlap)) {
    io.Refuse(kOverlapLine,
              {Data(overlap.first->name), " (", overlap.first->role, ") a ", Data(overlap.second->name), " (",
               overlap.second->role, ") jsou jeden soubor (nebo to nelze zjistit); nic nevytvarim"},
              kExitOutputOverlapsFile);
    return false;
  }
  if (std::string_view name, role; PlantedOutput(io.platform(), arguments, run.news.NewFilesPresent, name, role)) {
    io.Refuse(kOverlapLine,
              {Data(name), " (", role,
               ") je symbolicky odkaz, ktery nevytvoril uzivatel behu ani vlastnik slozky; nesleduji ho, nic "
               "nevytvarim"},
              kExitOutputOverlapsFile);
    return false;
  }
  ProtectStreams(io.platform(), silenced, run);
  bool refused = false;
  if (!CreateOutput(io, run.complete, run, refused)) return false;
  if (refused) return RefuseCreated(io, arguments, run.news.NewFilesPresent, run, run.complete.name);
  if (!CreateOutput(io, run.anonymous, run, refused)) return false;
  if (refused) return RefuseCreated(io, arguments, run.news.NewFilesPresent, run, run.anonymous.name);
  if (run.news.NewFilesPresent) {
    if (!WriteNewsHeader(io, run.news, refused)) return false;
    if (refused) return RefuseCreated(io, arguments, true, run, kNewsFileName);
  }
  const Listings listings{&run.source, &run.complete, &run.anonymous, &run.news, &run.recheck};
  if (!WriteListings(io, run.catalogue, listings, run.line)) return false;
  WarnUnmatchedNewFiles(io, run.news);

  if (!io.Close(run.complete)) return false;
  if (!io.Close(run.anonymous)) return false;
  if (run.news.NewFilesPresent && !io.Close(run.news.file)) return false;
  if (!io.Say("Hotovo!")) return false;
  if (!io.Say("")) return false;
  io.Stop(0);
  return true;
}

// The text runtime and the run's tables in static storage, made anew for
// each run: the program must work on a stack of 16 KiB, most of which the
// host's loader takes.
std::optional<TextIo> g_io;
Conversion g_run;
static_assert(std::is_trivially_destructible_v<Conversion>);

}  // namespace

void RunTridicka(Platform& platform, const CommandLine& arguments) {
  g_io.emplace(platform);
  std::construct_at(&g_run);
  Convert(*g_io, arguments, g_run);
}

}  // namespace tridicka
