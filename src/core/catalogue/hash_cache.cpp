// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue/hash_cache.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vexim {

namespace {

// The file: this line, then one record of 72 bytes for each hash (the stamp's device, number,
// size, modification time and change time as 8 bytes each, least significant first, then the
// digest), then the SHA-256 of everything before it, by which a damaged file is told. Version 1
// lacked the change time: its files are ignored, as its hashes may be of bytes since replaced.
constexpr std::string_view kHeader = "vexim-hashes 2\n";
constexpr std::size_t kRecord = 5 * 8 + 32;
constexpr std::size_t kLargest = kHeader.size() + HashCache::kKept * kRecord + 32;

void PutNumber(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

std::uint64_t GetNumber(const char* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(in[i]);
  }
  return value;
}

std::optional<Sha256Digest> DigestOf(std::string_view bytes) {
  platform::Sha256 hasher;
  hasher.Update(bytes.data(), bytes.size());
  return hasher.Finish();
}

// How long before the moment a read began a file's times must lie for its hash to be kept:
// more than the coarsest tick of the file systems a game is kept on (FAT's 2 s), so that a
// change after the read began always moves a time in the stamp. A time at or after that moment
// (a clock set by hand, a file server's running ahead) is never settled either.
constexpr std::int64_t kSettlingSeconds = 3;

bool SettledBefore(const platform::FileStamp& stamp, std::int64_t moment) {
  const std::int64_t settled = moment - kSettlingSeconds * platform::FileStamp::kUnitsPerSecond;
  return stamp.modified < settled && stamp.changed < settled;
}

std::string CachePath(platform::System& system) {
  const std::string folder = system.StateDirectory();
  return folder.empty() ? std::string() : platform::JoinPath(folder, HashCache::kFileName);
}

}  // namespace

std::size_t HashCache::StampHash::operator()(const platform::FileStamp& stamp) const {
  std::uint64_t h = stamp.number * 0x9E3779B97F4A7C15ull;
  h ^= stamp.device + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= stamp.size + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(stamp.modified) + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(stamp.changed) + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

std::optional<Sha256Digest> HashCache::Find(platform::System& system,
                                            const platform::FileStamp& stamp) {
  Load(system);
  const auto found = entries_.find(stamp);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  found->second.used = ++clock_;
  return found->second.digest;
}

void HashCache::Add(const platform::FileStamp& stamp, const Sha256Digest& digest,
                    std::int64_t readFrom) {
  if (!SettledBefore(stamp, readFrom)) {
    return;
  }
  entries_.insert_or_assign(stamp, Entry{digest, ++clock_});
  changed_ = true;
}

std::optional<Sha256Digest> HashCache::FindQuick(const platform::FileStamp& stamp) {
  const auto found = quick_.find(stamp);
  return found == quick_.end() ? std::nullopt : std::optional<Sha256Digest>(found->second);
}

void HashCache::AddQuick(const platform::FileStamp& stamp, const Sha256Digest& digest,
                         std::int64_t readFrom) {
  if (SettledBefore(stamp, readFrom)) {
    quick_.insert_or_assign(stamp, digest);
  }
}

void HashCache::Load(platform::System& system) {
  if (loaded_) {
    return;
  }
  loaded_ = true;
  const std::string path = CachePath(system);
  auto file = path.empty() ? nullptr : system.OpenFile(path);
  if (!file) {
    return;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::ptrdiff_t read = file->Read(buffer, sizeof buffer);
    if (read < 0) {
      return;
    }
    if (read == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(read));
    if (bytes.size() > kLargest) {
      return;
    }
  }
  if (bytes.size() < kHeader.size() + 32 || !bytes.starts_with(kHeader) ||
      (bytes.size() - kHeader.size() - 32) % kRecord != 0) {
    return;
  }
  const std::string_view body(bytes.data(), bytes.size() - 32);
  const auto check = DigestOf(body);
  if (!check ||
      !std::equal(check->begin(), check->end(), bytes.end() - 32,
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return;
  }
  // Read in the order they were used, the oldest first: the earlier ones of this run, found
  // meanwhile, stay later.
  std::unordered_map<platform::FileStamp, Entry, StampHash, StampEqual> read;
  for (std::size_t at = kHeader.size(); at < body.size(); at += kRecord) {
    const char* record = body.data() + at;
    platform::FileStamp stamp;
    stamp.device = GetNumber(record);
    stamp.number = GetNumber(record + 8);
    stamp.size = GetNumber(record + 16);
    stamp.modified = static_cast<std::int64_t>(GetNumber(record + 24));
    stamp.changed = static_cast<std::int64_t>(GetNumber(record + 32));
    Entry entry{};
    std::copy(record + 40, record + kRecord, entry.digest.begin());
    entry.used = read.size() + 1;
    read.insert_or_assign(stamp, entry);
  }
  for (auto& [stamp, entry] : entries_) {
    entry.used += read.size();
  }
  clock_ += read.size();
  entries_.merge(read);
}

void HashCache::Save(platform::System& system) {
  if (!changed_) {
    return;
  }
  Load(system);  // what the last runs kept stays, behind what this one used
  const std::string path = CachePath(system);
  if (path.empty() || !platform::MakeDirectories(system, system.StateDirectory())) {
    return;
  }
  std::vector<std::pair<platform::FileStamp, Entry>> kept(entries_.begin(), entries_.end());
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
  if (kept.size() > kKept) {
    kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kKept));
  }
  std::string bytes(kHeader);
  bytes.reserve(kHeader.size() + kept.size() * kRecord + 32);
  for (const auto& [stamp, entry] : kept) {
    PutNumber(bytes, stamp.device);
    PutNumber(bytes, stamp.number);
    PutNumber(bytes, stamp.size);
    PutNumber(bytes, static_cast<std::uint64_t>(stamp.modified));
    PutNumber(bytes, static_cast<std::uint64_t>(stamp.changed));
    bytes.append(entry.digest.begin(), entry.digest.end());
  }
  const auto check = DigestOf(bytes);
  if (!check) {
    return;
  }
  bytes.append(check->begin(), check->end());
  // A cache that cannot be written costs the next run the hashing again, nothing more.
  if (system.ReplaceFile(path, bytes)) {
    changed_ = false;
  }
}

void HashCache::Forget(platform::System& system) {
  entries_.clear();
  quick_.clear();
  loaded_ = true;
  changed_ = false;
  const std::string folder = system.StateDirectory();
  if (auto directory = folder.empty() ? nullptr : system.OpenDirectory(folder)) {
    directory->DeleteEntry(kFileName);
  }
}

std::optional<Sha256Digest> HashFile(platform::Directory& folder, const std::string& name,
                                     const platform::FileStamp& stamp, std::vector<char>& buffer,
                                     std::uint64_t& done, std::uint64_t total,
                                     const HashProgress& progress, bool& stopped) {
  auto file = folder.OpenFile(name);
  if (!file) {
    return std::nullopt;
  }
  platform::Sha256 hasher;
  std::uint64_t read = 0;
  for (;;) {
    const std::ptrdiff_t got = file->Read(buffer.data(), buffer.size());
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    hasher.Update(buffer.data(), static_cast<std::size_t>(got));
    read += static_cast<std::uint64_t>(got);
    done += static_cast<std::uint64_t>(got);
    if (progress && !progress(done, total)) {
      stopped = true;
      return std::nullopt;
    }
  }
  file.reset();
  // The bytes read are the stamp's only where nothing changed the file meanwhile.
  const auto after = folder.Stamp(name);
  if (read != stamp.size || !after || !Untouched(stamp, *after)) {
    return std::nullopt;
  }
  return hasher.Finish();
}

}  // namespace vexim
