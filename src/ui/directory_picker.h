// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The directory picker that Setup's "Browse..." buttons open. It has one open directory, which
// is also the process's working directory from the moment it is opened; a single click only
// highlights a row, a double click or Enter opens it.

#include <memory>
#include <string>

#include "ui/dialog.h"

class QListWidgetItem;

namespace Ui {
class DirectoryPicker;
}

namespace vexim {

namespace platform {
class System;
}

class DirectoryPicker final : public Dialog {
  Q_OBJECT

 public:
  // Opens over `owner`, Setup; lists and enters directories through `system`.
  DirectoryPicker(QWidget& owner, platform::System& system);
  ~DirectoryPicker() override;

  // Shows the picker over Setup, which it holds disabled, on the directory it showed last,
  // listed afresh.
  void OpenPicker();

  // The open directory, a full path as the system reports a working directory: the root with
  // its trailing separator, any other directory without one.
  const std::string& OpenDirectory() const { return openDirectory_; }

 signals:
  // "OK": the open directory, as text for Setup's field.
  void picked(const QString& directory);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onOkClicked();
  void onCancelClicked();
  void onDirectoryRowOpened(QListWidgetItem* item);
  void onDriveChosen(int index);

  // Makes `path` the working directory and the open directory. When it cannot be entered the
  // user is told and everything stays as it was.
  bool OpenDirectoryAt(const std::string& path);
  void ListOpenDirectory();
  void ListDrives();
  void ShowDriveOfOpenDirectory();

  platform::System& system_;
  std::unique_ptr<Ui::DirectoryPicker> ui;
  std::string openDirectory_;
  // The drive box's entry for the open directory.
  int shownDrive_ = -1;
};

}  // namespace vexim
