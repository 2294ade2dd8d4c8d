// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/install/map_install.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "core/catalogue/listed_files.h"
#include "core/catalogue/refresh.h"
#include "core/operations/journal.h"
#include "core/operations/library.h"
#include "core/text.h"

namespace vexim {

namespace {

// Every entry's data passes through one buffer of this size, whatever the archive holds.
constexpr std::size_t kBufferSize = 64 * 1024;
// The longest file name the file systems a game folder lives on can hold.
constexpr std::size_t kLongestName = 255;
// The temporary folder's name (kStagingPrefix) has no dot, so that no map's key can ever match
// it.
constexpr int kStagingAttempts = 16;

// A key in use in one of the folders, and the entry there that holds it.
struct Taken {
  MapSide side = GameSide;
  std::string name;
  bool inBoth = false;  // the other folder has a map of the key too
};
using TakenKeys = std::unordered_map<MapKey, Taken>;

// An entry is judged by its own name alone: whatever folders, drive letters or ".." stand
// before it, in either kind of separator, it can only ever land directly in the target.
std::string_view OwnName(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<LeftOutReason> UnusableName(std::string_view name) {
  // A colon would name a drive ("C:x.rcm") or a stream of another file where the game runs.
  if (name.empty() || name == "." || name == ".." || name.find(':') != std::string_view::npos) {
    return LeftOutReason::kUnsafeName;
  }
  if (name.size() > kLongestName) {
    return LeftOutReason::kNameTooLong;
  }
  if (platform::NamesSomethingElse(name)) {
    return LeftOutReason::kUnsafeName;
  }
  return std::nullopt;
}

std::string FormatBytes(std::uint64_t bytes) {
  constexpr std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  value /= 1024;
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (value == static_cast<double>(static_cast<std::uint64_t>(value))) {
    std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  }
  return text;
}

InstallError Error(InstallErrorKind kind, std::string subject, std::string detail = {}) {
  InstallError error;
  error.kind = kind;
  error.subject = std::move(subject);
  error.detail = std::move(detail);
  return error;
}

// What the user knows the source as.
std::string SubjectOf(const EntrySource& source) {
  return source.Name().empty() ? std::string("The files given") : source.Name();
}

InstallError FromSource(const EntrySource& source, const SourceFailure& failure) {
  if (failure.kind == SourceFailureKind::kCannotOpen && source.Name().empty()) {
    return Error(InstallErrorKind::kCannotRead, failure.detail);  // the given file itself
  }
  switch (failure.kind) {
    case SourceFailureKind::kCannotOpen:
      return Error(InstallErrorKind::kCannotRead, source.Name(), failure.detail);
    case SourceFailureKind::kUnknownFormat:
      return Error(InstallErrorKind::kUnknownFormat, source.Name(), failure.detail);
    case SourceFailureKind::kEncrypted:
      return Error(InstallErrorKind::kEncrypted, source.Name(), failure.detail);
    case SourceFailureKind::kDamaged:
      break;
  }
  return Error(InstallErrorKind::kDamaged, SubjectOf(source), failure.detail);
}

InstallError SourceFailed(const EntrySource& source) {
  return FromSource(source, source.Failure().value_or(SourceFailure{SourceFailureKind::kDamaged,
                                                                    "it ended unexpectedly"}));
}

// Counts what a source unpacks to, on the bytes actually unpacked.
class UnpackBudget {
 public:
  UnpackBudget(const InstallLimits& limits, std::uint64_t maxBytes)
      : limits_(limits), maxBytes_(maxBytes) {}

  // Whether a declared size alone already goes past the bound.
  bool Exceeds(std::uint64_t declared) const { return declared > maxBytes_ - unpacked_; }

  // Adds bytes of an entry's data just unpacked, with the packed bytes read so far; the bound
  // crossed, if any.
  std::optional<InstallErrorKind> Add(std::uint64_t bytes, std::uint64_t packed) {
    unpacked_ += bytes;
    if (unpacked_ > maxBytes_) {
      return InstallErrorKind::kTooLarge;
    }
    return CheckRatio(packed);
  }

  // Adds bytes of an archive inside the download just read through. They are never written, so
  // they do not count towards the size; but unpacking them is work all the same, and an archive
  // whose insides unpack to a thousand times its size is a bomb whatever it holds.
  std::optional<InstallErrorKind> AddReadThrough(std::uint64_t bytes, std::uint64_t packed) {
    readThrough_ += bytes;
    return CheckRatio(packed);
  }

  std::uint64_t maxBytes() const { return maxBytes_; }
  const InstallLimits& limits() const { return limits_; }

 private:
  std::optional<InstallErrorKind> CheckRatio(std::uint64_t packed) const {
    const std::uint64_t unpacked = unpacked_ + readThrough_;
    if (limits_.maxRatio > 0 && unpacked > limits_.ratioCheckedFrom &&
        packed < std::numeric_limits<std::uint64_t>::max() / limits_.maxRatio &&
        unpacked > packed * limits_.maxRatio) {
      return InstallErrorKind::kBomb;
    }
    return std::nullopt;
  }

  const InstallLimits& limits_;
  std::uint64_t maxBytes_;
  std::uint64_t unpacked_ = 0;
  std::uint64_t readThrough_ = 0;
};

// The current entry's data as a file, every byte counted against the budget: as an entry's data,
// or as an archive inside the download read through. Its first bytes can be read ahead, to tell
// what it holds; Read hands them out first. A failing source or a bound crossed ends the data
// with an error, and Failure() says which.
class EntryReader final : public platform::InputFile {
 public:
  // `download` is the source as the user gave it, whose packed bytes the ratio is counted on.
  EntryReader(EntrySource& source, const EntrySource& download, UnpackBudget& budget)
      : source_(source), download_(download), budget_(budget) {}

  // Reads up to ArchiveReader::kHeadSize bytes ahead into `head`, which must outlive this reader.
  // False on a failure.
  bool ReadHead(std::vector<char>& head) {
    head.resize(ArchiveReader::kHeadSize);
    std::size_t got = 0;
    std::ptrdiff_t n = 0;
    while (got < head.size() && (n = source_.Read(head.data() + got, head.size() - got)) > 0) {
      got += static_cast<std::size_t>(n);
    }
    if (n < 0) {
      failed_ = true;
      return false;
    }
    head_ = &head;
    headSize_ = got;
    headIsWhole_ = n == 0;
    return true;
  }
  std::string_view head() const {
    return head_ != nullptr ? std::string_view(head_->data(), headSize_) : std::string_view();
  }
  bool headIsWhole() const { return headIsWhole_; }

  // From now on the data is an archive's, read through.
  void ReadThrough() { readThrough_ = true; }
  // From now on every byte handed out goes through `hash` too.
  void HashInto(platform::Sha256* hash) { hash_ = hash; }

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    if (failed_) {
      return -1;
    }
    std::ptrdiff_t got = 0;
    if (headHandedOut_ < headSize_) {
      const std::size_t n = std::min(size, headSize_ - headHandedOut_);
      std::memcpy(buffer, head_->data() + headHandedOut_, n);
      headHandedOut_ += n;
      got = static_cast<std::ptrdiff_t>(n);
    } else {
      got = source_.Read(buffer, size);
      if (got < 0) {
        failed_ = true;
        return -1;
      }
    }
    bytes_ += static_cast<std::uint64_t>(got);
    if (hash_ != nullptr && got > 0) {
      hash_->Update(buffer, static_cast<std::size_t>(got));
    }
    const auto bytes = static_cast<std::uint64_t>(got);
    const std::uint64_t packed = download_.PackedBytesRead();
    bound_ = readThrough_ ? budget_.AddReadThrough(bytes, packed) : budget_.Add(bytes, packed);
    if (bound_) {
      failed_ = true;
      return -1;
    }
    return got;
  }

  // Reads the rest of the entry and throws it away. False on a failure.
  bool Drain(std::vector<char>& buffer) {
    std::ptrdiff_t got = 0;
    while ((got = Read(buffer.data(), buffer.size())) > 0) {
    }
    return got == 0;
  }

  std::uint64_t bytes() const { return bytes_; }
  bool failed() const { return failed_; }

  InstallError Failure() const {
    if (!bound_) {
      return SourceFailed(source_);
    }
    if (*bound_ == InstallErrorKind::kBomb) {
      return Error(*bound_, SubjectOf(download_), std::to_string(budget_.limits().maxRatio));
    }
    return Error(*bound_, SubjectOf(download_), FormatBytes(budget_.maxBytes()));
  }

 private:
  EntrySource& source_;
  const EntrySource& download_;
  UnpackBudget& budget_;
  std::vector<char>* head_ = nullptr;
  std::size_t headSize_ = 0;
  std::size_t headHandedOut_ = 0;
  bool headIsWhole_ = false;
  bool readThrough_ = false;
  platform::Sha256* hash_ = nullptr;
  std::uint64_t bytes_ = 0;
  bool failed_ = false;
  std::optional<InstallErrorKind> bound_;
};

// An archive inside the download as the file its reader reads, once from start to end.
class ArchiveInside final : public platform::InputFile {
 public:
  explicit ArchiveInside(EntryReader& data) : data_(data) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override { return data_.Read(buffer, size); }

 private:
  EntryReader& data_;
};

// Reads a download's entries in order, and after the entry of an archive inside it that is
// opened, that archive's entries, their paths behind its path: a pack of zips reads as one
// download. Archives are opened one level deep only: an archive in an archive in an archive is
// a player's own packing gone too far, or a bomb's.
class Walk {
 public:
  Walk(EntrySource& download, UnpackBudget& budget, std::vector<char>& buffer)
      : download_(download), budget_(budget), buffer_(buffer) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() { inner_.reset(); }

  // Starts before the first entry. False when the download cannot be read; failure() says why.
  bool Start() {
    if (!download_.Reopen()) {
      failure_ = SourceFailed(download_);
      return false;
    }
    return true;
  }

  // The next entry: of the archive opened while it has one, else of the download. False at the
  // end, and on a failure, which failure() then holds.
  bool Next(SourceEntry& header) {
    if (inner_) {
      if (inner_->Next(header)) {
        header.path = prefix_ + header.path;
        return true;
      }
      if (inner_->Failure()) {
        failure_ = InnerFailure();
        return false;
      }
      if (auto error = Leave()) {
        failure_ = std::move(error);
        return false;
      }
    }
    if (download_.Next(header)) {
      return true;
    }
    if (download_.Failure()) {
      failure_ = SourceFailed(download_);
    }
    return false;
  }

  bool Inside() const { return inner_ != nullptr; }

  // The current entry's data, its first bytes read ahead into a buffer of its level's.
  EntryReader Reader() { return EntryReader(inner_ ? *inner_ : download_, download_, budget_); }
  std::vector<char>& HeadBuffer() { return heads_[inner_ ? 1 : 0]; }

  // Opens the archive that the download's current entry at `path` holds, its data's first bytes
  // read ahead by `data`: Next goes on with its entries.
  std::optional<InstallError> Enter(const EntryReader& data, const std::string& path) {
    container_ = std::make_unique<EntryReader>(data);
    container_->ReadThrough();
    inner_ = download_.Archives()->Open(std::make_unique<ArchiveInside>(*container_),
                                        SubjectOf(download_) + "/" + path);
    prefix_ = path + "/";
    if (!inner_->Reopen()) {
      InstallError error = InnerFailure();
      inner_.reset();
      container_.reset();
      return error;
    }
    return std::nullopt;
  }

  const std::optional<InstallError>& failure() const { return failure_; }

 private:
  // Reads the archive's entry to its end, so that whatever lies behind the archive counts as
  // much as the archive did, and goes back to the download.
  std::optional<InstallError> Leave() {
    inner_.reset();
    std::optional<InstallError> error;
    if (!container_->Drain(buffer_)) {
      error = container_->Failure();
    }
    container_.reset();
    return error;
  }

  // A bound crossed or the download failing under the archive opened, else the archive's own.
  InstallError InnerFailure() const {
    if (container_->failed()) {
      return container_->Failure();
    }
    return SourceFailed(*inner_);
  }

  EntrySource& download_;
  UnpackBudget& budget_;
  std::vector<char>& buffer_;
  std::array<std::vector<char>, 2> heads_;
  std::unique_ptr<EntryReader> container_;  // the opened archive's data, while it is read
  std::unique_ptr<EntrySource> inner_;      // read from container_, and gone before it
  std::string prefix_;
  std::optional<InstallError> failure_;
};

// Whether a download's own entry at `path` is the map set it carries: NAME.vexset at its top
// level, "./" before it aside. One in a folder of the download is a file like any other.
bool IsMapSetAtTopLevel(std::string_view path) {
  while (path.starts_with("./")) {
    path.remove_prefix(2);
  }
  if (path.find_first_of("/\\") != std::string_view::npos ||
      path.size() <= kMapSetExtension.size()) {
    return false;
  }
  std::string extension(path.substr(path.size() - kMapSetExtension.size()));
  return LowerCaseInPlace(extension) == kMapSetExtension;
}

// Reads the current entry, a map set, to its end, as every entry is read, and keeps its text in
// `text` where given: at most one byte more than a set may have, which the set's reader refuses.
std::optional<InstallError> ReadMapSetEntry(EntryReader& reader, std::vector<char>& buffer,
                                            std::string* text) {
  std::ptrdiff_t got = 0;
  while ((got = reader.Read(buffer.data(), buffer.size())) > 0) {
    if (text != nullptr && text->size() <= kMapSetMaxBytes) {
      text->append(buffer.data(),
                   std::min(static_cast<std::size_t>(got), kMapSetMaxBytes + 1 - text->size()));
    }
  }
  if (got < 0) {
    return reader.Failure();
  }
  return std::nullopt;
}

const std::string& FolderOf(const InstallFolders& folders, MapSide side) {
  return side == GameSide ? folders.game : folders.backup;
}

// The keys of every entry in both folders, the target's first: a map is installed only under a
// key that no entry of either folder has, so that no later move between them can meet a name
// already taken. The other folder may not have been made yet; then nothing is in it.
std::optional<InstallError> ListTakenKeys(platform::System& system, const InstallFolders& folders,
                                          TakenKeys& taken) {
  for (MapSide side : {folders.target, OtherSide(folders.target)}) {
    const std::string& path = FolderOf(folders, side);
    auto directory = system.OpenDirectory(path);
    if (!directory) {
      if (side != folders.target && !system.Status(path)) {
        continue;
      }
      return Error(InstallErrorKind::kFolderUnavailable, path);
    }
    std::string name;
    while (directory->Next(name)) {
      auto key = KeyOfEntry(name);
      if (!key) {
        continue;
      }
      auto [in, added] = taken.try_emplace(std::move(*key), Taken{side, name});
      // The user knows a map by its descriptor; among other files, the same one is named
      // however the folder happens to list them.
      Taken& holder = in->second;
      holder.inBoth = holder.inBoth || holder.side != side;
      if (!added && holder.side == side &&
          std::pair(!HasDescriptorExtension(name), name) <
              std::pair(!HasDescriptorExtension(holder.name), holder.name)) {
        holder.name = name;
      }
    }
    if (directory->ListingFailed()) {
      return Error(InstallErrorKind::kFolderUnavailable, path);
    }
  }
  return std::nullopt;
}

LeftOutReason TakenReason(MapSide side) {
  return side == GameSide ? LeftOutReason::kTakenInGameFolder : LeftOutReason::kTakenInBackupFolder;
}

LeftOut LeftOutEntry(LeftOutReason reason, const std::string& path) {
  LeftOut out;
  out.reason = reason;
  out.name = path;
  return out;
}

// A map whose name is taken in one folder only, to be told apart from the map there by content.
struct TakenMap {
  std::size_t leftOut = 0;  // its row in InstallPlan::leftOut
  MapSide side = GameSide;
  PlannedMap map;
  std::vector<std::size_t> entries;
};

// Groups the files read into maps as the catalogue groups files on disk, and sorts out what
// cannot go in.
void GroupIntoMaps(InstallPlan& plan, const std::vector<std::optional<std::string>>& levelNames,
                   const TakenKeys& taken, std::vector<TakenMap>& takenMaps) {
  struct Group {
    MapKey key;
    std::vector<std::size_t> entries;
  };
  std::vector<Group> groups;
  std::unordered_map<MapKey, std::size_t> groupOfKey;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const PlannedEntry& entry = plan.entries[i];
    if (entry.mapSet) {
      continue;  // no map's file, whatever its name
    }
    switch (entry.kind) {
      case EntryKind::kFolder:
        continue;  // folders are flattened
      case EntryKind::kSymbolicLink:
      case EntryKind::kHardLink:
        plan.leftOut.push_back(LeftOutEntry(LeftOutReason::kLink, entry.path));
        continue;
      case EntryKind::kSpecial:
        plan.leftOut.push_back(LeftOutEntry(LeftOutReason::kSpecial, entry.path));
        continue;
      case EntryKind::kFile:
        break;
    }
    if (entry.content != EntryContent::kPlain) {
      if (entry.container) {
        plan.leftOut.push_back(LeftOutEntry(LeftOutReason::kArchiveTooDeep, entry.path));
      } else if (entry.content == EntryContent::kArchiveReadOutOfOrder) {
        plan.leftOut.push_back(LeftOutEntry(LeftOutReason::kArchiveReadOutOfOrder, entry.path));
      }
      continue;  // else opened: its entries follow it
    }
    if (auto unusable = UnusableName(entry.name)) {
      plan.leftOut.push_back(LeftOutEntry(*unusable, entry.path));
      continue;
    }
    std::optional<MapKey> key = KeyOfEntry(entry.name);
    if (!key) {
      plan.leftOut.push_back(LeftOutEntry(LeftOutReason::kNoMap, entry.path));
      continue;
    }
    auto [found, added] = groupOfKey.try_emplace(*key, groups.size());
    if (added) {
      groups.push_back({std::move(*key), {}});
    }
    groups[found->second].entries.push_back(i);
  }

  std::unordered_set<std::string> names;
  for (Group& group : groups) {
    auto descriptor = std::find_if(group.entries.begin(), group.entries.end(), [&](std::size_t i) {
      return HasDescriptorExtension(plan.entries[i].name);
    });
    if (descriptor == group.entries.end()) {
      for (std::size_t i : group.entries) {
        plan.leftOut.push_back(LeftOutEntry(LeftOutReason::kNoMap, plan.entries[i].path));
      }
      continue;
    }
    LeftOut map = LeftOutEntry(LeftOutReason::kNoMap, plan.entries[*descriptor].name);
    map.key = group.key;
    map.levelName = levelNames[*descriptor].value_or(std::string());

    // Names that differ only in case are one name where the game runs.
    names.clear();
    const std::string* twice = nullptr;
    for (std::size_t i : group.entries) {
      std::string name = plan.entries[i].name;
      if (!names.insert(UpperCaseInPlace(name)).second) {
        twice = &plan.entries[i].name;
        break;
      }
    }
    if (twice != nullptr) {
      map.reason = LeftOutReason::kSameName;
      map.name = *twice;
      plan.leftOut.push_back(std::move(map));
      continue;
    }
    PlannedMap planned;
    planned.key = group.key;
    planned.levelName = map.levelName;
    planned.descriptor = plan.entries[*descriptor].name;
    for (std::size_t i : group.entries) {
      const PlannedEntry& entry = plan.entries[i];
      planned.files.push_back(entry.name);
      planned.bytes += entry.size;
    }
    if (auto in = taken.find(group.key); in != taken.end()) {
      map.reason = TakenReason(in->second.side);
      map.takenBy = in->second.name;
      // The game's own levels are never parked: a map of their name stays out.
      if (!in->second.inBoth && !HasStockMarker(group.key)) {
        takenMaps.push_back(
            {plan.leftOut.size(), in->second.side, std::move(planned), group.entries});
      }
      plan.leftOut.push_back(std::move(map));
      continue;
    }
    for (std::size_t i : group.entries) {
      plan.entries[i].map = plan.maps.size();
    }
    plan.bytesToWrite += planned.bytes;
    plan.maps.push_back(std::move(planned));
  }
}

// The SHA-256 of a file of a folder, through the cache where given.
std::optional<Sha256Digest> DigestOf(platform::System& system, platform::Directory& folder,
                                     const std::string& name, const platform::FileStamp& stamp,
                                     HashCache* hashes, std::vector<char>& buffer) {
  if (hashes != nullptr) {
    if (auto known = hashes->Find(system, stamp)) {
      return known;
    }
  }
  const std::int64_t readFrom = system.FileTimeNow();
  std::uint64_t done = 0;
  bool stopped = false;
  auto digest = HashFile(folder, name, stamp, buffer, done, stamp.size, {}, stopped);
  if (digest && hashes != nullptr) {
    hashes->Add(stamp, *digest, readFrom);
  }
  return digest;
}

// Whether the player's map of the key in `folder`, whose files are `names`, holds what the
// incoming map holds, file for file: the same names (a to z in either case), the same sizes,
// and, only where those agree, the same SHA-256. A file that cannot be read leaves the two
// unlike.
bool SameContent(platform::System& system, platform::Directory& folder,
                 const std::vector<std::string>& names, const InstallPlan& plan,
                 const TakenMap& incoming, HashCache* hashes, std::vector<char>& buffer) {
  if (names.size() != incoming.entries.size()) {
    return false;
  }
  std::unordered_map<std::string, const PlannedEntry*> byName;
  for (std::size_t i : incoming.entries) {
    std::string folded = plan.entries[i].name;
    byName.emplace(UpperCaseInPlace(folded), &plan.entries[i]);
  }
  std::vector<std::pair<platform::FileStamp, const PlannedEntry*>> pairs;
  for (const std::string& name : names) {
    std::string folded = name;
    const auto found = byName.find(UpperCaseInPlace(folded));
    if (found == byName.end() || found->second == nullptr) {
      return false;
    }
    const auto stamp = folder.Stamp(name);
    if (!stamp || stamp->size != found->second->size) {
      return false;
    }
    pairs.emplace_back(*stamp, found->second);
    found->second = nullptr;
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [stamp, entry] = pairs[i];
    const auto digest = DigestOf(system, folder, names[i], stamp, hashes, buffer);
    if (!digest || !entry->sha256 || *digest != *entry->sha256) {
      return false;
    }
  }
  return true;
}

// Tells each map whose name is taken in one folder apart from the player's map there: one of
// the same content stays left out as a name taken; one of other content is another version,
// which the plan offers to take while the player's is parked.
void TellVersions(platform::System& system, const InstallFolders& folders, InstallPlan& plan,
                  std::vector<TakenMap>& takenMaps, HashCache* hashes) {
  std::vector<char> buffer(kHashReadPiece);
  for (const MapSide side : {GameSide, BackupSide}) {
    std::unordered_set<MapKey> keys;
    for (const TakenMap& taken : takenMaps) {
      if (taken.side == side) {
        keys.insert(taken.map.key);
      }
    }
    if (keys.empty()) {
      continue;
    }
    auto folder = system.OpenDirectory(FolderOf(folders, side));
    std::optional<ListedMapFiles> listed;
    if (folder) {
      listed = ListMapFiles(*folder, keys);
    }
    if (!listed) {
      continue;  // not told apart: left out as a name taken, as before
    }
    for (TakenMap& taken : takenMaps) {
      if (taken.side != side) {
        continue;
      }
      std::vector<std::string> names;
      std::string descriptor;
      for (const ListedFile& file : (*listed)[taken.map.key]) {
        names.push_back(file.name);
        if (HasDescriptorExtension(file.name)) {
          descriptor = file.name;
        }
      }
      // Files of the name without a descriptor are no map of the player's: only a name taken.
      if (descriptor.empty() || SameContent(system, *folder, names, plan, taken, hashes, buffer)) {
        continue;
      }
      LeftOut& out = plan.leftOut[taken.leftOut];
      out.reason = LeftOutReason::kOtherVersion;
      out.takenIn = side;
      out.version = plan.versions.size();
      if (!descriptor.empty()) {
        if (auto file = folder->OpenFile(descriptor)) {
          out.takenLevelName = ReadLevelName(*file).value_or(std::string());
        }
      }
      for (std::size_t i : taken.entries) {
        plan.entries[i].version = plan.versions.size();
      }
      plan.versions.push_back({std::move(taken.map), side, std::move(names)});
    }
  }
}

std::optional<InstallError> CheckRoom(platform::System& system, const std::string& folder,
                                      std::uint64_t bytes, std::uint64_t& room) {
  const std::optional<std::uint64_t> free = system.FreeSpace(folder);
  if (free && bytes > *free) {
    return Error(
        InstallErrorKind::kNoSpace, folder,
        "the maps need " + FormatBytes(bytes) + ", and " + FormatBytes(*free) + " are free");
  }
  if (free) {
    room = std::min(room, *free);
  }
  return std::nullopt;
}

// A folder of this install's own inside the target, on the same file system, so that each file
// written into it can go into place by a rename. Removed with whatever it still holds of ours,
// and only that.
class StagingFolder {
 public:
  // Nothing when the parent refuses it; then `reason` holds the system's words, if it gave any.
  // The install's journal, naming the folder, is written before the folder is made, and the
  // marker that tells it for the program's own is its first entry.
  static std::unique_ptr<StagingFolder> Make(platform::System& system, const std::string& parent,
                                             JournalRecord record, JournalFinisher& finisher,
                                             std::unique_ptr<Journal>& journal,
                                             std::string& reason) {
    std::random_device random;
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
      char suffix[20];
      std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
      std::string path = platform::JoinPath(parent, std::string(kStagingPrefix) + suffix);
      if (system.Status(path)) {
        continue;
      }
      journal.reset();
      record.from = path;
      journal = Journal::Begin(system, record, finisher);
      if (system.MakeDirectory(path)) {
        auto directory = system.OpenDirectory(path);
        std::unique_ptr<platform::OutputFile> marker;
        if (directory) {
          marker = directory->CreateFile(std::string(kStagingMarker));
        }
        if (!marker || !marker->Close()) {
          reason = directory ? directory->LastError() : system.LastError();
          marker.reset();
          if (directory) {
            directory->DeleteEntry(std::string(kStagingMarker));
          }
          directory.reset();  // Windows removes no folder that is held open
          system.RemoveEmptyDirectory(path);
          return nullptr;
        }
        auto staging = std::unique_ptr<StagingFolder>(
            new StagingFolder(system, parent, std::move(path), std::move(directory)));
        staging->held_.insert(std::string(kStagingMarker));
        staging->NoteWritten(journal.get(), std::string(kStagingMarker));
        return staging;
      }
      reason = system.LastError();
      if (!system.Status(path)) {
        return nullptr;  // not a name taken: the folder refuses new entries
      }
    }
    return nullptr;
  }

  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() { Remove(); }

  const std::string& path() const { return path_; }

  std::unique_ptr<platform::OutputFile> Create(const std::string& name, Journal* journal) {
    if (journal != nullptr) {
      journal->NoteMaking(name);
    }
    auto file = directory_->CreateFile(name);
    if (file) {
      held_.insert(name);
      if (journal != nullptr) {
        if (const auto stamp = directory_->Stamp(name)) {
          journal->NoteMade(name, *stamp);
        }
      }
    }
    return file;
  }

  // Tells the journal the identity of a file written here: what the recovery knows it by.
  void NoteWritten(Journal* journal, const std::string& name) {
    if (journal != nullptr) {
      if (const auto stamp = directory_->Stamp(name)) {
        journal->NoteWritten(name, *stamp);
      }
    }
  }

  // The system's words for the last Create or Place it refused.
  std::string LastError() const { return directory_ ? directory_->LastError() : std::string(); }

  // A write or a placing of `name` that failed, for the user: the file, the folder it was to go
  // into, and the system's words.
  InstallError Refusal(InstallErrorKind kind, const std::string& name, std::string reason) const {
    InstallError error = Error(kind, name, std::move(reason));
    error.folder = parent_;
    return error;
  }

  // Moves a written file into the target; never replaces anything there.
  bool Place(const std::string& name, platform::Directory& target) {
    if (!directory_->MoveEntryTo(name, target)) {
      return false;
    }
    held_.erase(name);
    return true;
  }

  bool TakeBack(const std::string& name, platform::Directory& target) {
    if (!target.MoveEntryTo(name, *directory_)) {
      return false;
    }
    held_.insert(name);
    return true;
  }

  // Deletes the files of ours it still holds, then the folder. False when it had to stay.
  bool Remove() {
    if (directory_) {
      for (const std::string& name : held_) {
        directory_->DeleteEntry(name);
      }
      held_.clear();
      directory_.reset();
      removed_ = system_.RemoveEmptyDirectory(path_);
    }
    return removed_;
  }

 private:
  StagingFolder(platform::System& system, std::string parent, std::string path,
                std::unique_ptr<platform::Directory> directory)
      : system_(system),
        parent_(std::move(parent)),
        path_(std::move(path)),
        directory_(std::move(directory)) {}

  platform::System& system_;
  std::string parent_;
  std::string path_;
  std::unique_ptr<platform::Directory> directory_;
  std::unordered_set<std::string> held_;
  bool removed_ = false;
};

// Ends an install that failed: what it had put in place goes back into the staging folder, and
// the staging folder goes.
InstallError Abandon(InstallError error, StagingFolder& staging, platform::Directory& target,
                     const std::vector<std::string>& placed) {
  for (auto name = placed.rbegin(); name != placed.rend(); ++name) {
    if (!staging.TakeBack(*name, target)) {
      error.notTakenBack.push_back(*name);
    }
  }
  if (!staging.Remove()) {
    error.leftoverFolder = staging.path();
  }
  return error;
}

// Writes the current entry, read by `reader`, into the staging folder under its planned name. The
// file is closed by the time this returns, whatever happened.
std::optional<InstallError> WriteEntry(EntryReader& reader, const EntrySource& download,
                                       const PlannedEntry& planned, StagingFolder& staging,
                                       Journal* journal, std::vector<char>& buffer,
                                       InstallProgress& shown, const InstallProgressFn& progress) {
  auto file = staging.Create(planned.name, journal);
  if (!file) {
    return staging.Refusal(InstallErrorKind::kCannotWrite, planned.name, staging.LastError());
  }
  for (;;) {
    const std::ptrdiff_t got = reader.Read(buffer.data(), buffer.size());
    if (got < 0) {
      return reader.Failure();
    }
    if (got == 0) {
      break;
    }
    if (!file->Write(buffer.data(), static_cast<std::size_t>(got))) {
      return staging.Refusal(InstallErrorKind::kCannotWrite, planned.name, file->LastError());
    }
    shown.bytesDone += static_cast<std::uint64_t>(got);
    if (progress && !progress(shown)) {
      return Error(InstallErrorKind::kCancelled, SubjectOf(download));
    }
  }
  if (!file->Close()) {
    return staging.Refusal(InstallErrorKind::kCannotWrite, planned.name, file->LastError());
  }
  if (reader.bytes() != planned.size) {
    return Error(InstallErrorKind::kChanged, SubjectOf(download));
  }
  return std::nullopt;
}

// The index of the last entry of the archive opened at `index`, or `index` itself.
std::size_t LastEntryInside(const InstallPlan& plan, std::size_t index) {
  std::size_t last = index;
  while (last + 1 < plan.entries.size() && plan.entries[last + 1].container == index) {
    ++last;
  }
  return last;
}

}  // namespace

void TakeOtherVersions(InstallPlan& plan, const std::vector<std::size_t>* only) {
  for (std::size_t version = 0; version < plan.versions.size(); ++version) {
    if (only != nullptr && std::find(only->begin(), only->end(), version) == only->end()) {
      continue;
    }
    const bool left = std::any_of(plan.leftOut.begin(), plan.leftOut.end(),
                                  [&](const LeftOut& out) { return out.version == version; });
    if (!left) {
      continue;  // taken already
    }
    for (PlannedEntry& entry : plan.entries) {
      if (entry.version == version) {
        entry.map = plan.maps.size();
      }
    }
    plan.bytesToWrite += plan.versions[version].map.bytes;
    plan.maps.push_back(plan.versions[version].map);
    plan.maps.back().besideParkedVersion = true;
    std::erase_if(plan.leftOut, [&](const LeftOut& out) { return out.version == version; });
  }
}

InstallFolders InstallFoldersOf(Library& library, MapSide target) {
  return {library.ListedDirectory(GameSide), library.ListedDirectory(BackupSide), target};
}

InstallResult<InstallReport> InstallMaps(Library& library, EntrySource& source,
                                         const InstallPlan& plan, const InstallProgressFn& progress,
                                         const InstallLimits& limits) {
  OwnFolderWork ownWork(library);
  return InstallMaps(library.system, source, plan, progress, limits);
}

std::string LeftOutText(const LeftOut& leftOut) {
  const std::string holder =
      leftOut.takenBy.empty() ? std::string("a map of this name") : leftOut.takenBy;
  switch (leftOut.reason) {
    case LeftOutReason::kNoMap:
      return "belongs to no map";
    case LeftOutReason::kTakenInGameFolder:
      return holder + " is already in the game folder";
    case LeftOutReason::kTakenInBackupFolder:
      return holder + " is already in the backup folder";
    case LeftOutReason::kOtherVersion:
      return "your " + (leftOut.takenLevelName.empty() ? holder : leftOut.takenLevelName) + " in " +
             (leftOut.takenIn == GameSide ? "the game folder" : "the backup folder") +
             " is another version";
    case LeftOutReason::kSameName:
      return "two of the map's files would have this name";
    case LeftOutReason::kUnsafeName:
      return "its name is not a usable file name";
    case LeftOutReason::kNameTooLong:
      return "its name is too long for a file name";
    case LeftOutReason::kLink:
      return "a link; links are never unpacked";
    case LeftOutReason::kSpecial:
      return "a device, pipe or socket; these are never unpacked";
    case LeftOutReason::kArchiveTooDeep:
      return "an archive inside an archive; unpack the outer one and add this one on its own";
    case LeftOutReason::kArchiveReadOutOfOrder:
      return "a 7z inside another archive cannot be opened here; unpack the download and add "
             "this one on its own";
  }
  return "left out";
}

std::string DescribeInstallError(const InstallError& error) {
  const std::string& subject = error.subject;
  const std::string detail = error.detail.empty() ? std::string() : " (" + error.detail + ")";
  std::string text;
  switch (error.kind) {
    case InstallErrorKind::kCannotRead:
      text = "Cannot read " + subject + detail + ".";
      break;
    case InstallErrorKind::kUnknownFormat:
      text = subject + " is not an archive that can be unpacked here.";
      break;
    case InstallErrorKind::kEncrypted:
      text = subject +
             " is protected by a password. Unpack it with the program it came with, then add "
             "the map's files.";
      break;
    case InstallErrorKind::kDamaged:
      text = subject + " is damaged or incomplete" + detail + ". Download it again.";
      break;
    case InstallErrorKind::kTooManyEntries:
      text = subject + " holds more than " + error.detail + " entries.";
      break;
    case InstallErrorKind::kTooLarge:
      text = subject + " unpacks to more than " + error.detail + ".";
      break;
    case InstallErrorKind::kBomb:
      text = subject + " unpacks to more than " + error.detail +
             " times its size, and is refused as a likely archive bomb.";
      break;
    case InstallErrorKind::kNoSpace:
      text = "Not enough free space in " + subject + detail + ".";
      break;
    case InstallErrorKind::kFolderUnavailable:
      text = "Cannot open the folder " + subject + ".";
      break;
    case InstallErrorKind::kChanged:
      text = subject + " changed while it was being installed.";
      break;
    case InstallErrorKind::kCannotWrite:
      if (subject.empty()) {
        text = "Cannot write into the folder " + error.folder + detail + ".";
      } else {
        text = "Cannot write " + subject +
               (error.folder.empty() ? std::string() : " into " + error.folder) + detail + ".";
      }
      break;
    case InstallErrorKind::kCannotPlace:
      if (error.detail.empty()) {
        text = "Cannot put " + subject +
               " into the folder: an entry of that name appeared there meanwhile, or the folder "
               "refused it.";
      } else {
        text = "Cannot put " + subject + " into " +
               (error.folder.empty() ? std::string("the folder") : error.folder) + detail + ".";
      }
      break;
    case InstallErrorKind::kCancelled:
      text = "Cancelled.";
      break;
  }
  if (!error.notTakenBack.empty()) {
    text += " These files were put in and could not be taken back:";
    for (const std::string& name : error.notTakenBack) {
      text += " " + name;
    }
    text += ".";
  } else if (error.kind != InstallErrorKind::kFolderUnavailable) {
    text += " Nothing was installed.";
  }
  if (!error.leftoverFolder.empty()) {
    text += " The temporary folder " + error.leftoverFolder + " could not be removed.";
  }
  return text;
}

std::string TotalsText(const InstallPlan& plan) {
  std::size_t files = 0;
  for (const PlannedMap& map : plan.maps) {
    files += map.files.size();
  }
  const std::size_t maps = plan.maps.size();
  return std::to_string(maps) + (maps == 1 ? " map, " : " maps, ") + std::to_string(files) +
         (files == 1 ? " file" : " files");
}

std::optional<std::string> OverLimitText(Library& library, const InstallPlan& plan) {
  if (plan.folders.target != GameSide) {
    return std::nullopt;
  }
  // The list's rows, stock levels among them when they are listed, against the limit that
  // counts them or leaves them out accordingly: the warning the main window will show.
  const bool stockListed = library.settings.stockLevelsListed;
  const long long limit = MapLimit(stockListed);
  const long long rows =
      static_cast<long long>(library.Side(GameSide).keys.size() + plan.maps.size());
  const long long excess = rows - limit;
  if (excess <= 0) {
    return std::nullopt;
  }
  std::string text = "The game folder will hold " + std::to_string(rows) + " maps, " +
                     std::to_string(excess) + " over the game's limit of " + std::to_string(limit);
  if (!stockListed) {
    text += " beside its " + std::to_string(StockLevels.size()) + " stock levels";
  }
  return text + ".";
}

InstallResult<InstallPlan> PlanInstall(platform::System& system, EntrySource& source,
                                       const InstallFolders& folders,
                                       const InstallProgressFn& progress,
                                       const InstallLimits& limits, HashCache* hashes) {
  InstallPlan plan;
  plan.source = source.Name();
  plan.folders = folders;
  TakenKeys taken;
  if (auto error = ListTakenKeys(system, folders, taken)) {
    return *error;
  }
  UnpackBudget budget(limits, limits.maxUnpackedBytes);
  std::vector<char> buffer(kBufferSize);
  Walk walk(source, budget, buffer);
  if (!walk.Start()) {
    return *walk.failure();
  }
  const ArchiveReader* archives = source.Archives();
  std::optional<std::size_t> container;  // the entry of the archive being read through
  std::vector<std::optional<std::string>> levelNames;
  // The map sets among the download's own entries, and the text of the first.
  std::vector<std::string> mapSetPaths;
  std::string mapSetText;
  SourceEntry header;
  while (walk.Next(header)) {
    if (!walk.Inside()) {
      container.reset();
    }
    if (plan.entries.size() >= limits.maxEntries) {
      return Error(InstallErrorKind::kTooManyEntries, SubjectOf(source),
                   std::to_string(limits.maxEntries));
    }
    if (header.encrypted) {
      return Error(InstallErrorKind::kEncrypted, SubjectOf(source), header.path);
    }
    PlannedEntry entry;
    entry.path = std::move(header.path);
    entry.kind = header.kind;
    entry.container = container;
    std::optional<std::string> levelName;
    if (entry.kind == EntryKind::kFile) {
      // Every file is read to its end, also those that will be left out: a damaged or
      // oversized part is found before anything is offered for install.
      entry.name = OwnName(entry.path);
      EntryReader reader = walk.Reader();
      if (!walk.Inside() && !source.Name().empty() && IsMapSetAtTopLevel(entry.path)) {
        if (auto error =
                ReadMapSetEntry(reader, buffer, mapSetPaths.empty() ? &mapSetText : nullptr)) {
          return *error;
        }
        entry.size = reader.bytes();
        entry.mapSet = true;
        mapSetPaths.push_back(entry.path);
      } else {
        if (archives != nullptr) {
          if (!reader.ReadHead(walk.HeadBuffer())) {
            return reader.Failure();
          }
          entry.content = archives->Tell(reader.head(), reader.headIsWhole());
        }
        const bool opened = entry.content == EntryContent::kArchive && !walk.Inside();
        // An archive opened is read through and never written: its own size is no reason.
        if (!opened && header.declaredSize && budget.Exceeds(*header.declaredSize)) {
          return Error(InstallErrorKind::kTooLarge, SubjectOf(source),
                       FormatBytes(budget.maxBytes()));
        }
        if (opened) {
          container = plan.entries.size();
          if (auto error = walk.Enter(reader, entry.path)) {
            return *error;
          }
        } else {
          // A map's file is hashed as it is read: a map whose name is taken is told from the
          // player's by its content, without reading the download again.
          platform::Sha256 hash;
          const bool hashed = entry.content == EntryContent::kPlain;
          if (hashed) {
            reader.HashInto(&hash);
          }
          if (HasDescriptorExtension(entry.name)) {
            levelName = ReadLevelName(reader);
          }
          if (!reader.Drain(buffer)) {
            return reader.Failure();
          }
          entry.size = reader.bytes();
          if (hashed) {
            entry.sha256 = hash.Finish();
          }
        }
      }
    }
    plan.entries.push_back(std::move(entry));
    levelNames.push_back(std::move(levelName));
    InstallProgress read;
    read.bytesDone = source.PackedBytesRead();
    read.bytesTotal = source.PackedSize().value_or(0);
    if (progress && !progress(read)) {
      return Error(InstallErrorKind::kCancelled, SubjectOf(source));
    }
  }
  if (walk.failure()) {
    return *walk.failure();
  }

  if (mapSetPaths.size() > 1) {
    std::string names;
    for (const std::string& path : mapSetPaths) {
      names += (names.empty() ? "" : ", ") + path;
    }
    plan.mapSetProblem = SubjectOf(source) + " holds more than one map set (" + names +
                         "), so none of them is offered.";
  } else if (mapSetPaths.size() == 1) {
    auto read = ParseMapSet(mapSetText);
    if (read.index() == 0) {
      plan.mapSet = std::get<0>(std::move(read));
    } else {
      plan.mapSetProblem =
          "The map set " + mapSetPaths.front() + " cannot be read: " + std::get<1>(std::move(read));
    }
  }
  std::vector<TakenMap> takenMaps;
  GroupIntoMaps(plan, levelNames, taken, takenMaps);
  TellVersions(system, folders, plan, takenMaps, hashes);
  std::uint64_t room = limits.maxUnpackedBytes;
  if (auto error = CheckRoom(system, folders.Target(), plan.bytesToWrite, room)) {
    return *error;
  }
  return plan;
}

InstallResult<InstallReport> InstallMaps(platform::System& system, EntrySource& source,
                                         const InstallPlan& plan, const InstallProgressFn& progress,
                                         const InstallLimits& limits) {
  InstallReport report;
  const std::string& folder = plan.folders.Target();

  // Names may have come into use since the plan was shown.
  TakenKeys taken;
  if (auto error = ListTakenKeys(system, plan.folders, taken)) {
    return *error;
  }
  std::vector<bool> wanted(plan.maps.size(), false);
  InstallProgress shown;
  shown.phase = InstallPhase::kUnpacking;
  for (std::size_t i = 0; i < plan.maps.size(); ++i) {
    const PlannedMap& map = plan.maps[i];
    auto in = taken.find(map.key);
    if (in != taken.end() && map.besideParkedVersion && !in->second.inBoth &&
        in->second.side != plan.folders.target) {
      in = taken.end();  // the player's version, parked in the other folder to make way
    }
    if (in != taken.end()) {
      LeftOut out = LeftOutEntry(TakenReason(in->second.side), map.descriptor);
      out.key = map.key;
      out.levelName = map.levelName;
      out.takenBy = in->second.name;
      report.leftOut.push_back(std::move(out));
      continue;
    }
    wanted[i] = true;
    shown.bytesTotal += map.bytes;
    shown.filesTotal += map.files.size();
  }
  if (shown.filesTotal == 0) {
    return report;
  }
  std::uint64_t room = limits.maxUnpackedBytes;
  if (auto error = CheckRoom(system, folder, shown.bytesTotal, room)) {
    return *error;
  }
  auto target = system.OpenDirectory(folder);
  if (!target) {
    return Error(InstallErrorKind::kFolderUnavailable, folder);
  }
  JournalRecord record{JournalOperation::kInstall, {}, folder, {}};
  for (std::size_t i = 0; i < plan.maps.size(); ++i) {
    if (wanted[i]) {
      record.maps.push_back(plan.maps[i].files);
    }
  }
  // An install is finished where it runs: the folder syncs are little beside its unpacking.
  JournalFinisher finisher;
  // Declared before the folder it names, so that it goes last, once the folder is gone.
  std::unique_ptr<Journal> journal;
  std::string refused;
  std::unique_ptr<StagingFolder> staging =
      StagingFolder::Make(system, folder, std::move(record), finisher, journal, refused);
  if (!staging) {
    InstallError error = Error(InstallErrorKind::kCannotWrite, {}, std::move(refused));
    error.folder = folder;
    return error;
  }

  // Unpack the wanted maps' files into the staging folder, reading no further than the last.
  std::size_t end = 0;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    if (plan.entries[i].map && wanted[*plan.entries[i].map]) {
      end = i + 1;
    }
  }
  const std::vector<std::string> nonePlaced;
  UnpackBudget budget(limits, room);
  std::vector<char> buffer(kBufferSize);
  Walk walk(source, budget, buffer);
  if (!walk.Start()) {
    return Abandon(*walk.failure(), *staging, *target, nonePlaced);
  }
  const ArchiveReader* archives = source.Archives();
  SourceEntry header;
  for (std::size_t i = 0; i < end; ++i) {
    const PlannedEntry& planned = plan.entries[i];
    if (!walk.Next(header)) {
      InstallError error =
          walk.failure() ? *walk.failure() : Error(InstallErrorKind::kChanged, SubjectOf(source));
      return Abandon(std::move(error), *staging, *target, nonePlaced);
    }
    if (header.path != planned.path || header.kind != planned.kind || header.encrypted) {
      return Abandon(Error(InstallErrorKind::kChanged, SubjectOf(source)), *staging, *target,
                     nonePlaced);
    }
    if (planned.content == EntryContent::kArchive && !planned.container) {
      // An archive inside is opened again only when a wanted map is in it.
      const std::size_t last = LastEntryInside(plan, i);
      bool needed = false;
      for (std::size_t j = i + 1; j <= last && !needed; ++j) {
        needed = plan.entries[j].map && wanted[*plan.entries[j].map];
      }
      if (!needed) {
        i = last;
        continue;
      }
      EntryReader reader = walk.Reader();
      if (!reader.ReadHead(walk.HeadBuffer())) {
        return Abandon(reader.Failure(), *staging, *target, nonePlaced);
      }
      if (archives == nullptr ||
          archives->Tell(reader.head(), reader.headIsWhole()) != EntryContent::kArchive) {
        return Abandon(Error(InstallErrorKind::kChanged, SubjectOf(source)), *staging, *target,
                       nonePlaced);
      }
      if (auto error = walk.Enter(reader, planned.path)) {
        return Abandon(std::move(*error), *staging, *target, nonePlaced);
      }
      continue;
    }
    if (!planned.map || !wanted[*planned.map]) {
      continue;
    }
    EntryReader reader = walk.Reader();
    if (auto error =
            WriteEntry(reader, source, planned, *staging, journal.get(), buffer, shown, progress)) {
      return Abandon(std::move(*error), *staging, *target, nonePlaced);
    }
    staging->NoteWritten(journal.get(), planned.name);
  }

  // What was written is made durable before any of it goes into place, and the journal says
  // that placing begins: a power cut from here on finds each file whole, wherever it is.
  if (!system.SyncFilesIn(staging->path()) || (journal && !journal->NotePlacing())) {
    return Abandon(staging->Refusal(InstallErrorKind::kCannotWrite, {}, system.LastError()),
                   *staging, *target, nonePlaced);
  }

  // Put each map in place, file by file, never over anything.
  shown.phase = InstallPhase::kPlacing;
  std::vector<std::string> placed;
  placed.reserve(shown.filesTotal);
  for (std::size_t i = 0; i < plan.maps.size(); ++i) {
    if (!wanted[i]) {
      continue;
    }
    for (const std::string& name : plan.maps[i].files) {
      if (!staging->Place(name, *target)) {
        return Abandon(staging->Refusal(InstallErrorKind::kCannotPlace, name, staging->LastError()),
                       *staging, *target, placed);
      }
      placed.push_back(name);
      ++shown.filesPlaced;
    }
    if (progress && !progress(shown)) {
      return Abandon(Error(InstallErrorKind::kCancelled, SubjectOf(source)), *staging, *target,
                     placed);
    }
    report.installed.push_back(plan.maps[i].key);
  }
  if (!staging->Remove()) {
    report.leftoverFolder = staging->path();
  }
  return report;
}

std::span<const std::string_view> ArchiveExtensions() {
  static constexpr std::array<std::string_view, 25> kExtensions = {
      "7z",  "bz2", "cab",  "cpio", "gz",  "iso", "lha",  "lz",  "lz4", "lzh", "lzma", "rar", "tar",
      "taz", "tbz", "tbz2", "tgz",  "tlz", "txz", "tzst", "xar", "xz",  "z",   "zip",  "zst"};
  return kExtensions;
}

bool IsArchiveName(std::string_view path) {
  const std::span<const std::string_view> extensions = ArchiveExtensions();
  const std::string_view name = OwnName(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  std::string extension(name.substr(dot + 1));
  LowerCaseInPlace(extension);
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace vexim
