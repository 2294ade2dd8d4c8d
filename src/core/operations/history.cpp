// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/history.h"

#include <algorithm>
#include <utility>

namespace vexim {

namespace {

// Words the steps for the undo menu, keeps the done and undone lists, and builds the file records
// a step holds. Record and the header's PushDone and PushUndone all go through Push, which drops
// empty steps and the oldest beyond the limit. StampedMap reads identities from the folder now,
// while StampedAsMoved takes those the move saved.
std::string Maps(std::size_t count) {
  return count == 1 ? "1 Map" : std::to_string(count) + " Maps";
}

}  // namespace

std::string StepName(const Step& step) {
  if (step.kind == StepKind::kParts) {
    if (step.parts.empty()) {
      return {};
    }
    // A map that went onto the versions shelf moved, as the others of a move did.
    const auto kindOf = [](const Step& part) {
      return part.kind == StepKind::kShelf ? StepKind::kMove : part.kind;
    };
    Step together;
    together.kind = kindOf(step.parts.front());
    bool oneKind = true;
    for (const Step& part : step.parts) {
      // A move of 2 maps with a shelf part of 1 reads "Move of 3 Maps"; a Trash part of 1 more
      // makes it "Change of 4 Maps".
      oneKind = oneKind && kindOf(part) == together.kind;
      together.maps.insert(together.maps.end(), part.maps.begin(), part.maps.end());
      // Only a shelf part counts its parked maps; an install's parked versions merely made room
      // and stay out of the count.
      if (part.kind == StepKind::kShelf) {
        for (const ParkedVersion& parked : part.parked) {
          together.maps.push_back(parked.map);
        }
      }
    }
    return oneKind ? StepName(together) : "Change of " + Maps(together.maps.size());
  }
  switch (step.kind) {
    case StepKind::kMove:
      return "Move of " + Maps(step.maps.size());
    case StepKind::kTrash:
      return "Move to Trash of " + Maps(step.maps.size());
    case StepKind::kInstall:
      return "Install of " + Maps(step.maps.size());
    case StepKind::kMapSet:
      return "Switch to Map Set \"" + step.setName + "\"";
    case StepKind::kNotes:
      return step.notes != nullptr ? step.notes->Name() : std::string{};
    case StepKind::kShelf:
      return "Move of " + Maps(step.parked.size());
    case StepKind::kParts:
      break;
  }
  return {};
}

bool EmptyStep(const Step& step) {
  return step.maps.empty() && step.cameIn.empty() && step.parked.empty() && step.notes == nullptr &&
         std::all_of(step.parts.begin(), step.parts.end(), EmptyStep);
}

void History::Record(Step step) {
  // Cleared here and not in Push, so that redoing one step through PushDone keeps the others
  // waiting to be redone.
  undone_.clear();
  Push(done_, std::move(step));
}

Step History::TakeUndo() {
  // The list must not be empty: callers need a non-null NextUndo first, as TakeRedo needs
  // NextRedo.
  Step step = std::move(done_.back());
  done_.pop_back();
  return step;
}

Step History::TakeRedo() {
  Step step = std::move(undone_.back());
  undone_.pop_back();
  return step;
}

void History::Push(std::vector<Step>& steps, Step step) {
  // Empty parts go first, so a step that was only partly carried out keeps just the parts that
  // hold something.
  std::erase_if(step.parts, EmptyStep);
  if (EmptyStep(step)) {
    return;
  }
  steps.push_back(std::move(step));
  if (steps.size() > kKept) {
    steps.erase(steps.begin());
  }
}

StepMap StampedMap(platform::Directory& folder, MapKey key, const std::vector<std::string>& names) {
  StepMap map{std::move(key), {}, {}};
  map.files.reserve(names.size());
  for (const std::string& name : names) {
    map.files.push_back({name, folder.Stamp(name).value_or(platform::FileStamp{}), {}});
  }
  return map;
}

StepMap StampedAsMoved(const MovedMaps& moved, std::size_t index) {
  const auto& [key, names] = moved.maps[index];
  StepMap map{key, {}, {}};
  map.files.reserve(names.size());
  for (std::size_t file = 0; file < names.size(); ++file) {
    // The stamps may be fewer than the maps or files, so both levels are bounds-checked; `index`
    // itself must lie within `moved.maps`.
    const auto* stamps = index < moved.stamps.size() ? &moved.stamps[index] : nullptr;
    map.files.push_back({names[file],
                         stamps != nullptr && file < stamps->size() && (*stamps)[file]
                             ? *(*stamps)[file]
                             : platform::FileStamp{},
                         {}});
  }
  return map;
}

}  // namespace vexim
