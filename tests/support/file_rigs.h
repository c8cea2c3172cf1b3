// One file on its own in-memory platform, open for reading or for writing:
// the rigs of the text-file tests and the line-reading fuzzer.
#pragma once

#include <cstddef>
#include <string>

#include "support/fake_platform.h"
#include "text/text_file.h"

namespace tridicka {

struct Reader {
  /// `opened` tells whether the opening worked; reads return at most
  /// `max_read` bytes (0: whole blocks).
  Reader(const std::string& data, std::size_t max_read) {
    fake.Add("IN", data);
    fake.max_read = max_read;
    io.Bind(file, "IN");
    opened = io.OpenRead(file);
  }
  FakePlatform fake;
  TextIo io{fake};
  TextFile file;
  bool opened = false;
};

struct Writer {
  /// `opened` tells whether the creation worked; `device` makes the file a
  /// character device. The file keeps `name` as it is: a literal.
  explicit Writer(const char* name = "OUT", bool device = false) {
    if (device) fake.files[name].device = true;
    io.Bind(file, name);
    opened = io.OpenWrite(file);
  }
  FakePlatform fake;
  TextIo io{fake};
  TextFile file;
  bool opened = false;
};

}  // namespace tridicka
