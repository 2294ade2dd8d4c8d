// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window tests share: a working directory prepared the way a player's would be (a
// settings file, a game folder and a backup folder with maps), made the process's working
// directory for the length of one test, and small helpers to find and click widgets.

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vexim {
class MapListBox;
class Session;
}  // namespace vexim

namespace vexim::uitest {

struct SettingsLines {
  QString gameDirectory;    // empty: the folder's game/
  QString backupDirectory;  // empty: the folder's backup/
  bool exitOnLaunch = false;
  bool stockLevels = true;
  bool sortByFile = true;
};

class WorkingFolder {
 public:
  // Makes the folder with empty game/ and backup/ folders and enters it.
  WorkingFolder();
  // Goes back to the working directory from before.
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  bool isValid() const { return valid_; }
  QString path(const QString& relative = {}) const;
  // The state folder the program keeps its journals in during the test (XDG_STATE_HOME).
  QString statePath(const QString& relative = {}) const;
  // Points the desktop's Trash into this test's own folders until the folder goes: HOME and
  // XDG_DATA_HOME, by which Qt finds it, on the file system of the map folders. Gives the Trash.
  // The saved map sets go there too (XDG_DATA_HOME; APPDATA on Windows). On Windows the Recycle
  // Bin is the system's own and cannot be pointed anywhere: it is left as it is (Wine's stand-in
  // keeps the XDG_DATA_HOME it was started with), and no Trash is given.
  QString keepTrashHere();
  // Points XDG_DATA_HOME below a file, where no folder can be made and so no Trash either, until
  // the folder goes. Not on Windows, whose Recycle Bin follows no variable.
  void keepNoTrash();

  // Vexim.ini, seven CR LF lines.
  void writeSettings(const SettingsLines& settings = {});
  void writeFile(const QString& relative, const QByteArray& bytes);
  // A descriptor whose "NAME:" line (after a first line) gives the level name, CR LF ended.
  void writeDescriptor(const QString& relative, const QByteArray& levelName);
  // Maps from "file name=level name" entries: the descriptor is the entry's file.
  void writeMaps(const QString& folder, const QByteArrayList& maps);

  QByteArray read(const QString& relative) const;
  bool exists(const QString& relative) const;
  // The names in a folder, sorted, without "." and "..".
  QStringList entries(const QString& folder) const;

 private:
  // Sets an environment variable until the folder goes.
  void setEnvironment(const char* name, const QString& value);

  QTemporaryDir dir_;
  QTemporaryDir state_;
  QString previous_;
  // Each variable set, with its value from before (null where it was not set), in order.
  std::vector<std::pair<const char*, QByteArray>> savedEnvironment_;
  bool valid_ = false;
};

// The settings file's bytes for these settings.
QByteArray SettingsText(const QString& game, const QString& backup, const SettingsLines& settings);

// A child widget by its objectName; a missing one fails the test.
template <typename T>
T& Child(const QObject& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    throw std::runtime_error(std::string("no widget named ") + name);
  }
  return *child;
}

// Whether the test runs under Wine rather than on Windows itself (never elsewhere): Wine's
// shell lacks calls that Windows has.
bool RunsUnderWine();

// Whether the start-up sequence has run.
bool StartedUp(const Session& session);

QStringList Rows(const MapListBox& box);
// Where each of a window's numbered controls (its labels, lists, buttons, boxes) stands, as
// "Button1 208,160 81x25", sorted.
QStringList ControlPlaces(const QWidget& window);
// The index of the row showing `text`, or -1.
int RowOf(const MapListBox& box, const QString& text);
// A mouse click on a row, as the user makes it.
void ClickRow(MapListBox& box, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClickRow(MapListBox& box, int row);
// The texts of the selected rows, top to bottom.
QStringList SelectedTexts(const MapListBox& box);
// A drag of files from the file manager, let go over the list; whether the list took it.
bool DropFiles(MapListBox& box, const QStringList& paths);
// Hands the files to the window listening under `name` as a second start of the program does,
// from a thread of its own while this thread's events run, as in another process: a pipe's
// writer on Windows waits for the window to read. Whether the window took them.
bool HandOverAsAnotherStart(const QString& name, const QStringList& files);

}  // namespace vexim::uitest
