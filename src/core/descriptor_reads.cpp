// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the level names of the descriptors a scan has listed.
//
// A refresh after the machine starts finds nothing cached, and reading one descriptor after
// another leaves the disk idle between requests. A few threads, each opening and reading
// descriptors off a shared queue ordered by where the file system keeps them, keep several
// requests in flight. The threads only read files and write each name into its own slot; the
// library's lists and the windows are touched on the calling thread alone, once every read is
// done.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "library.h"
#include "user_interface.h"

namespace vexim {

namespace {

// How many descriptors a sequential read takes between two signs of life to the windows.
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
void ReadInTurn(Library& library, std::vector<DescriptorRead>& reads) {
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const DescriptorRead& read = reads[i];
    SideCatalogue& catalogue = library.Side(read.side);
    catalogue.names[read.row] = ReadOne(catalogue, read.entry);
    if ((i + 1) % kReadsBetweenProgress == 0) {
      library.windows.ShowScanProgress(i + 1, reads.size());
      library.windows.StillWorking();
    }
  }
}

class ReaderPool {
 public:
  ReaderPool(Library& library, const std::vector<DescriptorRead>& reads)
      : library_(library), reads_(reads), names_(reads.size()), order_(reads.size()) {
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
        library_.windows.ShowScanProgress(read_.load(), reads_.size());
        library_.windows.StillWorking();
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
        names_[order_[next]] = ReadOne(library_.Side(read.side), read.entry);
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

  Library& library_;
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

void ReadLevelNames(Library& library, std::vector<DescriptorRead>& reads) {
  if (reads.empty()) {
    return;
  }
  const ScanTuning& tuning = library.scanTuning;
  const bool concurrent =
      tuning.readers > 1 && reads.size() >= tuning.concurrentFrom &&
      std::all_of(reads.begin(), reads.end(), [&library](const DescriptorRead& read) {
        return library.Side(read.side).handle->OpensConcurrently();
      });
  if (concurrent) {
    ReaderPool pool(library, reads);
    if (pool.Run(tuning.readers)) {
      std::vector<std::string>& names = pool.Names();
      for (std::size_t i = 0; i < reads.size(); ++i) {
        library.Side(reads[i].side).names[reads[i].row] = std::move(names[i]);
      }
      library.windows.ShowScanProgress(reads.size(), reads.size());
      return;
    }
  }
  ReadInTurn(library, reads);
  library.windows.ShowScanProgress(reads.size(), reads.size());
}

}  // namespace vexim
