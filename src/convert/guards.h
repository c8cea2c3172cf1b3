// The guards of the run's files: no output may be an input or another output,
// standard output may not write a file of the run, and standard error writes
// none; outputs are created protected from the creations after them.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "text/command_line.h"
#include "text/text_file.h"

namespace tridicka {

/// A name of the run with what the platform tells of the file it stands for.
struct NamedFile {
  std::string_view name;
  std::string_view role;
  Identity known = Identity::kUnresolved;
  FileIdentity identity;
};

/// The guards' identities: large, and the stack is small, so the run keeps
/// them in its static storage.
struct GuardScratch {
  NamedFile named[6];
  FileIdentity stream;
  FileIdentity other;
  bool diagnostics_into_run = false;  // standard error writes a file of the run
};

/// Silences standard error when it writes a file that the run reads or
/// writes: a diagnostic would then change an input or an output.
void GuardStandardError(TextIo& io, const CommandLine& arguments, GuardScratch& scratch);

/// Refuses the run (204) when standard output is redirected into a file that
/// the run reads or writes. False when the run has ended.
[[nodiscard]] bool GuardConsole(TextIo& io, const CommandLine& arguments, GuardScratch& scratch);

/// Refuses the run (204) when an output is also an input or another output,
/// or a symbolic link that another user planted; otherwise protects the
/// inputs that exist and the files of standard output and standard error.
/// `news`: the run writes NOVINKY.TXT. False when the run has ended.
[[nodiscard]] bool GuardOutputs(TextIo& io, const CommandLine& arguments, bool news, GuardScratch& scratch);

/// Creates an output, which then is protected from the creations after it. A
/// name that leads to a protected file only now refuses the run as the guard
/// does. False when the run has ended.
[[nodiscard]] bool CreateOutput(TextIo& io, TextFile& file, const CommandLine& arguments, bool news,
                                GuardScratch& scratch, Where where = Where::current());

/// The refusal of an output whose creation found a file of the run (`name`),
/// or another run's lock on it (208), told after the outputs made before it.
/// Always false: the run has ended.
bool RefuseCreated(TextIo& io, const CommandLine& arguments, bool news, GuardScratch& scratch, std::string_view name);

}  // namespace tridicka
