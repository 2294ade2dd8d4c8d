// SPDX-License-Identifier: GPL-3.0-or-later
#include "working_folder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/session.h"
#include "ui/single_instance.h"

namespace vexim::uitest {

// Builds a throwaway directory for one test, makes it the process's current one and points
// environment variables into a second temporary folder, until the destructor undoes both. The
// write functions fill the directory with settings and map descriptors, and the read functions
// look at what the program left there. The free functions read a session's widgets and send them
// clicks, drops and files. Directory and environment belong to the whole process, so folders that
// overlap in time must go in reverse order of their making.
WorkingFolder::WorkingFolder() : previous_(QDir::currentPath()) {
  valid_ = dir_.isValid() && state_.isValid() && QDir(dir_.path()).mkdir(QStringLiteral("game")) &&
           QDir(dir_.path()).mkdir(QStringLiteral("backup")) && QDir::setCurrent(dir_.path());
  // The journals of this test's operations, apart from the player's and from other tests'.
  // Windows keeps them under the local application data folder, whose names ignore case.
  setEnvironment("XDG_STATE_HOME", state_.path());
  // The player's notes and saved sets too: each test starts with none.
  const QString data = state_.filePath(QStringLiteral("data"));
  QDir().mkpath(data);
  setEnvironment("XDG_DATA_HOME", data);
#ifdef _WIN32
  setEnvironment("LOCALAPPDATA", state_.path());
  setEnvironment("APPDATA", data);
#endif
}

WorkingFolder::~WorkingFolder() {
  // Runs before dir_ is destroyed and removed; Windows refuses to delete a process's current
  // directory.
  QDir::setCurrent(previous_);
  // Last set, first put back: a variable set twice gets its value from before the first.
  for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
    // Null means the variable was not set, so it is removed again. After keepTrashHere(),
    // XDG_DATA_HOME has two entries: the newer restores the constructor's path, the older the
    // value from before the test.
    it->second.isNull() ? qunsetenv(it->first) : qputenv(it->first, it->second);
  }
}

void WorkingFolder::setEnvironment(const char* name, const QString& value) {
  // Only the pointer to the name is kept, so it must outlive this object, as a string literal
  // does.
  savedEnvironment_.emplace_back(name, qgetenv(name));
  qputenv(name, QFile::encodeName(value));
}

QString WorkingFolder::keepTrashHere() {
  const QString home = state_.filePath(QStringLiteral("home"));
  // This is the place XDG_DATA_HOME defaults to under HOME, so both variables lead to the same
  // folder. It replaces the constructor's data folder: what was saved there before this call is no
  // longer found.
  const QString data = home + QStringLiteral("/.local/share");
  QDir().mkpath(data);
#ifdef _WIN32
  // The roaming application data, where Windows keeps the saved map sets. The Recycle Bin is
  // the system's own and goes nowhere else.
  setEnvironment("APPDATA", data);
  return {};
#else
  setEnvironment("HOME", home);
  setEnvironment("XDG_DATA_HOME", data);
  // Only the path is given; the Trash folder itself is not made here.
  return data + QStringLiteral("/Trash");
#endif
}

void WorkingFolder::keepNoTrash() {
  QFile file(state_.filePath(QStringLiteral("not a folder")));
  if (!file.open(QIODevice::WriteOnly)) {
    throw std::runtime_error("cannot write the file that stands where a folder would");
  }
  // The path runs through a regular file, so making a folder there fails even for a privileged
  // user, whom a read-only folder would not stop.
  setEnvironment("XDG_DATA_HOME", file.fileName() + QStringLiteral("/share"));
}

bool RunsUnderWine() {
#ifdef _WIN32
  // Every Windows process has ntdll loaded, so this takes no new reference and nothing has to be
  // freed.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

QString WorkingFolder::statePath(const QString& relative) const {
  return relative.isEmpty() ? state_.path() : state_.filePath(relative);
}

QString WorkingFolder::path(const QString& relative) const {
  return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QByteArray SettingsText(const QString& game, const QString& backup, const SettingsLines& settings) {
  const auto flag = [](bool on) { return QByteArray(on ? "1" : "0"); };
  // With default settings the last three lines are "0  bEXIT_ON_LAUNCH", "1  bTVK_IN_LIST" and "1
  // bSORT_BY_FILE".
  return "VEXIM\r\nVERSION 1.1\r\n" + QFile::encodeName(game) + "\r\n" + QFile::encodeName(backup) +
         "\r\n" + flag(settings.exitOnLaunch) + "  bEXIT_ON_LAUNCH\r\n" +
         flag(settings.stockLevels) + "  bTVK_IN_LIST\r\n" + flag(settings.sortByFile) +
         "  bSORT_BY_FILE\r\n";
}

void WorkingFolder::writeSettings(const SettingsLines& settings) {
  // An empty directory is replaced here, so a file with an empty directory line has to come from
  // SettingsText() and writeFile().
  const QString game =
      settings.gameDirectory.isEmpty() ? path(QStringLiteral("game")) : settings.gameDirectory;
  const QString backup = settings.backupDirectory.isEmpty() ? path(QStringLiteral("backup"))
                                                            : settings.backupDirectory;
  writeFile(QStringLiteral("Vexim.ini"), SettingsText(game, backup, settings));
}

void WorkingFolder::writeFile(const QString& relative, const QByteArray& bytes) {
  QFile file(path(relative));
  // Truncating leaves no tail of a longer earlier file, and the size check catches a short write.
  // The parent folder must exist already.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + relative.toStdString());
  }
}

void WorkingFolder::writeDescriptor(const QString& relative, const QByteArray& levelName) {
  writeFile(relative, "[level]\r\nNAME:   " + levelName + "\r\nPLAYERS: 8\r\n");
}

void WorkingFolder::writeMaps(const QString& folder, const QByteArrayList& maps) {
  for (const QByteArray& map : maps) {
    // Splits at the first '=', so "a.map=Big=One" gives the file "a.map" and the level name
    // "Big=One". An entry needs its '=': without one the file name comes out empty.
    const qsizetype split = map.indexOf('=');
    writeDescriptor(folder + QLatin1Char('/') + QString::fromUtf8(map.left(split)),
                    map.mid(split + 1));
  }
}

QByteArray WorkingFolder::read(const QString& relative) const {
  QFile file(path(relative));
  // A file that cannot be opened reads like an empty one; exists() tells a missing file apart.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WorkingFolder::exists(const QString& relative) const {
  return QFileInfo::exists(path(relative));
}

QStringList WorkingFolder::entries(const QString& folder) const {
  QStringList names =
      QDir(path(folder))
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  // Sorts by character code, so capitals come before small letters: "B" before "a".
  names.sort();
  return names;
}

bool StartedUp(const Session& session) {
  const auto* timer = session.mainWindow->findChild<QTimer*>(QStringLiteral("Timer1"));
  // A missing timer counts as not started, so startSession() times out instead of passing.
  return timer != nullptr && !timer->isActive();
}

QStringList Rows(const MapListBox& box) {
  QStringList rows;
  for (int row = 0; row < static_cast<int>(box.Count()); ++row) {
    rows.append(box.RowText(row));
  }
  return rows;
}

QStringList ControlPlaces(const QWidget& window) {
  QStringList places;
  for (const QWidget* child : window.findChildren<QWidget*>()) {
    // The anchors and the single digit keep out helper widgets that Qt makes itself, and also
    // names such as "Button12".
    if (QRegularExpression("^(Label|ListBox|Button|BitBtn|GroupBox|Bevel)\\d$")
            .match(child->objectName())
            .hasMatch()) {
      // Relative to the direct parent: a control inside a group box is measured from that box, not
      // from the window.
      const QRect r = child->geometry();
      places.append(QStringLiteral("%1 %2,%3 %4x%5")
                        .arg(child->objectName())
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height()));
    }
  }
  places.sort();
  return places;
}

int RowOf(const MapListBox& box, const QString& text) {
  // An exact match; of several equal rows the first is given.
  return static_cast<int>(Rows(box).indexOf(text));
}

void ClickRow(MapListBox& box, int row, Qt::KeyboardModifiers modifiers) {
  const QModelIndex index = box.model()->index(row, 0);
  // visualRect() is in viewport coordinates, so a row scrolled out of view must be brought in
  // first or the click would miss it.
  box.scrollTo(index);
  QTest::mouseClick(box.viewport(), Qt::LeftButton, modifiers, box.visualRect(index).center());
}

void DoubleClickRow(MapListBox& box, int row) {
  const QModelIndex index = box.model()->index(row, 0);
  box.scrollTo(index);
  QTest::mouseDClick(box.viewport(), Qt::LeftButton, Qt::NoModifier,
                     box.visualRect(index).center());
}

QStringList SelectedTexts(const MapListBox& box) {
  QStringList texts;
  for (const std::size_t row : box.SelectedRows()) {
    texts.append(box.RowText(static_cast<int>(row)));
  }
  return texts;
}

bool DropFiles(MapListBox& box, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) {
    urls.append(QUrl::fromLocalFile(path));
  }
  data.setUrls(urls);
  QWidget* viewport = box.viewport();
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent() delivers before it returns, so the events can share the local mime data. All three
  // stages are sent even if the list refuses an earlier one, and the result needs each of them
  // accepted.
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

bool HandOverAsAnotherStart(const QString& name, const QStringList& files) {
  std::atomic<bool> handed = false;
  std::unique_ptr<QThread> start(
      QThread::create([&] { handed = HandToRunningInstance(name, files); }));
  start->start();
  // Waits up to 10 ms at a time and handles events in between. A plain wait could block both
  // sides, since the listening window is served by this thread. The loop ends only when the thread
  // has finished, so the result is final and the QThread may be destroyed.
  while (!start->wait(QDeadlineTimer(10))) {
    QCoreApplication::processEvents();
  }
  return handed;
}

}  // namespace vexim::uitest
