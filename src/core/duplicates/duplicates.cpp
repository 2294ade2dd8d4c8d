// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/duplicates/duplicates.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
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
  std::span<File> files;  // in the one array of every map's files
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

// What Signature tells without hashes (a map's extensions and sizes), for every map of both
// folders, so built with one allocation instead of one per file. The files must be in the order
// SortFiles leaves them.
std::string SizeSignature(const Map& map) {
  std::size_t length = 0;
  for (const File& file : map.files) {
    length += file.extension.size() + 9;
  }
  std::string signature;
  signature.reserve(length);
  for (const File& file : map.files) {
    char size[9] = {'\0'};  // the NUL, never in a name, ends the extension
    for (int i = 0; i < 8; ++i) {
      size[i + 1] = static_cast<char>((file.stamp.size >> (8 * i)) & 0xFF);
    }
    signature += file.extension;
    signature.append(size, sizeof size);
  }
  return signature;
}

// Puts a map's files in the order of their extensions and sizes, which SizeSignature needs.
void SortFiles(Map& map) {
  std::sort(map.files.begin(), map.files.end(), [](const File& a, const File& b) {
    return a.extension != b.extension ? a.extension < b.extension : a.stamp.size < b.stamp.size;
  });
}

// Looks at every file of the maps for its stamp. Each look waits for the system alone: thousands
// of them go faster two at a time, where both folders may be looked into from two threads.
void StampFiles(MapFolders& folders, std::vector<Map>& maps) {
  std::size_t files = 0;
  for (const Map& map : maps) {
    files += map.files.size();
  }
  const auto stampFrom = [&](std::size_t first, std::size_t step) {
    for (std::size_t at = first; at < maps.size(); at += step) {
      Map& map = maps[at];
      platform::Directory& folder = *folders.Side(map.side).handle;
      for (File& file : map.files) {
        const auto stamp = folder.Stamp(file.listed.name);
        map.unreadable = map.unreadable || !stamp;
        file.stamp = stamp.value_or(platform::FileStamp{});
      }
    }
  };
  constexpr std::size_t kFilesWorthAThread = 2048;
  if (files >= kFilesWorthAThread && folders.Side(GameSide).handle->OpensConcurrently() &&
      folders.Side(BackupSide).handle->OpensConcurrently()) {
    try {
      std::thread other(stampFrom, 1, 2);
      stampFrom(0, 2);
      other.join();
      return;
    } catch (const std::system_error&) {
      // No thread to be had: this one looks at them all.
    }
  }
  stampFrom(0, 1);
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
    // Hashing waits for the processor as much as reading waits for the system: many files go
    // faster two at a time, where both folders may be read from two threads.
    constexpr std::size_t kFilesWorthAThread = 64;
    if (jobs.size() >= kFilesWorthAThread && folders_.Side(GameSide).handle->OpensConcurrently() &&
        folders_.Side(BackupSide).handle->OpensConcurrently()) {
      if (const std::optional<bool> read = ReadTwoAtATime(jobs, quick)) {
        return *read;
      }
    }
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
  // The jobs on this thread and one other, each taking the next job in listing order; the
  // progress is told from this thread alone, and the hash cache and the maps learn the outcomes
  // here once both are done, in the order of the jobs. Nothing where no thread could be started.
  std::optional<bool> ReadTwoAtATime(const std::vector<Job>& jobs, bool quick) {
    struct Outcome {
      bool read = false;
      std::int64_t readFrom = 0;
    };
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<std::size_t> next = 0;
    std::atomic<std::uint64_t> otherDone = 0;
    std::atomic<bool> stop = false;
    // False where `progress` stopped it.
    const auto readOne = [&](std::size_t at, std::vector<char>& buffer, std::uint64_t& done,
                             const HashProgress& progress) {
      const Job& job = jobs[at];
      if (job.map->unreadable) {
        return true;
      }
      platform::Directory& folder = *folders_.Side(job.map->side).handle;
      File& file = *job.file;
      outcomes[at].readFrom = folders_.system.FileTimeNow();
      if (quick && !file.ReadWholeByQuickHash()) {
        file.quick = HashEnds(folder, file.listed.name, file.stamp, buffer);
        done += 2 * kQuickEnd;
        outcomes[at].read = file.quick.has_value();
        return true;
      }
      bool stopped = false;
      file.whole =
          HashFile(folder, file.listed.name, file.stamp, buffer, done, total_, progress, stopped);
      outcomes[at].read = file.whole.has_value();
      return !stopped;
    };
    // What the other thread failed with (no memory), to be thrown again on this one.
    std::exception_ptr failure;
    std::vector<char> otherBuffer(kHashReadPiece);
    std::thread other;
    try {
      other = std::thread([&] {
        try {
          // A job taken is always done: `stop` is asked before the next is taken.
          std::uint64_t done = 0;
          for (std::size_t at = 0; !stop && (at = next++) < jobs.size();) {
            readOne(at, otherBuffer, done, {});
            otherDone = done;
          }
        } catch (...) {
          failure = std::current_exception();
          stop = true;
        }
      });
    } catch (const std::system_error&) {
      return std::nullopt;
    }
    // However this thread leaves, the other stops and is waited for.
    struct Joined {
      std::thread& thread;
      std::atomic<bool>& stop;
      ~Joined() {
        stop = true;
        thread.join();
      }
    };
    const std::uint64_t before = done_;
    std::uint64_t mine = 0;
    bool stopped = false;
    {
      const Joined joined{other, stop};
      HashProgress told;
      if (progress_) {
        told = [&](std::uint64_t done, std::uint64_t total) {
          return progress_(before + done + otherDone, total);
        };
      }
      for (std::size_t at = 0; !stopped && !stop && (at = next++) < jobs.size();) {
        stopped = !readOne(at, buffer_, mine, told) || (told && !told(mine, total_));
      }
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
    done_ = before + mine + otherDone;
    if (stopped) {
      return false;
    }
    for (std::size_t at = 0; at < jobs.size(); ++at) {
      const Job& job = jobs[at];
      const File& file = *job.file;
      if (job.map->unreadable) {
        continue;
      }
      if (!outcomes[at].read) {
        job.map->unreadable = true;
      } else if (quick && !file.ReadWholeByQuickHash()) {
        hashes_.AddQuick(file.stamp, *file.quick, outcomes[at].readFrom);
      } else {
        hashes_.Add(file.stamp, *file.whole, outcomes[at].readFrom);
      }
    }
    return true;
  }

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
  std::unordered_map<std::string, std::vector<Map*>> split;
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
  std::vector<std::pair<std::size_t, ListedFile>> listed;  // a file, by its map's place in maps
  std::vector<File> files;
  for (const MapSide side : {GameSide, BackupSide}) {
    SideCatalogue& catalogue = folders.Side(side);
    const std::string cannot =
        side == GameSide ? "Cannot read the game folder." : "Cannot read the backup folder.";
    if (!catalogue.handle) {
      found.error = cannot;
      return found;
    }
    // The folder is listed afresh, once; each entry goes to the map of its key, in listing
    // order.
    std::unordered_map<std::string_view, std::size_t> mapOfKey;
    mapOfKey.reserve(catalogue.keys.size());
    for (std::size_t row = 0; row < catalogue.keys.size(); ++row) {
      const MapKey& key = catalogue.keys[row];
      if (!HasStockMarker(key) && mapOfKey.emplace(key, maps.size()).second) {
        maps.push_back({side, row, key, {}, false, kNoContent});
      }
    }
    listed.reserve(listed.size() + 3 * mapOfKey.size());  // as most maps have
    platform::Directory& folder = *catalogue.handle;
    folder.Rewind();
    platform::ListedEntry entry;
    while (folder.NextListed(entry)) {
      const std::optional<MapKey> key = KeyOfEntry(entry.name);
      const auto map = key ? mapOfKey.find(*key) : mapOfKey.end();
      if (map != mapOfKey.end()) {
        listed.push_back({map->second, {std::move(entry.name), entry.fileId}});
      }
    }
    if (folder.ListingFailed()) {
      found.error = cannot;
      return found;
    }
  }
  // The files of every map in one array, each map's together (thousands of small arrays cost
  // more to make than to fill).
  files.resize(listed.size());
  std::vector<std::size_t> next(maps.size() + 1, 0);
  for (const auto& [map, file] : listed) {
    ++next[map + 1];
  }
  for (std::size_t map = 0; map < maps.size(); ++map) {
    next[map + 1] += next[map];
    maps[map].files = {files.data() + next[map], next[map + 1] - next[map]};
  }
  for (auto& [map, file] : listed) {
    File& placed = files[next[map]++];
    placed.extension = ExtensionOf(file.name);
    placed.listed = std::move(file);
  }
  listed = {};
  // A map gone since the lists were read is no one's duplicate.
  maps.erase(
      std::remove_if(maps.begin(), maps.end(), [](const Map& map) { return map.files.empty(); }),
      maps.end());
  StampFiles(folders, maps);
  std::vector<Map*> all;
  all.reserve(maps.size());
  for (Map& map : maps) {
    SortFiles(map);
    all.push_back(&map);
  }

  // Sizes first: a map whose sizes no other map has is nobody's duplicate, and is never read.
  std::vector<std::vector<Map*>> candidates;
  {
    std::unordered_map<std::string, std::vector<Map*>> bySizes;
    bySizes.reserve(all.size());
    for (Map* map : all) {
      if (!map->unreadable) {
        bySizes[SizeSignature(*map)].push_back(map);
      }
    }
    for (auto& [signature, group] : bySizes) {
      if (group.size() > 1) {
        candidates.push_back(std::move(group));
      }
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
  // Most keys and names belong to one map: a bucket is made only for those of more.
  using Buckets = std::unordered_map<std::string_view, std::vector<Map*>>;
  Buckets byKey;
  Buckets byName;
  {
    std::unordered_map<std::string_view, Map*> firstOfKey;
    std::unordered_map<std::string_view, Map*> firstOfName;
    firstOfKey.reserve(readable.size());
    firstOfName.reserve(readable.size());
    const auto add = [](std::unordered_map<std::string_view, Map*>& first, Buckets& buckets,
                        std::string_view name, Map* map) {
      const auto [earlier, alone] = first.try_emplace(name, map);
      if (!alone) {
        std::vector<Map*>& bucket = buckets[name];
        if (bucket.empty()) {
          bucket.push_back(earlier->second);
        }
        bucket.push_back(map);
      }
    };
    for (Map* map : readable) {
      add(firstOfKey, byKey, map->key, map);
      const std::string& name = folders.Side(map->side).names[map->row];
      if (!name.empty()) {
        add(firstOfName, byName, name, map);
      }
    }
  }
  std::vector<std::vector<Map*>> versions;
  std::set<std::vector<Map*>> seen;
  for (const auto* buckets : {&byKey, &byName}) {
    for (const auto& [name, bucket] : *buckets) {
      const std::size_t first = bucket.front()->content;
      if (std::all_of(bucket.begin(), bucket.end(),
                      [first](const Map* map) { return map->content == first; })) {
        continue;  // one content, one map among them
      }
      std::vector<Map*> sorted = bucket;
      std::sort(sorted.begin(), sorted.end(), ShownBefore);
      if (seen.insert(sorted).second) {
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
