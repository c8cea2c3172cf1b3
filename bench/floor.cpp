// The floor of the design: the run's reads and writes done the simplest fast
// way, with no statements and no checks. The catalogue pass and one pass per
// library read the listing in 64 KiB read() blocks, find the line ends with a
// 64-byte stop map (CR and 0x1A, as the program's scanner), visit every line
// in place and test its library field, upper-cased as the program compares
// it, by its first byte before the whole; the matching lines go into 64 KiB
// output blocks written with write(). It writes the complete and the
// anonymous listing as the program does (no news file), so bench/run can
// check that it did the whole work. With --flush each output is flushed to
// the disk (fdatasync) before it is closed, as a program that flushes does.
// Inputs as the benchmark makes them: nothing behind a 0x1A, no line over 255
// bytes.
//
//   floor [--flush] SOURCE COMPLETE ANONYMOUS   (TRIDICKA.LIB from the current folder)
#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlock = 64 * 1024;

std::uint64_t StopWord(const char* p) {
  std::uint64_t word = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0D)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x1A)));
    word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
  }
  return word;
}

// Calls visit(line) for every line of the file; a line cut by a block's end
// is the only one copied.
template <class Visit>
void ForEachLine(const char* path, const Visit& visit) {
  static char block[kBlock + 64];  // the map's last word may look past the bytes read
  static char carry[256];
  std::size_t carried = 0;
  bool open_line = false;  // a line goes on from the last block
  bool skip_lf = false;    // the last block ended with a CR
  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    std::perror(path);
    std::exit(1);
  }
  ssize_t got;
  while ((got = read(fd, block, kBlock)) > 0) {
    const std::size_t size = static_cast<std::size_t>(got);
    std::size_t pos = skip_lf && block[0] == '\n' ? 1 : 0;
    skip_lf = false;
    for (std::size_t chunk = 0; chunk < size; chunk += 64) {
      std::uint64_t stops = StopWord(block + chunk);
      if (size - chunk < 64) stops &= (std::uint64_t{1} << (size - chunk)) - 1;
      for (; stops != 0; stops &= stops - 1) {
        const std::size_t stop = chunk + static_cast<std::size_t>(__builtin_ctzll(stops));
        const bool mark = block[stop] == 0x1A;  // the end of the text: the line in front of it is the last
        if (open_line) {
          const std::size_t n = std::min(stop - pos, sizeof carry - 1 - carried);
          std::memcpy(carry + carried, block + pos, n);
          visit(std::string_view(carry, carried + n));
          open_line = false;
          carried = 0;
        } else if (!mark || stop > pos) {
          visit(std::string_view(block + pos, std::min<std::size_t>(stop - pos, 255)));
        }
        if (mark) {
          close(fd);
          return;
        }
        pos = stop + 1;
        if (pos == size) {
          skip_lf = true;
        } else if (block[pos] == '\n') {
          ++pos;
        }
      }
    }
    if (pos < size) {
      const std::size_t n = std::min(size - pos, sizeof carry - 1 - carried);
      std::memcpy(carry + carried, block + pos, n);
      carried += n;
      open_line = true;
    }
  }
  if (open_line) visit(std::string_view(carry, carried));
  close(fd);
}

struct Output {
  int fd = -1;
  std::size_t count = 0;
  char data[kBlock];

  void Flush() {
    if (count != 0 && write(fd, data, count) != static_cast<ssize_t>(count)) {
      std::perror("write");
      std::exit(1);
    }
    count = 0;
  }
  void Put(std::string_view text) {
    while (!text.empty()) {
      const std::size_t n = std::min(text.size(), kBlock - count);
      std::memcpy(data + count, text.data(), n);
      count += n;
      text.remove_prefix(n);
      if (count == kBlock) Flush();
    }
  }
  void Line(std::string_view text) {
    Put(text);
    Put("\r\n");
  }
};

char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

Output complete;
Output anonymous;

void Upper(std::string& text) {
  for (char& c : text) c = UpCase(c);
}

std::string_view Field(std::string_view line) { return line.size() > 13 ? line.substr(13, 9) : std::string_view(); }

// Eight bytes upper-cased at once: a to z only, as UpCase.
std::uint64_t UpCaseWord(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t low = word & ~kHigh;
  const std::uint64_t from_a = low + 0x1F1F1F1F1F1F1F1Fu;  // high bit set from 'a' on
  const std::uint64_t past_z = low + 0x0505050505050505u;  // and from past 'z' on
  return word - ((from_a & ~past_z & ~word & kHigh) >> 2);
}

// A pass's name (upper-cased) as its first letter in either case, and as one
// word and a byte, so a line's full field is compared in two loads.
struct Key {
  std::string_view name;
  char upper = 0;
  char lower = 0;
  std::uint64_t word = 0;
  char last = 0;
};

Key KeyOf(std::string_view name) {
  Key key{name};
  key.upper = name[0];
  key.lower = key.upper >= 'A' && key.upper <= 'Z' ? static_cast<char>(key.upper - 'A' + 'a') : key.upper;
  if (name.size() == 9) {
    std::memcpy(&key.word, name.data(), 8);
    key.last = name[8];
  }
  return key;
}

bool FieldIs(std::string_view line, const Key& key) {
  if (line.size() >= 22 && key.name.size() == 9) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + 13, 8);
    return UpCaseWord(word) == key.word && UpCase(line[21]) == key.last;
  }
  const std::string_view field = Field(line);
  if (field.size() != key.name.size()) return false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (UpCase(field[i]) != key.name[i]) return false;
  }
  return true;
}

// The field's first byte first: most lines belong to another library.
inline bool OfLibrary(std::string_view line, const Key& key) {
  if (line.size() <= 13) return false;  // no name is empty
  const char first = line[13];
  return (first == key.upper || first == key.lower) && FieldIs(line, key);
}

}  // namespace

int main(int argc, char** argv) {
  const bool flush = argc > 1 && std::strcmp(argv[1], "--flush") == 0;
  if (flush) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor [--flush] SOURCE COMPLETE ANONYMOUS\n");
    return 2;
  }
  const char* source = argv[1];
  // The catalogue pass: the header counted, the names collected in a hash.
  long header_lines = 0;
  bool in_header = true;
  std::vector<std::string> names;
  std::vector<int> slots(1024, -1);
  ForEachLine(source, [&](std::string_view line) {
    if (in_header) {
      ++header_lines;
      in_header = line.substr(0, 12) != "============";
      return;
    }
    std::string field(Field(line));
    if (field.empty() || field.starts_with("  ")) return;
    Upper(field);
    std::uint32_t hash = 2166136261u;
    for (const char c : field) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    for (std::size_t i = hash % slots.size();; i = (i + 1) % slots.size()) {
      if (slots[i] < 0) {
        slots[i] = static_cast<int>(names.size());
        names.push_back(field);
        break;
      }
      if (names[static_cast<std::size_t>(slots[i])] == field) break;
    }
  });
  std::sort(names.begin(), names.end());
  // The free names: each line of TRIDICKA.LIB filled to nine characters.
  std::vector<std::string> free_names;
  ForEachLine("TRIDICKA.LIB", [&](std::string_view line) {
    std::string name(line.substr(0, 9));
    name.resize(9, ' ');
    Upper(name);
    free_names.push_back(name);
  });
  complete.fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  anonymous.fd = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (complete.fd < 0 || anonymous.fd < 0) {
    std::perror("open");
    return 1;
  }
  // One pass per library: every line visited, its field compared, a
  // matching entry written with its continuation lines.
  for (const std::string& name : names) {
    const bool free = std::find(free_names.begin(), free_names.end(), name) != free_names.end();
    for (Output* out : {&complete, &anonymous}) {
      if (out == &anonymous && !free) continue;
      out->Put("Knihovna ");
      out->Line(name);
      out->Line("==================");
      out->Line("");
    }
    const Key key = KeyOf(name);
    long skip = header_lines;
    bool in_entry = false;
    ForEachLine(source, [&](std::string_view line) {
      if (skip > 0) {
        --skip;
        return;
      }
      if (!(in_entry && !line.empty() && line[0] == ' ')) in_entry = OfLibrary(line, key);
      if (in_entry) {
        complete.Line(line);
        if (free) anonymous.Line(line);
      }
    });
    complete.Line("");
    complete.Line("");
    if (free) {
      anonymous.Line("");
      anonymous.Line("");
    }
  }
  for (Output* out : {&complete, &anonymous}) {
    out->Flush();
    if (flush && fdatasync(out->fd) != 0) {
      std::perror("fdatasync");
      return 1;
    }
    close(out->fd);
  }
  return 0;
}
