// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/duplicates/duplicates.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/catalogue/listed_files.h"
#include "core/catalogue/map_folders.h"
#include "core/text.h"

namespace vexim {

namespace {

// The quick hash reads this much at each end of a file. A file of twice this or less is read
// whole by it, and its quick hash is its whole hash.
constexpr std::uint64_t kQuickEnd = 4096;

constexpr std::size_t kNoContent = std::numeric_limits<std::size_t>::max();

struct File {
  ListedFile listed;
  std::string extension;  // from the last dot on, upper-cased
  platform::FileStamp stamp;
  std::optional<Sha256Digest> whole;
  std::optional<Sha256Digest> quick;

  bool ReadWholeByQuickHash() const { return stamp.size <= 2 * kQuickEnd; }
};

struct Map {
  MapSide side = GameSide;
  std::size_t row = 0;
  MapKey key;
  std::vector<File> files;
  bool unreadable = false;
  std::size_t content = kNoContent;  // one number per content, over all maps

  bool WhollyHashed() const {
    return std::all_of(files.begin(), files.end(), [](const File& f) { return f.whole; });
  }
};

std::string ExtensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return UpperCaseInPlace(extension);
}

std::string_view Bytes(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// A map's files as a multiset, in one string: each file's extension and size, and where `what`
// gives one, its hash, sorted. Maps of equal strings hold equal files as far as `what` tells.
template <typename What>
std::string Signature(const Map& map, const What& what) {
  std::vector<std::string> parts;
  for (const File& file : map.files) {
    std::string part = file.extension;
    part.push_back('\0');
    part += std::to_string(file.stamp.size);
    part.push_back('\0');
    part += what(file);
    parts.push_back(std::move(part));
  }
  std::sort(parts.begin(), parts.end());
  std::string signature;
  for (const std::string& part : parts) {
    signature += std::to_string(part.size());
    signature.push_back(':');
    signature += part;
  }
  return signature;
}

// Reads up to `size` bytes; fewer only at the end of the file; -1 on error.
std::ptrdiff_t ReadUpTo(platform::InputFile& file, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::ptrdiff_t read = file.Read(buffer + got, size - got);
    if (read < 0) {
      return -1;
    }
    if (read == 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  return static_cast<std::ptrdiff_t>(got);
}

// The quick hash of a file of more than twice kQuickEnd bytes: its size, its first and its last
// kQuickEnd bytes. Nothing where it cannot be read or changed meanwhile.
std::optional<Sha256Digest> HashEnds(platform::Directory& folder, const std::string& name,
                                     const platform::FileStamp& stamp, std::vector<char>& buffer) {
  auto file = folder.OpenFile(name);
  if (!file) {
    return std::nullopt;
  }
  platform::Sha256 hasher;
  std::string size;
  for (int i = 0; i < 8; ++i) {
    size.push_back(static_cast<char>((stamp.size >> (8 * i)) & 0xFF));
  }
  hasher.Update(size.data(), size.size());
  if (ReadUpTo(*file, buffer.data(), kQuickEnd) != static_cast<std::ptrdiff_t>(kQuickEnd)) {
    return std::nullopt;
  }
  hasher.Update(buffer.data(), kQuickEnd);
  const std::uint64_t tail = stamp.size - kQuickEnd;
  if (!file->SeekTo(tail)) {
    // A file that cannot be read out of order is read through to its tail.
    for (std::uint64_t at = kQuickEnd; at < tail;) {
      const std::size_t piece = static_cast<std::size_t>(
          std::min<std::uint64_t>(tail - at, static_cast<std::uint64_t>(buffer.size())));
      if (ReadUpTo(*file, buffer.data(), piece) != static_cast<std::ptrdiff_t>(piece)) {
        return std::nullopt;
      }
      at += piece;
    }
  }
  if (ReadUpTo(*file, buffer.data(), kQuickEnd) != static_cast<std::ptrdiff_t>(kQuickEnd)) {
    return std::nullopt;
  }
  hasher.Update(buffer.data(), kQuickEnd);
  file.reset();
  const auto after = folder.Stamp(name);
  if (!after || !Untouched(stamp, *after)) {
    return std::nullopt;
  }
  return hasher.Finish();
}

// Reads files for their hashes, in the order the file system keeps them, which costs a disk the
// fewest seeks; counts the bytes for the progress.
class Reading {
 public:
  Reading(MapFolders& folders, HashCache& hashes, const HashProgress& progress)
      : folders_(folders), hashes_(hashes), progress_(progress), buffer_(kHashReadPiece) {}

  struct Job {
    Map* map;
    File* file;
  };

  // Quick hashes (whole ones for small files) or whole hashes; false when the progress callback
  // stopped it. A file that cannot be read marks its map unreadable.
  bool Read(std::vector<Job> jobs, bool quick) {
    for (const Job& job : jobs) {
      total_ += quick ? std::min(job.file->stamp.size, 2 * kQuickEnd) : job.file->stamp.size;
    }
    if (progress_ && !progress_(done_, total_)) {
      return false;
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
      return a.map->side != b.map->side ? a.map->side < b.map->side
                                        : a.file->listed.fileId < b.file->listed.fileId;
    });
    for (const Job& job : jobs) {
      if (job.map->unreadable) {
        continue;
      }
      platform::Directory& folder = *folders_.Side(job.map->side).handle;
      File& file = *job.file;
      const std::int64_t readFrom = folders_.system.FileTimeNow();
      if (quick && !file.ReadWholeByQuickHash()) {
        file.quick = HashEnds(folder, file.listed.name, file.stamp, buffer_);
        done_ += 2 * kQuickEnd;
        if (progress_ && !progress_(done_, total_)) {
          return false;
        }
        if (file.quick) {
          hashes_.AddQuick(file.stamp, *file.quick, readFrom);
        }
      } else {
        bool stopped = false;
        file.whole = HashFile(folder, file.listed.name, file.stamp, buffer_, done_, total_,
                              progress_, stopped);
        if (stopped) {
          return false;
        }
        if (file.whole) {
          hashes_.Add(file.stamp, *file.whole, readFrom);
        }
      }
      if (!(quick && !file.ReadWholeByQuickHash() ? file.quick : file.whole)) {
        job.map->unreadable = true;
      }
    }
    return true;
  }

 private:
  MapFolders& folders_;
  HashCache& hashes_;
  const HashProgress& progress_;
  std::vector<char> buffer_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

// Splits maps into those of equal signatures, `what` telling of each file; the unreadable ones
// are left out.
template <typename What>
std::vector<std::vector<Map*>> SplitBy(const std::vector<Map*>& maps, const What& what) {
  std::map<std::string, std::vector<Map*>> split;
  for (Map* map : maps) {
    if (!map->unreadable) {
      split[Signature(*map, what)].push_back(map);
    }
  }
  std::vector<std::vector<Map*>> groups;
  for (auto& [signature, group] : split) {
    groups.push_back(std::move(group));
  }
  return groups;
}

std::string WholeHashOf(const File& file) {
  return std::string(Bytes(*file.whole));
}

DuplicateMap Shown(MapFolders& folders, const Map& map) {
  DuplicateMap shown;
  shown.side = map.side;
  shown.key = map.key;
  shown.levelName = folders.Side(map.side).names[map.row];
  for (const File& file : map.files) {
    shown.files.push_back({file.listed.name, file.stamp.size, file.stamp.modified, file.stamp});
  }
  std::sort(shown.files.begin(), shown.files.end(),
            [](const DuplicateFile& a, const DuplicateFile& b) { return a.name < b.name; });
  return shown;
}

bool ShownBefore(const Map* a, const Map* b) {
  return a->side != b->side ? a->side < b->side : a->key < b->key;
}

}  // namespace

DuplicatesFound FindDuplicates(MapFolders& folders, HashCache& hashes,
                               const HashProgress& progress) {
  DuplicatesFound found;
  std::vector<Map> maps;
  for (const MapSide side : {GameSide, BackupSide}) {
    SideCatalogue& catalogue = folders.Side(side);
    const std::string cannot =
        side == GameSide ? "Cannot read the game folder." : "Cannot read the backup folder.";
    if (!catalogue.handle) {
      found.error = cannot;
      return found;
    }
    std::unordered_set<MapKey> keys;
    for (const MapKey& key : catalogue.keys) {
      if (!HasStockMarker(key)) {
        keys.insert(key);
      }
    }
    std::optional<ListedMapFiles> listed = ListMapFiles(*catalogue.handle, keys);
    if (!listed) {
      found.error = cannot;
      return found;
    }
    for (std::size_t row = 0; row < catalogue.keys.size(); ++row) {
      const MapKey& key = catalogue.keys[row];
      const auto files = listed->find(key);
      // A map gone since the lists were read is no one's duplicate.
      if (HasStockMarker(key) || files == listed->end()) {
        continue;
      }
      Map map{side, row, key, {}, false, kNoContent};
      for (ListedFile& file : files->second) {
        const auto stamp = catalogue.handle->Stamp(file.name);
        map.unreadable = map.unreadable || !stamp;
        std::string extension = ExtensionOf(file.name);
        map.files.push_back(
            {std::move(file), std::move(extension), stamp.value_or(platform::FileStamp{}), {}, {}});
      }
      maps.push_back(std::move(map));
    }
  }
  std::vector<Map*> all;
  for (Map& map : maps) {
    all.push_back(&map);
  }

  // Sizes first: a map whose sizes no other map has is nobody's duplicate, and is never read.
  std::vector<std::vector<Map*>> candidates;
  for (auto& group : SplitBy(all, [](const File&) { return std::string(); })) {
    if (group.size() > 1) {
      candidates.push_back(std::move(group));
    }
  }
  for (const auto& group : candidates) {
    for (Map* map : group) {
      for (File& file : map->files) {
        file.whole = hashes.Find(folders.system, file.stamp);
      }
    }
  }
  // Then the quick hashes, where the cache does not already know every map of the group whole.
  Reading reading(folders, hashes, progress);
  std::vector<Reading::Job> quickJobs;
  std::vector<std::vector<Map*>> known;
  std::vector<std::vector<Map*>> toSplit;
  for (auto& group : candidates) {
    if (std::all_of(group.begin(), group.end(), [](Map* map) { return map->WhollyHashed(); })) {
      known.push_back(std::move(group));
      continue;
    }
    for (Map* map : group) {
      for (File& file : map->files) {
        if (!file.ReadWholeByQuickHash()) {
          file.quick = hashes.FindQuick(file.stamp);
        }
        if (file.ReadWholeByQuickHash() ? !file.whole : !file.quick) {
          quickJobs.push_back({map, &file});
        }
      }
    }
    toSplit.push_back(std::move(group));
  }
  const auto stop = [&] {
    hashes.Save(folders.system);
    found.cancelled = true;
    return found;
  };
  if (!reading.Read(std::move(quickJobs), true)) {
    return stop();
  }
  // Then whole hashes, where the quick ones agree: a quick hash alone never makes duplicates.
  std::vector<Reading::Job> wholeJobs;
  for (const auto& group : toSplit) {
    const auto quickly = [](const File& file) {
      return file.ReadWholeByQuickHash() ? "w" + WholeHashOf(file)
                                         : "q" + std::string(Bytes(*file.quick));
    };
    for (auto& agreeing : SplitBy(group, quickly)) {
      if (agreeing.size() < 2) {
        continue;
      }
      for (Map* map : agreeing) {
        for (File& file : map->files) {
          if (!file.whole) {
            wholeJobs.push_back({map, &file});
          }
        }
      }
      known.push_back(std::move(agreeing));
    }
  }
  if (!reading.Read(std::move(wholeJobs), false)) {
    return stop();
  }
  hashes.Save(folders.system);

  // One number per content. A map not read whole differs from every other by its sizes or its
  // quick hash, and has a number of its own.
  std::size_t contents = 0;
  std::vector<std::vector<Map*>> duplicates;
  for (const auto& group : known) {
    for (auto& same : SplitBy(group, WholeHashOf)) {
      for (Map* map : same) {
        map->content = contents;
      }
      ++contents;
      if (same.size() > 1) {
        duplicates.push_back(std::move(same));
      }
    }
  }
  std::vector<Map*> readable;
  for (Map* map : all) {
    if (map->unreadable) {
      found.unreadable.push_back(Shown(folders, *map));
      continue;
    }
    if (map->content == kNoContent) {
      map->content = contents++;
    }
    readable.push_back(map);
  }

  // Versions: the maps of one key, and those of one level name, of more than one content.
  std::map<MapKey, std::vector<Map*>> byKey;
  std::map<std::string, std::vector<Map*>> byName;
  for (Map* map : readable) {
    byKey[map->key].push_back(map);
    const std::string& name = folders.Side(map->side).names[map->row];
    if (!name.empty()) {
      byName[name].push_back(map);
    }
  }
  std::vector<std::vector<Map*>> versions;
  std::set<std::vector<Map*>> seen;
  for (const auto* buckets : {&byKey, &byName}) {
    for (const auto& [name, bucket] : *buckets) {
      std::unordered_set<std::size_t> distinct;
      for (const Map* map : bucket) {
        distinct.insert(map->content);
      }
      std::vector<Map*> sorted = bucket;
      std::sort(sorted.begin(), sorted.end(), ShownBefore);
      if (distinct.size() > 1 && seen.insert(sorted).second) {
        versions.push_back(std::move(sorted));
      }
    }
  }

  for (auto* kind : {&duplicates, &versions}) {
    for (auto& group : *kind) {
      std::sort(group.begin(), group.end(), ShownBefore);
    }
    // Groups that start with one map: the smaller first, as a key's before its level name's.
    std::sort(kind->begin(), kind->end(), [](const auto& a, const auto& b) {
      if (a.front() != b.front()) {
        return ShownBefore(a.front(), b.front());
      }
      return a.size() != b.size() ? a.size() < b.size()
                                  : std::lexicographical_compare(a.begin(), a.end(), b.begin(),
                                                                 b.end(), ShownBefore);
    });
    for (const auto& group : *kind) {
      DuplicateGroup shown;
      shown.kind = kind == &duplicates ? DuplicateKind::kDuplicates : DuplicateKind::kVersions;
      std::unordered_map<std::size_t, std::size_t> numbers;
      for (const Map* map : group) {
        shown.maps.push_back(Shown(folders, *map));
        shown.maps.back().content = numbers.emplace(map->content, numbers.size()).first->second;
      }
      found.groups.push_back(std::move(shown));
    }
  }
  return found;
}

}  // namespace vexim
