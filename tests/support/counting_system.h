// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A system whose folders count the files opened through them for reading, and the listings
// made of them: what tells a test, or a benchmark, that a second look read nothing. The counts
// may be taken from several threads at once, as the real folders open files.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/platform.h"
#include "forwarding_system.h"

namespace vexim::testing {

// A folder that counts the files opened through it for reading.
class CountingDirectory final : public platform::Directory {
 public:
  CountingDirectory(std::unique_ptr<platform::Directory> real, std::atomic<int>& reads,
                    std::atomic<int>& listings, const std::optional<std::int64_t>& mark)
      : real_(std::move(real)), reads_(reads), listings_(listings), mark_(mark) {}
  static platform::Directory& Real(platform::Directory& directory) {
    auto* counting = dynamic_cast<CountingDirectory*>(&directory);
    return counting != nullptr ? *counting->real_ : directory;
  }

  void Rewind() override {
    ++listings_;
    real_->Rewind();
  }
  bool Next(std::string& name) override { return real_->Next(name); }
  bool NextListed(platform::ListedEntry& entry) override { return real_->NextListed(entry); }
  bool ListingFailed() const override { return real_->ListingFailed(); }
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& name) override {
    ++reads_;
    return real_->OpenFile(name);
  }
  std::unique_ptr<platform::InputFile> OpenListedFile(const std::string& name,
                                                      platform::ListedKind kind) override {
    ++reads_;
    return real_->OpenListedFile(name, kind);
  }
  bool OpensConcurrently() const override { return real_->OpensConcurrently(); }
  bool Contains(const std::string& name) override { return real_->Contains(name); }
  std::optional<platform::FileStamp> Stamp(const std::string& name) override {
    return real_->Stamp(name);
  }
  // The test says when the folders' entries changed, rather than wait for the clock.
  std::optional<platform::FileStamp> EntriesMark() override {
    return mark_ ? std::optional<platform::FileStamp>(platform::FileStamp{0, 0, 0, *mark_})
                 : std::nullopt;
  }
  bool MoveEntryTo(const std::string& name, platform::Directory& target) override {
    return real_->MoveEntryTo(name, Real(target));
  }
  bool DeleteEntry(const std::string& name) override { return real_->DeleteEntry(name); }
  std::unique_ptr<platform::OutputFile> CreateFile(const std::string& name) override {
    return real_->CreateFile(name);
  }
  std::unique_ptr<platform::HeldFile> CreateHeldFile(const std::string& name) override {
    return real_->CreateHeldFile(name);
  }
  std::unique_ptr<platform::HeldFile> HoldFile(const std::string& name) override {
    return real_->HoldFile(name);
  }
  std::string LastError() const override { return real_->LastError(); }

 private:
  std::unique_ptr<platform::Directory> real_;
  std::atomic<int>& reads_;
  std::atomic<int>& listings_;
  const std::optional<std::int64_t>& mark_;
};

class CountingSystem final : public ForwardingSystem {
 public:
  CountingSystem() : ForwardingSystem(platform::NativeSystem()) {}
  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override {
    auto real = real_.OpenDirectory(path);
    return real ? std::make_unique<CountingDirectory>(std::move(real), reads, listings, mark)
                : nullptr;
  }
  // A clock this far ahead stands for a look made that long after the files were written: the
  // cache keeps no hash of a file changed just before its read.
  std::int64_t FileTimeNow() override {
    return real_.FileTimeNow() + clockAhead.count() * platform::FileStamp::kUnitsPerSecond;
  }
  std::atomic<int> reads = 0;
  std::atomic<int> listings = 0;
  std::optional<std::int64_t> mark;
  std::chrono::seconds clockAhead{0};
};

}  // namespace vexim::testing
