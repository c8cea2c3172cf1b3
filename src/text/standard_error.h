// Standard error, the run's channel for diagnostics: one line per write, the
// explanations of a fatal error and of a name not found, and the trace of the
// outputs a broken run leaves unfinished. Not part of the console and never
// checked: a diagnostic that cannot be written is lost, never a failure of
// the run.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/platform.h"
#include "text/diagnostic.h"

namespace tridicka {

struct TextFile;
class BlockSource;

/// The reason for an error number, in words, as standard error gives it.
std::string_view Reason(ErrorNumber error);

/// What a failing operation was doing, for the explanation on standard error.
enum class Operation : std::uint8_t { kOpen, kCreate, kRead, kWrite, kClose };

class StandardError {
 public:
  /// `console` is the run's console, handed over first when standard error
  /// shares its file or pipe; `source` tells of the keyboard interrupt.
  StandardError(Platform& platform, BlockSource& source, TextFile& console);
  StandardError(const StandardError&) = delete;
  StandardError& operator=(const StandardError&) = delete;

  /// One line, in one write: "tridicka: ", the parts (data quoted), a line
  /// feed. When standard error shares standard output's file or pipe, the
  /// console's buffered text is handed over first, so both keep whole lines.
  /// Nothing is written once the keyboard interrupt or an ending signal has
  /// come, or after Silence.
  void Diagnose(std::initializer_list<DiagnosticPart> parts);
  /// No diagnostic from here on: standard error writes a file of the run.
  void Silence() { silenced_ = true; }
  /// For `name`, not found: the folder searched, and any name there that
  /// differs from it only in ASCII letter case. With `only_if_other_case`,
  /// nothing at all unless there is such a name (a warning then).
  void ExplainNotFound(std::string_view name, bool only_if_other_case);
  /// One more line for the explanation of `name` (a constant) when an opening
  /// of it fails with error 2, after the folder searched: composed now from
  /// `parts`, and written only then.
  void KeepForNotFound(std::string_view name, std::initializer_list<DiagnosticPart> parts);

  // What the text files tell, for the trace and the fatal error.

  /// A named file was created for writing.
  void Created(const TextFile& file);
  /// A named output was closed whole.
  void ClosedWhole(const TextFile& file);
  /// The fatal error: which file, doing what, and why.
  void Explain(ErrorNumber error, const TextFile* file, Operation operation);
  /// After an interrupt or a fatal error: one line naming the outputs left
  /// unfinished, written only if that cannot block.
  void Trace();

 private:
  // The console's buffered text handed over early, before a line on a shared
  // standard error: a failure keeps what was not taken and raises nothing, so
  // the regular hand-over meets it at its own statement.
  void ShareConsole();
  // A composed line onto standard error, unless nothing may be written now.
  void Emit(const char* line, std::size_t size);

  Platform& platform_;
  BlockSource& source_;
  TextFile& console_;
  bool silenced_ = false;
  bool shared_log_ = false;  // standard error writes standard output's file or pipe
  // The named files opened for writing, for the trace: their names are
  // copied, so the trace needs nothing of a file that has gone.
  struct Output {
    const TextFile* file = nullptr;
    char name[256] = {};
    std::uint8_t length = 0;
    bool unfinished = false;  // created, not yet closed whole
  };
  Output* OutputOf(const TextFile& file);
  static constexpr int kOutputs = 8;
  Output outputs_[kOutputs];
  int output_count_ = 0;
  // A line composed whole: room for a few names of any length, each quoted
  // byte taking up to four. Scratch, like kept_: with no initializer, what a
  // run never writes of it is never touched.
  char line_[64 * 1024];
  // The line KeepForNotFound keeps: two folders, each quoted.
  std::string_view kept_name_;
  std::size_t kept_size_ = 0;
  char kept_[40 * 1024];
  FolderListing listing_;
  static constexpr int kOtherNames = 3;
  char other_names_[kOtherNames][sizeof FolderListing::name] = {};
};

}  // namespace tridicka
