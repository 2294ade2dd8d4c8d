// SPDX-License-Identifier: GPL-3.0-or-later
// What every system shares of the desktop's Trash: where a trashed file's .trashinfo lies, and
// how a file of a freedesktop.org Trash comes back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/platform.h"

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

}  // namespace

std::string TrashInfoPathOf(std::string_view pathInTrash) {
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

std::optional<std::string> RestoreFromFreedesktopTrash(System& system, const TrashedFile& file,
                                                       const std::string& path) {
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
  if (!from->MoveEntryAs(trashName, *to, name)) {
    return from->LastError();
  }
  // The file first, then its .trashinfo: a stop in between leaves an info without its file,
  // which the desktops pass over, never a file without its info.
  const auto [infoFolder, infoName] = Split(file.info);
  if (auto info = system.OpenDirectory(infoFolder)) {
    info->DeleteEntry(infoName);
  }
  return std::nullopt;
}

}  // namespace vexim::platform
