// SPDX-License-Identifier: GPL-3.0-or-later
// What every system shares of the desktop's Trash: where the record of a trashed file lies (a
// freedesktop.org .trashinfo, or the Recycle Bin's $I file on Windows), and how a file with such
// a record comes back.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/platform.h"
#include "core/text.h"

namespace vexim::platform {

namespace {

// A path's folder and its last name; an empty name where it has no separator or ends in one.
std::pair<std::string, std::string> Split(std::string_view path) {
  const std::size_t cut = path.rfind(kPathSeparator);
  if (cut == std::string_view::npos) {
    return {};
  }
  return {std::string(path.substr(0, cut == 0 ? 1 : cut)), std::string(path.substr(cut + 1))};
}

// In the one ASCII case fold, whatever the locale says.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

}  // namespace

std::string RecycleBinRecordOf(std::string_view pathInBin) {
  // <volume>\$Recycle.Bin\<the user's SID>\$R<random><extension>, the record $I<same> beside it.
  const std::size_t nameCut = pathInBin.rfind('\\');
  if (nameCut == std::string_view::npos || nameCut == 0) {
    return {};
  }
  const std::string_view name = pathInBin.substr(nameCut + 1);
  const std::size_t sidCut = pathInBin.rfind('\\', nameCut - 1);
  if (sidCut == std::string_view::npos || sidCut == 0) {
    return {};
  }
  const std::string_view sid = pathInBin.substr(sidCut + 1, nameCut - sidCut - 1);
  const std::size_t binCut = pathInBin.rfind('\\', sidCut - 1);
  if (binCut == std::string_view::npos) {
    return {};
  }
  const std::string_view bin = pathInBin.substr(binCut + 1, sidCut - binCut - 1);
  if (!SameIgnoringAsciiCase(bin, "$Recycle.Bin") || sid.size() < 3 ||
      !SameIgnoringAsciiCase(sid.substr(0, 2), "S-") || name.size() < 3 || name[0] != '$' ||
      (name[1] != 'R' && name[1] != 'r')) {
    return {};
  }
  std::string record(pathInBin);
  record[nameCut + 2] = name[1] == 'R' ? 'I' : 'i';
  return record;
}

std::string TrashInfoPathOf(std::string_view pathInTrash) {
  if constexpr (kPathSeparator == '\\') {
    if (std::string record = RecycleBinRecordOf(pathInTrash); !record.empty()) {
      return record;
    }
  }
  const auto [folder, name] = Split(pathInTrash);
  constexpr std::string_view kFiles = "files";
  if (name.empty() || !folder.ends_with(kFiles) || folder.size() == kFiles.size() ||
      folder[folder.size() - kFiles.size() - 1] != kPathSeparator) {
    return {};
  }
  std::string info = folder.substr(0, folder.size() - kFiles.size());
  info += "info";
  info += kPathSeparator;
  info += name;
  info += ".trashinfo";
  return info;
}

std::optional<std::string> RestoreTrashedFile(System& system, const TrashedFile& file,
                                              const std::string& path) {
  if (file.path.empty()) {
    return std::string(kTrashPlaceNotTold);
  }
  const auto [trashFolder, trashName] = Split(file.path);
  const auto [folder, name] = Split(path);
  if (trashName.empty() || name.empty() || file.info.empty() ||
      file.info != TrashInfoPathOf(file.path)) {
    return "it is not in a Trash that files can be given back from";
  }
  auto from = system.OpenDirectory(trashFolder);
  auto to = system.OpenDirectory(folder);
  if (!from || !to) {
    return (from ? folder : trashFolder) + " cannot be opened";
  }
  // Looked at through the folder the rename is made from, right before it.
  if (file.stamp) {
    const std::optional<FileStamp> now = from->Stamp(trashName);
    if (!now && !from->Contains(trashName)) {
      return "it is no longer in the Trash";
    }
    if (now != file.stamp) {
      return std::string(kTrashedFileNotOurs);
    }
  }
  if (!from->MoveEntryAs(trashName, *to, name)) {
    return from->LastError();
  }
  // The file first, then its record: a stop in between leaves a record without its file, which
  // the desktops and Explorer pass over, never a file without its record.
  const auto [infoFolder, infoName] = Split(file.info);
  if (auto info = system.OpenDirectory(infoFolder)) {
    info->DeleteEntry(infoName);
  }
  return std::nullopt;
}

}  // namespace vexim::platform
