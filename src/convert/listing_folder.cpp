#include "convert/listing_folder.h"

#include <csignal>
#include <cstdint>
#include <cstring>

#include "text/warning_class.h"

namespace tridicka {
namespace {

// The name of `fixed` beside `source`: false when it does not fit.
bool NameBeside(Platform& platform, std::string_view source, std::string_view fixed, BesideWork& work) {
  const std::size_t folder = platform.FolderPartLength(source);
  if (folder == 0 || folder + fixed.size() >= sizeof work.name) return false;
  std::memcpy(work.name, source.data(), folder);
  std::memcpy(work.name + folder, fixed.data(), fixed.size());
  work.length = folder + fixed.size();
  work.name[work.length] = '\0';
  return true;
}

// The absolute path of the folder that holds `name`, into `into`.
void FolderOf(Platform& platform, std::string_view name, FolderListing& listing, char (&into)[sizeof listing.folder]) {
  listing.listed = 0;
  listing.folder[0] = '\0';
  // Listed to its end, so the host's folder is closed again.
  while (platform.ListFolder(name, listing)) {
  }
  const std::size_t length = strnlen(listing.folder, sizeof into - 1);
  std::memcpy(into, listing.folder, length);
  into[length] = '\0';
}

// Both fixed files are short (255 names, 255 paths): longer ones are taken
// as different unread, so a warning never holds up the run.
constexpr std::uint64_t kLargestCompared = 1 << 20;

// Whether two files of one size hold other bytes, compared lend by lend;
// true as well when that cannot be told, since a warning too many is
// harmless here. Stops at the keyboard interrupt, which the run's next
// statement then meets.
bool Differ(Platform& platform, std::string_view a, std::string_view b, std::uint64_t size) {
  if (size > kLargestCompared) return true;
  Handle first = -1;
  Handle second = -1;
  bool differ = true;
  const volatile std::sig_atomic_t& interrupted = platform.InterruptFlag();
  if (platform.Open(a, &first) == 0 && platform.Open(b, &second) == 0) {
    const char* bytes_a = nullptr;
    const char* bytes_b = nullptr;
    std::size_t left_a = 0;
    std::size_t left_b = 0;
    while (interrupted == 0) {
      if (left_a == 0 && platform.Lend(first, &bytes_a, &left_a) != 0) break;
      if (left_b == 0 && platform.Lend(second, &bytes_b, &left_b) != 0) break;
      if (left_a == 0 || left_b == 0) {
        differ = left_a != left_b;  // both at their end: the same bytes
        break;
      }
      const std::size_t n = left_a < left_b ? left_a : left_b;
      if (std::memcmp(bytes_a, bytes_b, n) != 0) break;
      bytes_a += n;
      bytes_b += n;
      left_a -= n;
      left_b -= n;
    }
  }
  if (second != -1) platform.Close(second);
  if (first != -1) platform.Close(first);
  return differ;
}

bool Newer(const FileStamp& a, const FileStamp& b) {
  return a.modified_seconds != b.modified_seconds ? a.modified_seconds > b.modified_seconds
                                                  : a.modified_nanoseconds > b.modified_nanoseconds;
}

}  // namespace

Beside CompareBeside(Platform& platform, std::string_view source, std::string_view fixed, BesideWork& work) {
  if (!NameBeside(platform, source, fixed, work)) return Beside::kNothing;
  const std::string_view there(work.name, work.length);
  if (platform.Identify(fixed, &work.here) != Identity::kKnown ||
      platform.Identify(there, &work.there) != Identity::kKnown || platform.SameFile(work.here, work.there)) {
    return Beside::kNothing;
  }
  FileStamp stamp_there;
  if (!platform.StampOf(there, &stamp_there)) return Beside::kNothing;
  Beside found = Beside::kNothing;
  if (!work.here.Exists()) {
    found = Beside::kMissingHere;
  } else if (FileStamp stamp_here;
             platform.StampOf(fixed, &stamp_here) && Newer(stamp_there, stamp_here) &&
             (stamp_here.size != stamp_there.size || Differ(platform, fixed, there, stamp_here.size))) {
    found = Beside::kNewerThere;
  }
  if (found != Beside::kNothing) {
    FolderOf(platform, fixed, work.listing, work.folder_here);
    FolderOf(platform, there, work.listing, work.folder_there);
  }
  return found;
}

void WarnBeside(TextIo& io, std::string_view fixed, Beside found, const BesideWork& work, bool required) {
  if (found == Beside::kNothing) return;
  const std::string_view here(work.folder_here, strnlen(work.folder_here, sizeof work.folder_here));
  const std::string_view there(work.folder_there, strnlen(work.folder_there, sizeof work.folder_there));
  constexpr std::string_view kWhy = "; pevne nazvy se ctou jen z aktualni slozky: spustte program ve slozce ";
  if (found == Beside::kMissingHere) {
    // A required file that is missing ends the run: its explanation says it.
    const DiagnosticPart start = required ? DiagnosticPart("") : Warning(WarningClass::kOtherFolder);
    const std::initializer_list<DiagnosticPart> line = {start,
                                                        fixed,
                                                        ": neni v aktualni slozce ",
                                                        Data(here),
                                                        ", ale je ve slozce zdrojoveho souboru ",
                                                        Data(there),
                                                        kWhy,
                                                        Data(there)};
    if (required) {
      io.standard_error().KeepForNotFound(fixed, line);
    } else {
      io.standard_error().Diagnose(line);
    }
  } else if (found == Beside::kNewerThere) {
    io.standard_error().Diagnose({Warning(WarningClass::kOtherFolder), fixed, ": ve slozce zdrojoveho souboru ",
                                  Data(there), " je novejsi a jiny nez v aktualni slozce ", Data(here),
                                  ", ktery se pouzije", kWhy, Data(there)});
  }
}

}  // namespace tridicka
