// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sets/map_set_export.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/catalogue/hash_cache.h"
#include "core/encoding.h"
#include "core/operations/library.h"
#include "core/text.h"

namespace vexim {

namespace {

// Map files are read in pieces of this size, for the check and again for the zip.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
// The zip is written under a name of this form first, beside the target: a dot before it keeps
// it out of a file manager's view, and a map's key can never be ".VEXIM-EXPORT-...".
constexpr const char* kWritingPrefix = ".vexim-export-";
constexpr const char* kWritingSuffix = ".part";
constexpr int kWritingAttempts = 16;
constexpr std::string_view kFallbackSetFileName = "Map Set";

std::string FolderName(MapSide side) {
  return side == GameSide ? "the game folder" : "the backup folder";
}

bool HasMapSetExtension(std::string_view name) {
  if (name.size() < kMapSetExtension.size()) {
    return false;
  }
  std::string extension(name.substr(name.size() - kMapSetExtension.size()));
  return LowerCaseInPlace(extension) == kMapSetExtension;
}

struct FoundFile {
  std::string name;  // as named on disk
  platform::FileStamp stamp;
  const MapSet::File* wanted = nullptr;
};

// A map of a set's key in one folder, its files paired with the set's.
struct Candidate {
  std::size_t setMap = 0;
  MapSide side = GameSide;
  std::vector<FoundFile> files;
  bool matches = false;
};

using Listed = std::unordered_map<MapKey, std::vector<std::string>>;

// The folder listed afresh, once, the entries of the wanted keys gathered. Nothing where the
// listing broke off: a map seen in part is not the map.
std::optional<Listed> ListWanted(platform::Directory& folder,
                                 const std::unordered_set<MapKey>& wanted) {
  Listed listed;
  folder.Rewind();
  std::string name;
  while (folder.Next(name)) {
    if (auto key = KeyOfEntry(name); key && wanted.contains(*key)) {
      listed[*key].push_back(name);
    }
  }
  if (folder.ListingFailed()) {
    return std::nullopt;
  }
  // A map's files go into the zip in the order of their names, whatever the folder's order.
  for (auto& [key, names] : listed) {
    std::sort(names.begin(), names.end());
  }
  return listed;
}

// The map's files paired with the set's map's by name (a to z in either case) and size; nothing
// where they are not the same files, or one cannot be looked at.
std::optional<std::vector<FoundFile>> PairFiles(platform::Directory& folder,
                                                const std::vector<std::string>& names,
                                                const MapSet::Map& wanted) {
  if (names.size() != wanted.files.size()) {
    return std::nullopt;
  }
  std::unordered_map<std::string, const MapSet::File*> byName;
  for (const MapSet::File& file : wanted.files) {
    std::string folded = file.name;
    byName.emplace(UpperCaseInPlace(folded), &file);
  }
  std::vector<FoundFile> files;
  for (const std::string& name : names) {
    std::string folded = name;
    const auto found = byName.find(UpperCaseInPlace(folded));
    // Two files of one name but for letter case meet the same counterpart: one is left over.
    if (found == byName.end() || found->second == nullptr) {
      return std::nullopt;
    }
    const auto stamp = folder.Stamp(name);
    if (!stamp || stamp->size != found->second->size) {
      return std::nullopt;
    }
    files.push_back({name, *stamp, found->second});
    found->second = nullptr;
  }
  return files;
}

std::string DigestHex(const Sha256Digest& digest) {
  return Hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The parts of a path: its folder and the name in it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const char* separators = platform::kPathSeparator == '/' ? "/" : "/\\";
  const std::size_t cut = path.find_last_of(separators);
  if (cut == std::string::npos) {
    return {std::string(), path};
  }
  return {platform::ParentOf(path), path.substr(cut + 1)};
}

// The zip being written under its own name, removed unless it was put in place.
class WritingFile {
 public:
  explicit WritingFile(platform::Directory& folder) : folder_(folder) {}
  WritingFile(const WritingFile&) = delete;
  WritingFile& operator=(const WritingFile&) = delete;
  ~WritingFile() { Remove(); }

  // Creates the file under a name no entry has; false where the folder refuses it.
  bool Create() {
    std::random_device random;
    for (int attempt = 0; attempt < kWritingAttempts && !file_; ++attempt) {
      char suffix[20];
      std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
      name_ = std::string(kWritingPrefix) + suffix + kWritingSuffix;
      if (folder_.Contains(name_)) {
        continue;
      }
      file_ = folder_.CreateFile(name_);
      if (!file_ && !folder_.Contains(name_)) {
        break;  // not a name taken: the folder refuses new files
      }
    }
    return file_ != nullptr;
  }

  platform::OutputFile& file() { return *file_; }

  // Makes the file durable and puts it in place as `name`, never over an entry of that name.
  // False where it stays where it is (and goes when this does); `exists` says whether an entry
  // of that name is in the way.
  bool Place(const std::string& name, std::string& reason, bool& exists) {
    const bool written = file_->Sync();
    reason = file_->LastError();
    const bool closed = file_->Close();
    if (!written || !closed) {
      if (reason.empty()) {
        reason = file_->LastError();
      }
      return false;
    }
    if (!folder_.MoveEntryAs(name_, folder_, name)) {
      reason = folder_.LastError();
      exists = folder_.Contains(name);
      return false;
    }
    placed_ = true;
    return true;
  }

 private:
  void Remove() {
    if (!name_.empty() && !placed_) {
      file_.reset();  // Windows deletes no file that is held open
      folder_.DeleteEntry(name_);
    }
  }

  platform::Directory& folder_;
  std::string name_;
  std::unique_ptr<platform::OutputFile> file_;
  bool placed_ = false;
};

class Export {
 public:
  Export(Library& library, const MapSet& set, const ExportProgressFn& progress)
      : library_(library), set_(set), progress_(progress), buffer_(kReadPiece) {}

  MapSetExported Run(const std::string& zipPath, const ArchiveWriterFactory& makeWriter) {
    result_.path = zipPath;
    const std::string absolute = library_.system.AbsolutePath(zipPath);
    const auto [folderPath, fileName] = SplitPath(absolute);
    if (fileName.empty() || fileName == "." || fileName == "..") {
      return Fail(zipPath + " does not name a file.");
    }
    auto folder = library_.system.OpenDirectory(folderPath.empty() ? "." : folderPath);
    if (!folder) {
      return Fail("Cannot open the folder " + folderPath + ".");
    }
    if (folder->Contains(fileName)) {
      return Exists();
    }
    if (!Check()) {
      return result_;
    }

    WritingFile writing(*folder);
    if (!writing.Create()) {
      const std::string reason = folder->LastError();
      return Fail("Cannot write into the folder " + folderPath +
                  (reason.empty() ? "." : " (" + reason + ")."));
    }
    std::unique_ptr<ArchiveWriter> writer = makeWriter(writing.file());
    if (!writer || !WriteMembers(*writer)) {
      if (!writer) {
        return Fail("Cannot write the zip.");
      }
      return result_;
    }
    if (!writer->Finish()) {
      return WriteFailed(*writer);
    }
    writer.reset();
    std::string reason;
    bool exists = false;
    if (!writing.Place(fileName, reason, exists)) {
      if (exists) {
        return Exists();
      }
      return Fail("Cannot write " + absolute + (reason.empty() ? "." : " (" + reason + ")."));
    }
    library_.system.SyncDirectory(folderPath.empty() ? "." : folderPath);
    result_.outcome = MapSetExported::Outcome::kWritten;
    return result_;
  }

 private:
  // Finds each of the set's maps here with the set's content: the game folder's first, the
  // backup folder's where the game folder's is not the set's. False when the export stops.
  bool Check() {
    std::unordered_set<MapKey> keys;
    for (const MapSet::Map& map : set_.maps) {
      keys.insert(KeyOfSetMap(map));
    }
    std::vector<Candidate> candidates;
    std::vector<bool> present(set_.maps.size(), false);
    for (const MapSide side : {GameSide, BackupSide}) {
      platform::Directory* folder = library_.Side(side).handle.get();
      if (folder == nullptr) {
        continue;  // a folder that is not there holds none of the maps
      }
      const std::optional<Listed> listed = ListWanted(*folder, keys);
      if (!listed) {
        Fail("Cannot read " + FolderName(side) + ".");
        return false;
      }
      for (std::size_t i = 0; i < set_.maps.size(); ++i) {
        const auto names = listed->find(KeyOfSetMap(set_.maps[i]));
        if (names == listed->end()) {
          continue;
        }
        // Files of the key with no descriptor are no map the player would know by the name.
        for (const std::string& name : names->second) {
          present[i] = present[i] || HasDescriptorExtension(name);
        }
        // A map one of whose files is named as a set file would read as a second set.
        bool travels = true;
        for (const std::string& name : names->second) {
          travels = travels && !HasMapSetExtension(name);
        }
        if (auto files = PairFiles(*folder, names->second, set_.maps[i]); files && travels) {
          candidates.push_back({i, side, std::move(*files), false});
        }
      }
    }

    // The bytes to read: those of the files the cache does not know.
    std::uint64_t total = 0;
    for (const Candidate& candidate : candidates) {
      for (const FoundFile& file : candidate.files) {
        if (!library_.hashes.Find(library_.system, file.stamp)) {
          total += file.stamp.size;
        }
      }
    }
    std::uint64_t done = 0;
    const HashProgress hashProgress = [this](std::uint64_t bytes, std::uint64_t of) {
      return !progress_ || progress_(ExportPhase::kChecking, bytes, of);
    };
    std::vector<const Candidate*> chosen(set_.maps.size(), nullptr);
    bool stopped = false;
    for (Candidate& candidate : candidates) {
      if (chosen[candidate.setMap] != nullptr) {
        continue;  // the game folder's is the set's: the backup folder's is not read
      }
      platform::Directory& folder = *library_.Side(candidate.side).handle;
      candidate.matches = true;
      for (const FoundFile& file : candidate.files) {
        std::optional<Sha256Digest> digest = library_.hashes.Find(library_.system, file.stamp);
        if (!digest) {
          const std::int64_t readFrom = library_.system.FileTimeNow();
          digest =
              HashFile(folder, file.name, file.stamp, buffer_, done, total, hashProgress, stopped);
          if (stopped) {
            break;
          }
          if (digest) {
            library_.hashes.Add(file.stamp, *digest, readFrom);
          }
        }
        if (!digest || DigestHex(*digest) != file.wanted->sha256) {
          candidate.matches = false;
          break;
        }
      }
      if (stopped) {
        break;
      }
      if (candidate.matches) {
        chosen[candidate.setMap] = &candidate;
      }
    }
    library_.hashes.Save(library_.system);
    if (stopped || (progress_ && !progress_(ExportPhase::kChecking, total, total))) {
      Cancelled();
      return false;
    }
    for (std::size_t i = 0; i < set_.maps.size(); ++i) {
      if (chosen[i] != nullptr) {
        chosen_.push_back(*chosen[i]);
        continue;
      }
      result_.leftOut.push_back(set_.maps[i].name);
      if (present[i]) {
        result_.otherContent.push_back(set_.maps[i].name);
      }
    }
    return true;
  }

  // The maps found, then the set's file. False when the export stops.
  bool WriteMembers(ArchiveWriter& writer) {
    std::uint64_t total = 0;
    for (const Candidate& map : chosen_) {
      for (const FoundFile& file : map.files) {
        total += file.stamp.size;
      }
    }
    std::uint64_t done = 0;
    if (progress_ && !progress_(ExportPhase::kWriting, done, total)) {
      Cancelled();
      return false;
    }
    for (const Candidate& map : chosen_) {
      platform::Directory& folder = *library_.Side(map.side).handle;
      for (const FoundFile& file : map.files) {
        if (!WriteMember(writer, folder, map.side, file, done, total)) {
          return false;
        }
      }
      result_.written.push_back(set_.maps[map.setMap].name);
    }
    const std::string text = MapSetText(set_);
    if (!writer.BeginFile(MapSetFileNameInZip(set_), text.size()) ||
        !writer.WriteData(text.data(), text.size())) {
      WriteFailed(writer);
      return false;
    }
    return true;
  }

  // One map file into the zip, read in pieces and hashed on the way: it must still be the
  // set's, byte for byte, as it was when it was checked.
  bool WriteMember(ArchiveWriter& writer, platform::Directory& folder, MapSide side,
                   const FoundFile& file, std::uint64_t& done, std::uint64_t total) {
    auto input = folder.OpenFile(file.name);
    if (!input) {
      Fail("Cannot read " + file.name + " in " + FolderName(side) + ".");
      return false;
    }
    if (!writer.BeginFile(file.name, file.stamp.size)) {
      WriteFailed(writer);
      return false;
    }
    platform::Sha256 hasher;
    std::uint64_t read = 0;
    for (;;) {
      const std::ptrdiff_t got = input->Read(buffer_.data(), buffer_.size());
      if (got < 0) {
        Fail("Cannot read " + file.name + " in " + FolderName(side) + ".");
        return false;
      }
      if (got == 0) {
        break;
      }
      const auto size = static_cast<std::size_t>(got);
      read += size;
      // A file grown since the check would overrun the member's declared size.
      if (read > file.stamp.size) {
        break;
      }
      hasher.Update(buffer_.data(), size);
      if (!writer.WriteData(buffer_.data(), size)) {
        WriteFailed(writer);
        return false;
      }
      done += size;
      if (progress_ && !progress_(ExportPhase::kWriting, done, total)) {
        Cancelled();
        return false;
      }
    }
    const std::optional<Sha256Digest> digest = hasher.Finish();
    if (read != file.stamp.size || !digest || DigestHex(*digest) != file.wanted->sha256) {
      Fail(file.name + " in " + FolderName(side) + " changed while it was being exported.");
      return false;
    }
    return true;
  }

  MapSetExported Fail(std::string message) {
    result_.outcome = MapSetExported::Outcome::kFailed;
    result_.message = std::move(message);
    result_.written.clear();
    return result_;
  }
  MapSetExported WriteFailed(const ArchiveWriter& writer) {
    const std::string reason = writer.LastError();
    return Fail("Cannot write the zip" + (reason.empty() ? "." : " (" + reason + ")."));
  }
  MapSetExported Exists() {
    result_.outcome = MapSetExported::Outcome::kExists;
    result_.message = result_.path + " is already there.";
    result_.written.clear();
    return result_;
  }
  void Cancelled() {
    result_.outcome = MapSetExported::Outcome::kCancelled;
    result_.written.clear();
  }

  Library& library_;
  const MapSet& set_;
  const ExportProgressFn& progress_;
  std::vector<char> buffer_;
  std::vector<Candidate> chosen_;  // in the set's order
  MapSetExported result_;
};

}  // namespace

std::string MapSetFileNameInZip(const MapSet& set) {
  const std::string_view stem =
      UnsafeSetNameReason(set.name) ? kFallbackSetFileName : std::string_view(set.name);
  return std::string(stem) + std::string(kMapSetExtension);
}

MapSetExported ExportMapSetWithMaps(Library& library, const MapSet& set, const std::string& zipPath,
                                    const ArchiveWriterFactory& makeWriter,
                                    const ExportProgressFn& progress) {
  return Export(library, set, progress).Run(zipPath, makeWriter);
}

}  // namespace vexim
