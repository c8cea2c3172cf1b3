// Lone LF bytes that join data: a file saved with Linux line ends, whole or in
// part, is read with runs of its lines joined into one and cut at 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tridicka {

/// Counts, over the bytes of a file read from its start, the LF bytes that
/// join data: an LF not right after a CR, followed by a byte other than a CR
/// or the end-of-file mark. An LF at the file's end (after its last CR LF,
/// say) joins nothing, and nothing behind the end-of-file mark is read.
class LoneLineFeeds {
 public:
  /// The next `size` bytes of the file.
  void Scan(const char* bytes, std::size_t size);
  /// How many LF bytes joined data.
  std::uint64_t Count() const { return count_; }
  /// The line (counted by CR, from 1) that holds the first of them.
  std::uint64_t FirstLine() const { return first_line_; }

 private:
  void ScanBytes(const char* bytes, std::size_t size);
  std::size_t ScanSixtyFours(const char* bytes, std::size_t size);

  std::uint64_t count_ = 0;
  std::uint64_t first_line_ = 0;
  std::uint64_t line_ends_ = 0;  // CRs so far
  bool after_cr_ = false;
  bool pending_ = false;  // an LF whose next byte decides
  bool ended_ = false;    // the end-of-file mark came
};

}  // namespace tridicka
