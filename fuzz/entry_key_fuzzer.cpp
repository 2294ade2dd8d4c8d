// SPDX-License-Identifier: GPL-3.0-or-later
// The key a directory entry's name gives, and the scan that lists a folder's maps by it, on any
// names: the key is the name before its last ".", with a to z upper-cased and every other byte
// kept; the scan lists each map once, in the order its first descriptor was met, beside the
// level name of that descriptor. In the C locale two spellings are one map exactly when their
// keys are equal; in a UTF-8 locale other letters may fold together too, never more rows.

#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/scan.h"
#include "core/operations/library.h"
#include "core/text.h"
#include "fake_user_interface.h"
#include "fuzz_support.h"
#include "memory_file.h"

namespace {

using vexim::BackupSide;

struct Entry {
  std::string name;
  std::optional<std::string> contents;  // nothing: the entry cannot be opened
};

// A folder listing that holds whatever the input says, names of any bytes included.
class ListedDirectory final : public vexim::platform::Directory {
 public:
  explicit ListedDirectory(const std::vector<Entry>& entries) : entries_(entries) {}

  void Rewind() override { next_ = 0; }
  bool Next(std::string& name) override {
    if (next_ == entries_.size()) {
      return false;
    }
    name = entries_[next_++].name;
    return true;
  }
  bool ListingFailed() const override { return false; }
  std::unique_ptr<vexim::platform::InputFile> OpenFile(const std::string& name) override {
    for (const Entry& entry : entries_) {
      if (entry.name == name) {
        return entry.contents ? std::make_unique<vexim::testing::MemoryFile>(*entry.contents)
                              : nullptr;
      }
    }
    return nullptr;
  }
  bool Contains(const std::string&) override { return false; }
  std::optional<vexim::platform::FileStamp> Stamp(const std::string&) override {
    return std::nullopt;
  }
  bool MoveEntryTo(const std::string&, Directory&) override { return false; }
  bool DeleteEntry(const std::string&) override { return false; }
  std::unique_ptr<vexim::platform::OutputFile> CreateFile(const std::string&) override {
    return nullptr;
  }

 private:
  const std::vector<Entry>& entries_;
  std::size_t next_ = 0;
};

void CheckKey(const std::string& name) {
  const std::optional<vexim::MapKey> key = vexim::KeyOfEntry(name);
  const std::size_t dot = name.rfind('.');
  FUZZ_CHECK(key.has_value() == (dot != std::string::npos));
  if (!key) {
    return;
  }
  FUZZ_CHECK(key->size() == dot);
  for (std::size_t i = 0; i < dot; ++i) {
    const char c = name[i];
    FUZZ_CHECK((*key)[i] == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c));
  }
}

bool IsDescriptor(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) {
    return false;
  }
  std::string extension = name.substr(dot);
  return vexim::UpperCaseInPlace(extension) == ".RCM";
}

void CheckScan(const std::vector<Entry>& entries, bool cLocale) {
  vexim::testing::FakeUserInterface userInterface;
  vexim::Library library(vexim::platform::NativeSystem(), userInterface);
  library.settings.stockLevelsListed = false;
  vexim::SideCatalogue& side = library.Side(BackupSide);
  side.handle = std::make_unique<ListedDirectory>(entries);
  const std::size_t added = vexim::ScanMapDirectory(library, BackupSide);
  FUZZ_CHECK(added == side.keys.size() && added == side.names.size());
  FUZZ_CHECK(userInterface.Misuses().empty());

  // The maps in the order their first descriptor comes, with that descriptor's level name.
  std::vector<std::string> firstKeys;
  std::map<std::string, std::string> levelNames;
  for (const Entry& entry : entries) {
    if (!IsDescriptor(entry.name)) {
      continue;
    }
    const std::string key = *vexim::KeyOfEntry(entry.name);
    if (levelNames.contains(key)) {
      continue;
    }
    std::optional<std::string> name;
    if (entry.contents) {
      vexim::testing::MemoryFile file(*entry.contents);
      name = vexim::ReadLevelName(file);
    }
    levelNames[key] = name.value_or("");
    firstKeys.push_back(key);
  }

  const std::set<std::string> unique(side.keys.begin(), side.keys.end());
  FUZZ_CHECK(unique.size() == side.keys.size());
  // Every row is a map met first where it stands among the maps; its name is the one read.
  std::size_t from = 0;
  for (std::size_t row = 0; row < side.keys.size(); ++row) {
    auto found =
        std::find(firstKeys.begin() + static_cast<long>(from), firstKeys.end(), side.keys[row]);
    FUZZ_CHECK(found != firstKeys.end());
    from = static_cast<std::size_t>(found - firstKeys.begin()) + 1;
    FUZZ_CHECK(side.names[row] == levelNames[side.keys[row]]);
  }
  if (cLocale) {
    FUZZ_CHECK(side.keys == firstKeys);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<Entry> entries;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 24);
  for (std::size_t i = 0; i < count && input.remaining_bytes() > 0; ++i) {
    Entry entry;
    // Often another entry's name in other case or with its extension changed.
    if (!entries.empty() && input.ConsumeBool()) {
      entry.name = entries[input.ConsumeIntegralInRange<std::size_t>(0, entries.size() - 1)].name;
      for (char& c : entry.name) {
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && input.ConsumeBool()) {
          c = static_cast<char>(c ^ 0x20);
        }
      }
    } else {
      entry.name = input.ConsumeRandomLengthString(64);
    }
    if (input.ConsumeBool()) {
      entry.name += input.ConsumeBool() ? ".rcm" : ".RcM";
    }
    if (input.ConsumeBool()) {
      entry.contents = input.ConsumeRandomLengthString(64);
    }
    CheckKey(entry.name);
    entries.push_back(std::move(entry));
  }

  std::setlocale(LC_CTYPE, "C");
  CheckScan(entries, true);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    CheckScan(entries, false);
  }
  std::setlocale(LC_CTYPE, "C");
  return 0;
}
