// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_trash.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>
#include <variant>

#include "ui/platform/platform.h"

namespace vexim {

namespace {

// The words of the last refusal, per thread, as the system keeps its own: an install on its
// worker may ask while the window's thread trashes.
struct Refusal {
  bool last = false;  // the last call that failed here was one of the Trash's
  std::string words;
};
thread_local Refusal refusal;

std::nullopt_t Refuse(std::string words) {
  refusal = {true, std::move(words)};
  return std::nullopt;
}

}  // namespace

std::optional<platform::TrashedFile> DesktopTrash::MoveToTrash(const std::string& path) {
  // Names are bytes: one that does not come back whole from Qt's text would name another file.
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  if (QFile::encodeName(name).toStdString() != path) {
    return Refuse("its name cannot be handed to the Trash");
  }
  auto outcome = ui_platform::MoveToTrash(real_, name, path);
  if (auto* words = std::get_if<std::string>(&outcome)) {
    return Refuse(std::move(*words));
  }
  refusal.last = false;
  return std::get<platform::TrashedFile>(std::move(outcome));
}

bool DesktopTrash::RestoreFromTrash(const platform::TrashedFile& file, const std::string& path) {
  const std::optional<std::string> refused = platform::RestoreTrashedFile(real_, file, path);
  if (refused) {
    Refuse(*refused);
    return false;
  }
  refusal.last = false;
  return true;
}

std::string DesktopTrash::LastError() const {
  return refusal.last ? refusal.words : real_.LastError();
}

bool DesktopTrash::MakeDirectory(const std::string& path) {
  refusal.last = false;
  return real_.MakeDirectory(path);
}

bool DesktopTrash::RemoveEmptyDirectory(const std::string& path) {
  refusal.last = false;
  return real_.RemoveEmptyDirectory(path);
}

}  // namespace vexim
