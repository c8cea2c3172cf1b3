// The tests' view of the text runtime's unchecked operations, which the
// conversion reaches only through checked statements.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text_file.h"

namespace tridicka {

// Hands each call to the TextIo member of the same name and keeps no state, so errors stay in
// `io`. Nothing is checked between two calls: a test that provokes an error collects it itself,
// with TakeError or Check.
struct TextIoProbe {
  static void Open(TextIo& io, TextFile& file, TextFile::State mode) { io.Open(file, mode); }
  static void CloseFile(TextIo& io, TextFile& file) { io.CloseFile(file); }
  static void ReadLineInto(TextIo& io, TextFile& file, String& line) { io.ReadLineInto(file, line); }
  static bool TestEnd(TextIo& io, TextFile& file) { return io.TestEnd(file); }
  static void WriteText(TextIo& io, TextFile& file, std::string_view text) { io.WriteText(file, text); }
  static void WriteNumber(TextIo& io, TextFile& file, std::int32_t value) { io.WriteNumber(file, value); }
  static void WriteLineEnd(TextIo& io, TextFile& file) { io.WriteLineEnd(file); }
  static void EndStatement(TextIo& io, TextFile& file) { io.EndStatement(file); }
  static ErrorNumber TakeError(TextIo& io) { return io.TakeError(); }
  // `where` is passed on explicitly, so that `io.Check` gets the place supplied by the test's call
  // and not one made here.
  [[nodiscard]] static bool Check(TextIo& io, Where where = Where::current()) { return io.Check(where); }
};

}  // namespace tridicka
