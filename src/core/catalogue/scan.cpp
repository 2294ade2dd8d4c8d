// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/scan.h"

// A scan lists a folder first, one row per map whatever the spellings of its descriptor's name,
// and then reads the level names of the descriptors it listed. A refresh after the machine
// starts finds nothing cached, and reading one descriptor after another leaves the disk idle
// between requests. A few threads, each opening and reading descriptors off a shared queue
// ordered by where the file system keeps them, keep several requests in flight. The threads
// only read files and write each name into its own slot; the catalogue's lists and the user
// interface are touched on the calling thread alone, once every read is done.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/map_folders.h"
#include "core/text.h"
#include "core/user_interface.h"

namespace vexim {

namespace {

// How many directory entries a scan reads between two signs of life to the user interface: a
// fraction of a millisecond's work.
constexpr std::size_t kEntriesBetweenProgress = 256;

// A form of a name in which two spellings that differ only in case by the user's locale are
// equal. ASCII stays one byte; other characters are folded through the C library's wide
// character mapping; bytes that are not valid in the locale's encoding are kept as they are,
// behind a marker that no folded character begins with.
// The form goes into `out`, which is cleared first.
void FoldCaseForLookup(std::string_view name, std::string& out) {
  out.clear();
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < name.size()) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      out.push_back(AsciiLower(name[i]));
      ++i;
      continue;
    }
    wchar_t wide = 0;
    std::size_t used = std::mbrtowc(&wide, name.data() + i, name.size() - i, &state);
    if (used == 0 || used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      out.push_back('\xFE');
      out.push_back(name[i]);
      state = {};
      ++i;
      continue;
    }
    auto lower = static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(wide)));
    if (lower < 0x80) {
      out.push_back(static_cast<char>(lower));
    } else {
      out.push_back('\xFF');
      for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((lower >> shift) & 0xFF));
      }
    }
    i += used;
  }
}

// The folded base names a scan has listed so far: a hash set with open addressing whose names
// lie one after another in one block of characters, so that adding a name costs no
// allocation of its own and the table stays small.
class FoldedNameSet {
 public:
  // Adds the name; false when it was there already.
  bool Insert(std::string_view name) {
    if (starts_.size() >= kEmpty) {
      throw std::length_error("too many maps in one folder");
    }
    if (starts_.size() * 2 >= slots_.size()) {
      Grow();
    }
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.name == kEmpty) {
        slot = {hash, static_cast<std::uint32_t>(starts_.size())};
        starts_.push_back(chars_.size());
        chars_.append(name);
        return true;
      }
      if (slot.hash == hash && Name(slot.name) == name) {
        return false;
      }
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t name = kEmpty;  // index into starts_
  };

  std::string_view Name(std::uint32_t index) const {
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : chars_.size();
    return std::string_view(chars_).substr(starts_[index], end - starts_[index]);
  }

  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(slots_.size() * 2, 1024));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.name == kEmpty) {
        continue;
      }
      std::size_t i = slot.hash & mask;
      while (slots_[i].name != kEmpty) {
        i = (i + 1) & mask;
      }
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::size_t> starts_;
  std::string chars_;
};

// How many descriptors a sequential read takes between two signs of life to the user
// interface.
constexpr std::size_t kReadsBetweenProgress = 256;
// How often the calling thread looks up from waiting for the readers.
constexpr auto kProgressInterval = std::chrono::milliseconds(25);

std::string ReadOne(SideCatalogue& catalogue, const platform::ListedEntry& entry) {
  std::optional<std::string> levelName;
  if (auto file = catalogue.handle->OpenListedFile(entry.name, entry.kind)) {
    levelName = ReadLevelName(*file);
  }
  return std::move(levelName).value_or(std::string());
}

// One read after another, in listing order: what a folder that takes no concurrent reads, or a
// small one, gets.
void ReadInTurn(MapFolders& folders, std::vector<DescriptorRead>& reads) {
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const DescriptorRead& read = reads[i];
    SideCatalogue& catalogue = folders.Side(read.side);
    catalogue.names[read.row] = ReadOne(catalogue, read.entry);
    if ((i + 1) % kReadsBetweenProgress == 0) {
      folders.userInterface.ShowScanProgress(i + 1, reads.size());
      folders.userInterface.StillWorking();
    }
  }
}

class ReaderPool {
 public:
  ReaderPool(MapFolders& folders, const std::vector<DescriptorRead>& reads)
      : folders_(folders), reads_(reads), names_(reads.size()), order_(reads.size()) {
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&reads](std::size_t a, std::size_t b) {
      return reads[a].entry.fileId < reads[b].entry.fileId;
    });
  }

  // Reads every descriptor; false when not a single reader could be started.
  bool Run(unsigned readers) {
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min<std::size_t>(readers, reads_.size());
    for (std::size_t i = 0; i < wanted; ++i) {
      try {
        threads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the system has no more threads to give: those started do the work
      }
    }
    if (threads.empty()) {
      return false;
    }
    {
      std::unique_lock lock(mutex_);
      while (finished_ < threads.size()) {
        done_.wait_for(lock, kProgressInterval);
        lock.unlock();
        folders_.userInterface.ShowScanProgress(read_.load(), reads_.size());
        folders_.userInterface.StillWorking();
        lock.lock();
      }
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    if (failure_) {
      std::rethrow_exception(failure_);
    }
    return true;
  }

  std::vector<std::string>& Names() { return names_; }

 private:
  void Work() {
    try {
      for (std::size_t next = next_++; next < order_.size() && !stop_; next = next_++) {
        const DescriptorRead& read = reads_[order_[next]];
        names_[order_[next]] = ReadOne(folders_.Side(read.side), read.entry);
        ++read_;
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) {
        failure_ = std::current_exception();
      }
      stop_ = true;
    }
    std::lock_guard lock(mutex_);
    ++finished_;
    done_.notify_one();
  }

  MapFolders& folders_;
  const std::vector<DescriptorRead>& reads_;
  std::vector<std::string> names_;
  std::vector<std::size_t> order_;  // the reads by file id
  std::atomic<std::size_t> next_ = 0;
  std::atomic<std::size_t> read_ = 0;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t finished_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

std::vector<DescriptorRead> ListMapDirectory(MapFolders& folders, MapSide side) {
  SideCatalogue& catalogue = folders.Side(side);
  std::vector<DescriptorRead> reads;
  // Marked before the listing starts: an entry that comes or goes meanwhile changes the mark.
  catalogue.listing.Start(catalogue.handle ? catalogue.handle->EntriesMark() : std::nullopt);
  if (catalogue.handle) {
    FoldedNameSet listed;
    std::string folded;
    platform::ListedEntry entry;
    std::size_t seen = 0;
    while (catalogue.handle->NextListed(entry)) {
      if (++seen % kEntriesBetweenProgress == 0) {
        folders.userInterface.StillWorking();
      }
      catalogue.listing.Add(entry);
      if (!HasDescriptorExtension(entry.name)) {
        continue;
      }
      const std::size_t dot = entry.name.size() - kDescriptorExtension.size();
      std::string base = entry.name.substr(0, dot);
      FoldCaseForLookup(base, folded);
      if (!listed.Insert(folded)) {
        continue;  // another spelling of a map already listed
      }
      reads.push_back({side, catalogue.keys.size(), entry});
      catalogue.keys.push_back(std::move(UpperCaseInPlace(base)));
      catalogue.names.emplace_back();
    }
    if (catalogue.handle->ListingFailed()) {
      catalogue.listing.Start(std::nullopt);  // some entries may be missing from it
    }
  }
  if (side == GameSide && folders.settings.stockLevelsListed) {
    for (const StockLevel& level : StockLevels) {
      catalogue.keys.emplace_back(level.key);
      catalogue.names.emplace_back(level.displayName);
    }
  }
  return reads;
}

std::size_t ScanMapDirectory(MapFolders& folders, MapSide side) {
  const std::size_t before = folders.Side(side).keys.size();
  std::vector<DescriptorRead> reads = ListMapDirectory(folders, side);
  ReadLevelNames(folders, reads);
  return folders.Side(side).keys.size() - before;
}

void ReadLevelNames(MapFolders& folders, std::vector<DescriptorRead>& reads) {
  if (reads.empty()) {
    return;
  }
  const ScanTuning& tuning = folders.scanTuning;
  const bool concurrent =
      tuning.readers > 1 && reads.size() >= tuning.concurrentFrom &&
      std::all_of(reads.begin(), reads.end(), [&folders](const DescriptorRead& read) {
        return folders.Side(read.side).handle->OpensConcurrently();
      });
  if (concurrent) {
    ReaderPool pool(folders, reads);
    if (pool.Run(tuning.readers)) {
      std::vector<std::string>& names = pool.Names();
      for (std::size_t i = 0; i < reads.size(); ++i) {
        folders.Side(reads[i].side).names[reads[i].row] = std::move(names[i]);
      }
      folders.userInterface.ShowScanProgress(reads.size(), reads.size());
      return;
    }
  }
  ReadInTurn(folders, reads);
  folders.userInterface.ShowScanProgress(reads.size(), reads.size());
}

}  // namespace vexim
