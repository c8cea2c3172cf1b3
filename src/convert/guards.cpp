#include "convert/guards.h"

#include <algorithm>
#include <iterator>

#include "convert/free_list.h"
#include "convert/new_files.h"
#include "convert/news_file.h"
#include "convert/refusals.h"

namespace tridicka {
namespace {

// Where a name of the run comes from, as the explanations show it.
constexpr std::string_view kFixedName = "pevny nazev";
constexpr std::string_view kRoles[] = {"argument 1", "argument 2", "argument 3"};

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
bool MayBeOneFile(FileQueries& platform, const NamedFile& a, const NamedFile& b) {
  if (a.known == Identity::kUnresolved || b.known == Identity::kUnresolved) return true;
  if (CreateFails(a) || CreateFails(b)) {
    if (a.name == b.name) return true;
    return a.known == Identity::kCreateFails && b.known == Identity::kCreateFails && a.identity.inode != 0 &&
           a.identity.device == b.identity.device && a.identity.inode == b.identity.inode &&
           std::string_view(a.identity.leaf) == std::string_view(b.identity.leaf);
  }
  return platform.SameFile(a.identity, b.identity);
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
bool OutputsOverlap(FileQueries& platform, const CommandLine& arguments, bool news, GuardScratch& scratch,
                    Overlap& overlap) {
  // The outputs first, then the inputs; each told once.
  constexpr int kFirstInput = 3;
  NamedFile(&files)[6] = scratch.named;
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
      if (MayBeOneFile(platform, files[i], files[k])) {
        overlap = {&files[i], &files[k]};
        return true;
      }
    }
    for (int j = 0; j < i; ++j) {
      if (MayBeOneFile(platform, files[i], files[j])) {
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
bool DiagnosticsOverlap(FileQueries& platform, const CommandLine& arguments, GuardScratch& scratch) {
  FileIdentity& diagnostics = scratch.stream;
  if (!platform.IdentifyStandardError(&diagnostics)) return false;
  const std::string_view files[] = {arguments.Argument(1), arguments.Argument(2), arguments.Argument(3),
                                    kFreeListName,         kNewFilesListName,     kNewsFileName};
  FileIdentity& identity = scratch.other;
  return std::any_of(std::begin(files), std::end(files), [&](std::string_view file) {
    return platform.Identify(file, &identity) == Identity::kKnown && platform.SameFile(diagnostics, identity);
  });
}

// Standard output redirected into a file that the run reads or writes: the
// console's bytes would land in that file. NOVINKY.TXT counts when NOVE.TXT
// is there, since the run then writes it.
bool ConsoleOverlaps(FileQueries& platform, const CommandLine& arguments, GuardScratch& scratch, std::string_view& name,
                     std::string_view& role) {
  FileIdentity& console = scratch.stream;
  if (!platform.IdentifyStandardOutput(&console)) return false;
  FileIdentity& identity = scratch.other;
  const bool news = platform.Identify(kNewFilesListName, &identity) == Identity::kKnown && identity.Exists();
  const std::string_view files[] = {arguments.Argument(1), arguments.Argument(2), arguments.Argument(3),
                                    kFreeListName,         kNewFilesListName,     kNewsFileName};
  for (int i = 0; i < 6; ++i) {
    const std::string_view file = files[i];
    if (file == kNewsFileName && !news) continue;
    // A name that cannot be told is refused by the outputs' guard, or fails
    // to open: it is no reason to blame standard output.
    if (platform.Identify(file, &identity) == Identity::kKnown && platform.SameFile(console, identity)) {
      name = file;
      role = i < 3 ? kRoles[i] : kFixedName;
      return true;
    }
  }
  return false;
}

constexpr std::string_view kOverlapLine =
    "Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim.";

// An output that is a symbolic link another user planted (a run as root in a
// folder that others may write) would empty and rewrite the file it leads
// to: found with the guards, before anything is created.
bool PlantedOutput(FileQueries& platform, const CommandLine& arguments, bool news, std::string_view& name,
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
void ProtectStreams(FileQueries& platform, GuardScratch& scratch) {
  if (platform.IdentifyStandardOutput(&scratch.stream)) platform.Protect(scratch.stream);
  if (!scratch.diagnostics_into_run && platform.IdentifyStandardError(&scratch.stream)) {
    platform.Protect(scratch.stream);
  }
}

// An output that another run of this program is writing: two runs would
// write one file at once. Refused before it is cut; the outputs created
// before it stand empty, as after a 204 found at creation.
bool RefuseLocked(TextIo& io, std::string_view name) {
  if (!io.Say("Chyba: cilovy soubor prave zapisuje jiny beh programu, dalsi cilove soubory nevytvarim.")) {
    return false;
  }
  io.standard_error().Diagnose({Data(name),
                                ": zapisuje ho jiny beh tohoto programu (soubor je zamceny); dalsi cilove soubory "
                                "nevytvarim, spustte prevod znovu, az ten beh skonci"});
  io.Stop(kExitOutputLocked);
  return false;
}

}  // namespace

void GuardStandardError(TextIo& io, const CommandLine& arguments, GuardScratch& scratch) {
  scratch.diagnostics_into_run = DiagnosticsOverlap(io.platform(), arguments, scratch);
  if (scratch.diagnostics_into_run) io.standard_error().Silence();
}

bool GuardConsole(TextIo& io, const CommandLine& arguments, GuardScratch& scratch) {
  if (std::string_view name, role; ConsoleOverlaps(io.platform(), arguments, scratch, name, role)) {
    io.standard_error().Diagnose({"standardni vystup je presmerovan do souboru ", Data(name), " (", role,
                                  "), ktery beh cte nebo zapisuje; nic nedelam (presmerujte vystup jinam)"});
    io.Stop(kExitOutputOverlapsFile);
    return false;
  }
  return true;
}

bool GuardOutputs(TextIo& io, const CommandLine& arguments, bool news, GuardScratch& scratch) {
  if (Overlap overlap; OutputsOverlap(io.platform(), arguments, news, scratch, overlap)) {
    Refuse(io, kOverlapLine,
           {Data(overlap.first->name), " (", overlap.first->role, ") a ", Data(overlap.second->name), " (",
            overlap.second->role, ") jsou jeden soubor (nebo to nelze zjistit); nic nevytvarim"},
           kExitOutputOverlapsFile);
    return false;
  }
  if (std::string_view name, role; PlantedOutput(io.platform(), arguments, news, name, role)) {
    Refuse(io, kOverlapLine,
           {Data(name), " (", role,
            ") je symbolicky odkaz, ktery nevytvoril uzivatel behu ani vlastnik slozky; nesleduji ho, nic "
            "nevytvarim"},
           kExitOutputOverlapsFile);
    return false;
  }
  ProtectStreams(io.platform(), scratch);
  return true;
}

bool CreateOutput(TextIo& io, TextFile& file, const CommandLine& arguments, bool news, GuardScratch& scratch,
                  Where where) {
  bool refused = false;
  if (!io.OpenWriteUnlessProtected(file, refused, where)) return false;
  if (refused) return RefuseCreated(io, arguments, news, scratch, file.name);
  if (io.platform().Identify(file.name, &scratch.other) == Identity::kKnown) io.platform().Protect(scratch.other);
  return true;
}

bool RefuseCreated(TextIo& io, const CommandLine& arguments, bool news, GuardScratch& scratch, std::string_view name) {
  if (io.refusal() == kOutputLocked) return RefuseLocked(io, name);
  if (!io.Say(kOverlapLine)) return false;
  if (Overlap overlap; OutputsOverlap(io.platform(), arguments, news, scratch, overlap)) {
    io.standard_error().Diagnose({Data(overlap.first->name), " (", overlap.first->role, ") a ",
                                  Data(overlap.second->name), " (", overlap.second->role,
                                  ") jsou jeden soubor; dalsi cilove soubory nevytvarim"});
  } else {
    io.standard_error().Diagnose(
        {Data(name), ": vede na soubor, ktery beh cte nebo zapisuje; dalsi cilove soubory nevytvarim"});
  }
  io.Stop(kExitOutputOverlapsFile);
  return false;
}

}  // namespace tridicka
