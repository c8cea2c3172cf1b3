/*
 * Plays a host's file calls on strings held in a map, with the failures a test has set. Open and
 * Create follow links to a real name and store it under a new handle; Lend, Write, Flush and Close
 * find the contents through that name. The calls that can be made to fail pass through Counted,
 * whose running number decides when a fault or an interrupt strikes, so adding or reordering a
 * counted step shifts the numbers that tests rely on. Identities and stamps are worked out from
 * the same map, and the names Protect collects are refused by CreateUncut.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace tridicka {

const std::string& FakePlatform::Content(std::string_view name) const {
  // A static, because the function returns a reference; the lookup uses find, so asking for an
  // absent file does not create it.
  static const std::string kNone = "<missing>";
  const auto it = files.find(name);
  return it == files.end() ? kNone : it->second.data;
}

void FakePlatform::RenameOver(const std::string& name, std::string data) {
  File& file = files[name];
  file.data = std::move(data);
  // The serial feeds the stamp's inode but not the identity's, so the name still identifies the
  // same file while its stamp changes.
  ++file.serial;
}

void FakePlatform::Rewrite(const std::string& name, std::string data) {
  File& file = files[name];
  file.data = std::move(data);
  ++file.modified;
}

void FakePlatform::RewriteKeepingTime(const std::string& name, std::string data) {
  File& file = files[name];
  file.data = std::move(data);
  ++file.changed;
}

std::string FakePlatform::Resolve(std::string_view name) const {
  std::string real(name);
  // The loop makes 41 lookups for 40 links: a chain of 40 is followed and its end confirmed by the
  // last lookup, while a chain of 41, or a loop, falls out and gives an empty name.
  for (int followed = 0; followed <= kLinkLimit; ++followed) {
    const auto it = links.find(real);
    if (it == links.end()) return real;
    real = it->second;
  }
  return {};  // a chain the host would not follow
}

// The number is advanced before the fault is compared, so the first call is 1. With call 3, only
// the third call is hit; with from_then_on, calls 3, 4, 5 and so on are. The returned fault may
// carry error 0, so callers test the error as well as the pointer.
const FakePlatform::Fault* FakePlatform::Counted(const std::string& what) {
  if (exit_code) ++calls_after_exit;
  ++calls;
  if (interrupt_at_call != 0 && calls >= interrupt_at_call) interrupted_ = 1;
  log.push_back(what);
  if (!fault) return nullptr;
  if (calls == fault->call || (fault->from_then_on && calls > fault->call)) return &*fault;
  return nullptr;
}

ErrorNumber FakePlatform::Open(std::string_view name, Handle* handle) {
  const std::string real = Resolve(name);
  // Counted before any check, so a refused open still takes a number. The log shows the name as
  // given, not the one its links lead to.
  if (const Fault* f = Counted("open " + std::string(name)); f && f->error != 0) return f->error;
  if (PlantedLink(name)) return dos::kAccessDenied;
  if (const auto it = failing.find(name); it != failing.end()) return it->second;
  if (real.empty()) return dos::kTooManyLinks;
  if (directories.count(real) != 0) return dos::kAccessDenied;
  if (!Has(real)) return dos::kFileNotFound;
  *handle = next_handle_++;
  open_[*handle] = {real, 0, nullptr};
  return 0;
}

// An ordinary file takes two numbers here, one for the create and one for the lock: as the first
// calls of a test, a fault at call 2 strikes the lock.
ErrorNumber FakePlatform::Create(std::string_view name, Handle* handle) {
  const ErrorNumber error = CreateUncut(name, handle);
  return error != 0 ? error : LockAndCut(*handle);
}

ErrorNumber FakePlatform::LockAndCut(Handle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  const std::string name = it->second.name;
  File& file = files[name];
  if (!file.device && !file.pipe) {
    const Fault* f = Counted("lock " + name);
    // Refusal comes before the cut below, so the contents held by the other run survive.
    if (locked_elsewhere.count(name) != 0 || (f && f->error == kOutputLocked)) {
      open_.erase(it);
      return kOutputLocked;
    }
    if (!f || f->error == 0) locked.insert(name);
  }
  if (!file.device) file.data.clear();
  return 0;
}

ErrorNumber FakePlatform::CreateUncut(std::string_view name, Handle* handle) {
  const std::string real = Resolve(name);
  if (const Fault* f = Counted("create " + std::string(name)); f && f->error != 0) return f->error;
  if (PlantedLink(name)) return kProtectedFile;
  if (const auto it = failing.find(name); it != failing.end()) return it->second;
  if (real.empty()) return dos::kTooManyLinks;
  if (directories.count(real) != 0) return dos::kAccessDenied;
  if (protected_files.count(real) != 0) return kProtectedFile;
  // Makes an empty entry when the name is new and keeps the old bytes otherwise; every refusal
  // that must not leave a new file behind is therefore tested above this line.
  File& file = files[real];
  if (file.read_only) return dos::kAccessDenied;
  *handle = next_handle_++;
  open_[*handle] = {real, 0, nullptr};
  return 0;
}

ErrorNumber FakePlatform::Lend(Handle handle, const char** bytes, std::size_t* got) {
  *bytes = nullptr;
  *got = 0;
  const auto it = open_.find(handle);
  const std::string name = it == open_.end() ? "?" : it->second.name;
  // The earlier view ends here even if this lend then fails or finds the end of the file.
  if (it != open_.end()) it->second.lent.reset();
  if (const Fault* f = Counted("read " + name); f && f->error != 0) return f->error;
  if (it == open_.end()) return dos::kBadHandle;
  // Contents are looked up by name at each lend, so a rewrite between two lends is seen from the
  // old position on.
  const std::string& data = files[name].data;
  std::size_t& pos = it->second.pos;
  // The file may have become shorter than the position since the last lend; the test keeps the
  // unsigned subtraction from wrapping and reports the end instead.
  std::size_t n = pos < data.size() ? data.size() - pos : 0;
  const std::size_t largest = max_read != 0 ? max_read : kLargestLend;
  if (n > largest) n = largest;
  // The end of the file is success with no bytes and a null pointer. With 10 bytes and max_read 4,
  // the lends give 4, 4, 2 and then 0.
  if (n == 0) return 0;
  it->second.lent = std::make_unique_for_overwrite<char[]>(n);
  std::memcpy(it->second.lent.get(), data.data() + pos, n);
  pos += n;
  *bytes = it->second.lent.get();
  *got = n;
  return 0;
}

ErrorNumber FakePlatform::Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) {
  *taken = 0;
  if (handle == kStandardError) {
    ++standard_error_writes;
    (error_shares_output ? standard_output : standard_error).append(buffer, size);
    *taken = size;
    return 0;
  }
  const auto it = open_.find(handle);
  const std::string name = handle == kStandardOutput ? "<stdout>" : it == open_.end() ? "?" : it->second.name;
  const Fault* f = Counted("write " + name);
  if (f && f->error != 0) return f->error;
  // A short write still returns 0, so only the taken count tells: 3 bytes offered, 2 appended and
  // reported. An empty write cannot be shortened.
  if (f && f->short_write && size > 0) --size;
  if (handle == kStandardOutput) {
    standard_output.append(buffer, size);
  } else if (it == open_.end()) {
    return dos::kBadHandle;
  } else {
    // Writes land at the end of the contents; the handle's position serves lends alone.
    files[name].data.append(buffer, size);
  }
  *taken = size;
  return 0;
}

ErrorNumber FakePlatform::Close(Handle handle) {
  const auto it = open_.find(handle);
  const std::string name = it == open_.end() ? "?" : it->second.name;
  const Fault* f = Counted("close " + name);
  // The entry goes before the fault is looked at, so a close made to fail still gives up the
  // handle and its lent view.
  if (it != open_.end()) open_.erase(it);
  if (f && f->error != 0) return f->error;
  return it == open_.end() ? dos::kBadHandle : 0;
}

ErrorNumber FakePlatform::Flush(Handle handle) {
  // Unknown handles leave here too, uncounted and with success, which is why the lookup by at()
  // below cannot throw.
  if (!IsRegularFile(handle)) return 0;
  const Fault* f = Counted("flush " + open_.at(handle).name);
  return f ? f->error : 0;
}

bool FakePlatform::IsDevice(Handle handle) {
  if (handle == kStandardOutput) return standard_output_is_device;
  if (handle == kStandardError) return standard_error_is_device;
  const auto it = open_.find(handle);
  return it != open_.end() && files[it->second.name].device;
}

bool FakePlatform::IsRegularFile(Handle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return false;
  const File& file = files[it->second.name];
  return !file.device && !file.pipe;
}

Identity FakePlatform::Identify(std::string_view name, FileIdentity* identity) {
  // Names are plain keys here: an existing file is told by its name, a file
  // to be created by its name in the one folder, as a host would.
  *identity = FileIdentity{};
  const std::string real = Resolve(name);
  if (unresolved.count(name) != 0 || real.empty()) return Identity::kUnresolved;
  if (failing.count(name) != 0) {
    std::memcpy(identity->leaf, name.data(), std::min(name.size(), sizeof identity->leaf - 1));
    return Identity::kCreateFails;  // in no existing folder: told by its text alone
  }
  // Both branches use the resolved name, so a link and its target get one identity whether or not
  // the target exists yet.
  if (Has(real)) {
    IdentifyExisting(real, identity);
  } else {
    std::memcpy(identity->leaf, real.data(), std::min(real.size(), sizeof identity->leaf - 1));
  }
  return Identity::kKnown;
}

// The name must be in the map, or at() throws once inodes_identify is false. In that mode the
// inode is marked weak, and the link count and stamp are added as further evidence.
void FakePlatform::IdentifyExisting(const std::string& real, FileIdentity* identity) const {
  identity->device = 1;
  identity->inode = std::hash<std::string>{}(real);
  if (inodes_identify) return;
  identity->weak_inode = true;
  identity->links = files.at(real).links;
  identity->version = StampOfFile(real);
}

FileStamp FakePlatform::StampOfFile(const std::string& real) const {
  const File& file = files.at(real);
  FileStamp stamp;
  stamp.device = 1;
  stamp.inode = std::hash<std::string>{}(real) + file.serial;
  stamp.size = file.data.size();
  stamp.modified_seconds = file.modified;
  // Adding both counters makes a rewrite in place move both times, while a chmod moves this one
  // only: modified 2 and changed 1 give the times 2 and 3. Write and the cut in LockAndCut move
  // neither counter, so they show only in the size.
  stamp.changed_seconds = file.modified + file.changed;
  return stamp;
}

bool FakePlatform::IdentifyStandardOutput(FileIdentity* identity) {
  if (standard_output_file.empty() || standard_output_is_device) return false;
  return Identify(standard_output_file, identity) == Identity::kKnown;
}

bool FakePlatform::IdentifyStandardError(FileIdentity* identity) {
  if (standard_error_file.empty()) return false;
  return Identify(standard_error_file, identity) == Identity::kKnown;
}

void FakePlatform::Protect(const FileIdentity& identity) {
  if (!identity.Exists()) return;
  // An identity holds a hash and not a name, so the name is found again by identifying each file
  // present now; files added later are not covered.
  for (const auto& [name, file] : files) {
    FileIdentity existing;
    IdentifyExisting(name, &existing);
    if (existing.device == identity.device && existing.inode == identity.inode) protected_files.insert(name);
  }
}

bool FakePlatform::Stamp(Handle handle, FileStamp* stamp) {
  *stamp = FileStamp{};
  const auto it = open_.find(handle);
  // The files map is public, so a test can remove an entry while its handle is open; StampOfFile
  // would throw on it.
  if (it == open_.end() || !Has(it->second.name)) return false;
  *stamp = StampOfFile(it->second.name);
  return true;
}

bool FakePlatform::StampOf(std::string_view name, FileStamp* stamp) {
  *stamp = FileStamp{};
  const std::string real = Resolve(name);
  if (real.empty() || !Has(real) || files.at(real).device || files.at(real).pipe) return false;
  *stamp = StampOfFile(real);
  return true;
}

std::size_t FakePlatform::FolderPartLength(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  // The slash belongs to the folder part: "SUB/A.TXT" has it at index 3 and gives 4.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

Date FakePlatform::Today() { return date; }

bool FakePlatform::ListFolder(std::string_view name, FolderListing& listing) {
  // A name's folder is what stands before its last '/'; the current folder otherwise.
  const auto folder_of = [](std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  };
  const std::string_view wanted = folder_of(name);
  // The caller passes the same listing again for each next name, and its listed count is the
  // position reached. The folder is filled in on the first call, even when there is nothing to
  // list.
  if (listing.listed == 0) {
    const std::string path = wanted.empty()     ? folder
                             : wanted[0] == '/' ? std::string(wanted)
                                                : folder + "/" + std::string(wanted);
    std::memcpy(listing.folder, path.c_str(), std::min(path.size() + 1, sizeof listing.folder));
  }
  // The names are gathered anew on each call, files first and then directories, both in sorted
  // order; adding or removing entries between calls would shift the position.
  std::vector<std::string> names;
  for (const auto& [file, data] : files) {
    // Only direct children match: for the wanted folder "SUB", "SUB/A.TXT" is cut at 4 to "A.TXT",
    // and "SUB/X/B.TXT" is left out.
    if (folder_of(file) == wanted) names.push_back(file.substr(wanted.empty() ? 0 : wanted.size() + 1));
  }
  for (const std::string& directory : directories) {
    if (folder_of(directory) == wanted) names.push_back(directory.substr(wanted.empty() ? 0 : wanted.size() + 1));
  }
  if (listing.listed >= names.size()) return false;
  const std::string& next = names[listing.listed++];
  std::memcpy(listing.name, next.c_str(), std::min(next.size() + 1, sizeof listing.name));
  return true;
}

void FakePlatform::WriteIfReady(Handle handle, const char* bytes, std::size_t size) {
  // The bytes go out whole or not at all, and the caller is not told which.
  if (size >= kAtomicWrite || error_not_ready) return;
  std::size_t taken = 0;
  Write(handle, bytes, size, &taken);
}

void FakePlatform::Exit(int code) {
  // Exit returns to its caller here, so code may run on: a second Exit counts as a late call and
  // the first code stands.
  if (exit_code) ++calls_after_exit;
  if (!exit_code) exit_code = code;
}

}  // namespace tridicka
