// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sets/map_set_folder.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/text.h"

namespace vexim {

namespace {

// A set a friend sent may come as NAME.VEXSET: the extension is taken in either case.
bool IsSetFileName(const std::string& name) {
  const std::size_t extension = kMapSetExtension.size();
  if (name.size() <= extension || name.front() == '.') {
    return false;
  }
  std::string tail = name.substr(name.size() - extension);
  UpperCaseInPlace(tail);
  std::string wanted(kMapSetExtension);
  UpperCaseInPlace(wanted);
  return tail == wanted;
}

std::string WithoutExtension(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - kMapSetExtension.size());
}

}  // namespace

std::vector<SavedMapSet> ListMapSets(platform::System& system, const std::string& folder) {
  std::vector<SavedMapSet> sets;
  auto directory = folder.empty() ? nullptr : system.OpenDirectory(folder);
  if (!directory) {
    return sets;
  }
  std::string name;
  while (directory->Next(name)) {
    // Only plain files: the folder a save writes in first is not a set.
    if (IsSetFileName(name) && directory->Stamp(name)) {
      sets.push_back({name, WithoutExtension(name), std::string()});
    }
  }
  std::sort(sets.begin(), sets.end(), [](const SavedMapSet& a, const SavedMapSet& b) {
    return a.name != b.name ? a.name < b.name : a.fileName < b.fileName;
  });
  for (SavedMapSet& saved : sets) {
    saved.set = ReadMapSetFile(system, platform::JoinPath(folder, saved.fileName));
  }
  return sets;
}

MapSetRenamed RenameMapSet(platform::System& system, const std::string& folder,
                           const std::string& fileName, const std::string& newName) {
  MapSetRenamed renamed;
  const auto fail = [&](MapSetRenamed::Outcome outcome, std::string message) {
    renamed.outcome = outcome;
    renamed.message = std::move(message);
    return renamed;
  };
  if (auto unsafe = UnsafeSetNameReason(newName)) {
    return fail(MapSetRenamed::Outcome::kFailed, std::move(*unsafe));
  }
  const std::string newFileName = newName + std::string(kMapSetExtension);
  renamed.path = platform::JoinPath(folder, fileName);
  if (newFileName == fileName) {
    renamed.outcome = MapSetRenamed::Outcome::kRenamed;
    return renamed;
  }
  auto directory = system.OpenDirectory(folder);
  if (!directory || !directory->Stamp(fileName)) {
    return fail(MapSetRenamed::Outcome::kFailed,
                "The map set file " + fileName + " is no longer there.");
  }
  const std::string taken = "A map set named \"" + newName + "\" is already there.";
  auto read = ReadMapSetFile(system, renamed.path);
  if (read.index() == 1) {
    // Nothing to write the new name into: the file keeps its bytes, under its new name.
    if (directory->Contains(newFileName)) {
      return fail(MapSetRenamed::Outcome::kNameTaken, taken);
    }
    if (!directory->MoveEntryAs(fileName, *directory, newFileName)) {
      return fail(directory->Contains(newFileName) ? MapSetRenamed::Outcome::kNameTaken
                                                   : MapSetRenamed::Outcome::kFailed,
                  directory->Contains(newFileName)
                      ? taken
                      : "The map set cannot be renamed: " + directory->LastError());
    }
    system.SyncDirectory(folder);
    renamed.outcome = MapSetRenamed::Outcome::kRenamed;
    renamed.path = platform::JoinPath(folder, newFileName);
    return renamed;
  }
  MapSet set = std::move(std::get<0>(read));
  set.name = newName;
  const MapSetSaved saved = SaveMapSet(system, folder, set);
  switch (saved.outcome) {
    case MapSetSaved::Outcome::kNameTaken:
      return fail(MapSetRenamed::Outcome::kNameTaken, taken);
    case MapSetSaved::Outcome::kFailed:
      return fail(MapSetRenamed::Outcome::kFailed, saved.message);
    case MapSetSaved::Outcome::kSaved:
      break;
  }
  renamed.path = saved.path;
  // The set is whole under its new name: only now does the old file go.
  if (!directory->DeleteEntry(fileName)) {
    return fail(MapSetRenamed::Outcome::kFailed,
                "The set was saved as " + newFileName + ", but " + fileName +
                    " cannot be removed: " + directory->LastError());
  }
  system.SyncDirectory(folder);
  renamed.outcome = MapSetRenamed::Outcome::kRenamed;
  return renamed;
}

namespace {

// The maps' names and files, without the notes a player gives them.
bool SameMaps(const MapSet& a, const MapSet& b) {
  return std::equal(a.maps.begin(), a.maps.end(), b.maps.begin(), b.maps.end(),
                    [](const MapSet::Map& x, const MapSet::Map& y) {
                      return x.name == y.name && x.files == y.files;
                    });
}

std::string Folded(std::string name) {
  return UpperCaseInPlace(name);
}

// How many numbered names are tried: far more sets of one name than a player keeps.
constexpr int kMostNumbered = 1000;

}  // namespace

MapSetKept KeepMapSet(platform::System& system, const std::string& folder, const MapSet& set) {
  MapSetKept kept;
  const std::vector<SavedMapSet> saved = ListMapSets(system, folder);
  for (const SavedMapSet& other : saved) {
    if (const auto* otherSet = std::get_if<MapSet>(&other.set);
        otherSet && SameMaps(*otherSet, set)) {
      kept.outcome = MapSetKept::Outcome::kKeptAlready;
      kept.name = other.name;
      return kept;
    }
  }
  // Names taken are told apart as a file system that ignores case would: "Lan Night" and "LAN
  // night" are one name there.
  std::unordered_set<std::string> taken;
  for (const SavedMapSet& other : saved) {
    taken.insert(Folded(other.name));
  }
  MapSet named = set;
  for (int number = 1; number <= kMostNumbered; ++number) {
    named.name = number == 1 ? set.name : set.name + " (" + std::to_string(number) + ")";
    if (taken.contains(Folded(named.name))) {
      continue;
    }
    const MapSetSaved written = SaveMapSet(system, folder, named);
    switch (written.outcome) {
      case MapSetSaved::Outcome::kSaved:
        kept.outcome = MapSetKept::Outcome::kKept;
        kept.name = named.name;
        return kept;
      case MapSetSaved::Outcome::kNameTaken:
        continue;  // made meanwhile, or a spelling the listing did not show
      case MapSetSaved::Outcome::kFailed:
        kept.message = written.message;
        return kept;
    }
  }
  kept.message = "Every name from \"" + set.name + "\" to \"" + named.name + "\" is taken.";
  return kept;
}

std::optional<std::string> DeleteMapSet(platform::System& system, const std::string& folder,
                                        const std::string& fileName) {
  auto directory = system.OpenDirectory(folder);
  if (!directory || !directory->Stamp(fileName)) {
    return "The map set file " + fileName + " is no longer there.";
  }
  if (!directory->DeleteEntry(fileName)) {
    return "The map set cannot be deleted: " + directory->LastError();
  }
  system.SyncDirectory(folder);
  return std::nullopt;
}

}  // namespace vexim
