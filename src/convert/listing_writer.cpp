#include "convert/listing_writer.h"

namespace tridicka {
namespace {

// Whether a line starts an entry of the pass's library: its field, upper-cased,
// is the name (upper-cased, so the field matches whatever case it was filed
// in). Most lines belong to another library, which their field's first byte
// tells: it is not the name's first letter in either case.
struct OfLibrary {
  explicit OfLibrary(std::string_view upper_name)
      : name(upper_name), screen(kLibraryFieldStart, name.empty() ? '\0' : name[0]) {}
  bool operator()(std::string_view text) const {
    return screen.Admits(text.data(), text.size()) && EqualUpCased(LibraryField(text), name);
  }

  std::string_view name;
  ByteScreen screen;
};

// Only the change time moved (a chmod, a backup tool's attribute, or a
// rewrite that put the old modification time back): the listing is read once
// more and its checksum compared with the catalogue's. Once found the same,
// that stamp needs no second reading. False when it differs or cannot be
// told; `ended` when the run has ended.
bool SameBytes(TextIo& io, const FileStamp& now, const Catalogue& catalogue, SourceRecheck& recheck, bool& ended) {
  if (recheck.checked && now == recheck.accepted) return true;
  ByteChecksum again;
  if (!io.SumFile(recheck.file, catalogue.SourceChecksum.Bytes(), again)) {
    ended = true;
    return false;
  }
  if (again.Bytes() != catalogue.SourceChecksum.Bytes() || again.Value() != catalogue.SourceChecksum.Value()) {
    return false;
  }
  recheck.accepted = now;
  recheck.checked = true;
  return true;
}

// Every pass must read the listing that the catalogue was collected from: a
// new export renamed over it, or one written into it, would mix two exports
// in the listings. True when it is the same; false when the run has ended.
bool SourceUnchanged(TextIo& io, const TextFile& source, const Catalogue& catalogue, SourceRecheck& recheck) {
  FileStamp now;
  const bool stamped = io.Stamp(source, now) && catalogue.SourceStamped;
  if (stamped && now == catalogue.SourceStamp) return true;
  if (stamped && now.SameButChangeTime(catalogue.SourceStamp)) {
    bool ended = false;
    if (SameBytes(io, now, catalogue, recheck, ended)) return true;
    if (ended) return false;
  }
  if (!io.Say("Chyba: zdrojovy soubor se behem prevodu zmenil, cilove soubory jsou neuplne.")) return false;
  io.standard_error().Diagnose(
      {Data(source.name),
       ": zmenil se behem prevodu (nahrazen jinym souborem nebo prepsan); cilove soubory jsou neuplne, "
       "spustte prevod znovu"});
  io.StopUnfinished(kExitSourceChanged);
  return false;
}

// One pass for one catalogue entry. Every write is a statement of its own, so
// a failure report tells the complete listing from the anonymous one.
bool WritePass(TextIo& io, const Catalogue& catalogue, const LibraryEntry& entry, const Listings& files, String& line) {
  TextFile& source = *files.source;
  const std::string_view name = entry.name;
  TextFile& complete = *files.complete;
  TextFile& anonymous = *files.anonymous;
  if (!io.Write(complete).Text(kHeadingWord).Text(name).Line()) return false;
  if (!io.Write(complete).Text(kHeadingUnderline).Line()) return false;
  if (!io.Write(complete).Line()) return false;
  if (entry.free) {
    if (!io.Write(anonymous).Text(kHeadingWord).Text(name).Line()) return false;
    if (!io.Write(anonymous).Text(kHeadingUnderline).Line()) return false;
    if (!io.Write(anonymous).Line()) return false;
  }
  if (!io.OpenRead(source)) return false;
  if (!SourceUnchanged(io, source, catalogue, *files.recheck)) return false;
  for (std::uint64_t i = 0; i < catalogue.HeaderLineCount; ++i) {
    if (!io.ReadLine(source, line)) return false;
  }
  const OfLibrary of_library(name);
  NewsFile& news = *files.news;
  bool line_pending = false;
  for (;;) {
    bool at_end = false;
    if (line_pending) {
      line_pending = false;
      if (!of_library(line)) continue;
    } else {
      if (!io.AtEnd(source, at_end)) return false;
      if (at_end) break;
      // Only the lines of the pass's library are copied into the current line.
      bool ours = false;
      if (!io.FindLine(source, line, kLibraryFieldEnd, of_library, ours)) return false;
      if (!ours) continue;
    }
    const BoundedString<9> library_field(
        LibraryField(line));               // a copy: the entry's continuation lines follow in `line`
    NewsCheck(news, line, library_field);  // only a matching entry's answer is ever used
    for (;;) {
      if (!io.WriteLine(complete, line)) return false;
      if (entry.free && !io.WriteLine(anonymous, line)) return false;
      if (news.EntryIsNew && !NewsWrite(io, news, line, library_field)) return false;
      if (!io.AtEnd(source, at_end)) return false;
      if (at_end) break;
      if (!io.ReadLine(source, line)) return false;
      if (!ContinuesEntry(line)) {
        line_pending = true;
        break;
      }
    }
    if (at_end) break;
  }
  if (!SourceUnchanged(io, source, catalogue, *files.recheck)) return false;
  if (!io.Close(source)) return false;
  if (!io.Write(complete).Line()) return false;
  if (!io.Write(complete).Line()) return false;
  if (entry.free) {
    if (!io.Write(anonymous).Line()) return false;
    if (!io.Write(anonymous).Line()) return false;
  }
  return true;
}

}  // namespace

bool WriteListings(TextIo& io, const Catalogue& catalogue, const Listings& files, String& line) {
  for (int i = 0; i < catalogue.LibraryCount; ++i) {
    if (!WritePass(io, catalogue, catalogue.entries[i], files, line)) return false;
  }
  return true;
}

}  // namespace tridicka
