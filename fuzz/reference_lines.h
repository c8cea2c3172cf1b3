// Line reading written straight from the rules, byte by byte, as the fuzzers'
// reference: CR ends a line and one LF right after it belongs to the line end,
// a lone LF is data, 0x1A ends the readable text and is never consumed, and a
// line keeps its first 255 bytes and drops the rest up to its line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tridicka::fuzz {

class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view data) : data_(data) {}

  bool AtEnd() const { return pos_ >= data_.size() || data_[pos_] == kMark; }

  std::string ReadLine() {
    std::string line;
    while (pos_ < data_.size() && line.size() < 255 && data_[pos_] != '\r' && data_[pos_] != kMark) {
      line += data_[pos_++];
    }
    while (pos_ < data_.size() && data_[pos_] != kMark) {
      if (data_[pos_++] != '\r') continue;
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      break;
    }
    return line;
  }

 private:
  static constexpr char kMark = 0x1A;
  std::string_view data_;
  std::size_t pos_ = 0;
};

/// Every line a reader gets by testing for the end before each line.
inline std::vector<std::string> ReferenceLines(std::string_view data) {
  std::vector<std::string> lines;
  ReferenceReader reader(data);
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

}  // namespace tridicka::fuzz
