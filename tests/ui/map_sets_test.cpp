// SPDX-License-Identifier: GPL-3.0-or-later
// Map sets in the windows: the game folder saved as a set (Ctrl+S), a set file applied from the
// command line, a running window, a drop or the Map Sets window, the saved sets renamed,
// deleted and exported with their maps there, and a set a download carried offered once its maps
// are in. Every check that matters is on disk.

#include <archive.h>
#include <archive_entry.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "core/platform/platform.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_plan.h"
#include "test_zip.h"
#include "ui/apply_set_dialog.h"
#include "ui/install_dialog.h"
#include "ui/install_flow.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/map_set_flow.h"
#include "ui/map_sets_window.h"
#include "ui/player_notes.h"
#include "ui/set_name_dialog.h"
#include "ui/single_instance.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

QByteArray Descriptor(const QByteArray& levelName) {
  return "[level]\r\nNAME:   " + levelName + "\r\nPLAYERS: 8\r\n";
}

QString Sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A set's map as a file names it: its level name and each file's name and bytes.
struct SetMap {
  QByteArray level;
  std::vector<std::pair<QString, QByteArray>> files;
};

QByteArray SetText(const QString& name, const std::vector<SetMap>& maps) {
  QJsonArray list;
  for (const SetMap& map : maps) {
    QJsonArray files;
    for (const auto& [file, bytes] : map.files) {
      files.append(QJsonObject{{"name", file}, {"size", bytes.size()}, {"sha256", Sha256(bytes)}});
    }
    list.append(QJsonObject{{"name", QString::fromUtf8(map.level)}, {"files", files}});
  }
  return QJsonDocument(QJsonObject{{"vexim-set", 1}, {"name", name}, {"maps", list}}).toJson();
}

// The set's text with a friend's tags and stars on some of its maps, by level name.
QByteArray WithNotes(const QByteArray& text,
                     const std::map<QString, std::pair<QStringList, bool>>& notes) {
  QJsonObject set = QJsonDocument::fromJson(text).object();
  QJsonArray maps = set["maps"].toArray();
  for (qsizetype i = 0; i < maps.size(); ++i) {
    QJsonObject map = maps[i].toObject();
    if (const auto found = notes.find(map["name"].toString()); found != notes.end()) {
      map["tags"] = QJsonArray::fromStringList(found->second.first);
      map["favourite"] = found->second.second;
    }
    maps[i] = map;
  }
  set["maps"] = maps;
  return QJsonDocument(set).toJson();
}

std::vector<std::string> Tags(const PlayerNotes& notes, const std::string& key) {
  return notes.NotesOf(key).tags;
}

// The rows of one group of the plan, "name | note" each; "(left out)" where the group is.
QStringList Group(const QTreeWidget& tree, const QString& group) {
  for (int top = 0; top < tree.topLevelItemCount(); ++top) {
    const QTreeWidgetItem* item = tree.topLevelItem(top);
    if (item->data(0, Qt::UserRole).toString() != group) {
      continue;
    }
    QStringList rows;
    for (int child = 0; child < item->childCount(); ++child) {
      const QString note = item->child(child)->text(1);
      rows.append(note.isEmpty() ? item->child(child)->text(0)
                                 : item->child(child)->text(0) + " | " + note);
    }
    return rows;
  }
  return {QStringLiteral("(left out)")};
}

// Every row of the plan that names `level`, "group: name | note" each.
QStringList Naming(const QTreeWidget& tree, const QString& level) {
  QStringList rows;
  for (int top = 0; top < tree.topLevelItemCount(); ++top) {
    const QTreeWidgetItem* item = tree.topLevelItem(top);
    for (int child = 0; child < item->childCount(); ++child) {
      const QTreeWidgetItem* row = item->child(child);
      if (row->text(0) == level) {
        const QString note = row->text(1).isEmpty() ? QString() : " | " + row->text(1);
        rows.append(item->data(0, Qt::UserRole).toString() + ": " + level + note);
      }
    }
  }
  return rows;
}

// The groups' titles, each of which counts the rows below it.
QStringList GroupTitles(const QTreeWidget& tree) {
  QStringList titles;
  for (int top = 0; top < tree.topLevelItemCount(); ++top) {
    const QTreeWidgetItem* item = tree.topLevelItem(top);
    titles.append(item->text(0));
    if (!item->text(0).endsWith(QStringLiteral("(%1)").arg(item->childCount()))) {
      titles.append("(counted wrong)");
    }
  }
  return titles;
}

QStringList TableColumn(const QTreeWidget& table, int column) {
  QStringList texts;
  for (int row = 0; row < table.topLevelItemCount(); ++row) {
    texts.append(table.topLevelItem(row)->text(column));
  }
  return texts;
}

QMessageBox* Message(const QObject& parent, const char* name) {
  return parent.findChild<QMessageBox*>(QString::fromLatin1(name));
}

// The members of a zip with their bytes, read back with libarchive; "(unreadable)" where the
// zip does not read to its end.
std::map<QString, QByteArray> ZipMembers(const QString& path) {
  std::map<QString, QByteArray> members;
  struct archive* archive = archive_read_new();
  archive_read_support_format_zip(archive);
  if (archive_read_open_filename(archive, QFile::encodeName(path).constData(), 16384) !=
      ARCHIVE_OK) {
    archive_read_free(archive);
    return {{"(unreadable)", {}}};
  }
  struct archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while ((status = archive_read_next_header(archive, &entry)) == ARCHIVE_OK) {
    QByteArray bytes;
    char buffer[8192];
    la_ssize_t got = 0;
    while ((got = archive_read_data(archive, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<qsizetype>(got));
    }
    if (got < 0) {
      status = ARCHIVE_FATAL;
      break;
    }
    members[QString::fromUtf8(archive_entry_pathname(entry))] = bytes;
  }
  if (status != ARCHIVE_EOF) {
    members["(unreadable)"] = archive_error_string(archive);
  }
  archive_read_free(archive);
  return members;
}

}  // namespace

class MapSetsTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void saveWritesTheGameFoldersMaps();
  void unsafeNameIsRefusedInTheDialog_data();
  void unsafeNameIsRefusedInTheDialog();
  void replacingASetIsAsked();
  void saveCarriesTheNotesAndFindsThemUnderAnotherName();
  void applyShowsThePlanThenSwitchesAsOneStep();
  void yourVersionOfASetsMapGoesOutNamedOnce();
  void planNamesEachMapOnce_data();
  void planNamesEachMapOnce();
  void aMapOfOtherContentAloneKeepsItsGroup();
  void escapeMovesNothing();
  void applyAddsTheSetsTagsAndFavourites_data();
  void applyAddsTheSetsTagsAndFavourites();
  void aSetTheFolderMatchesAppliesForItsNotesAlone();
  void unreadableSetSaysWhyAndMovesNothing_data();
  void unreadableSetSaysWhyAndMovesNothing();
  void setFilesReachTheApplyWindow_data();
  void setFilesReachTheApplyWindow();
  void mapSetsWindowRenamesAndDeletes();
  void mapSetsWindowTellsTheGameFolderFromTheParked();
  void exportWritesTheSetsMapsIntoAZip_data();
  void exportWritesTheSetsMapsIntoAZip();
  void exportNeverReplacesAFile();
  void exportOfAnUnreadableSetSaysWhy();
  void installedZipOffersItsSet_data();
  void installedZipOffersItsSet();
  void applyTakesTheSetsMapFromTheShelf();
  void aDownloadsSetIsKeptOnceBesideTheOneOfItsName();
  void aFriendsEveningWithAnotherVersion();

 private:
  QString sets(const QString& file = {}) const;
  // The versions shelf's folder, beside the sets.
  QString shelf(const QString& file = {}) const;
  // The files of both map folders, as "folder/name".
  QStringList mapFiles() const;
  void writeSet(const QString& relative, const QByteArray& text);
  // A set among the player's saved ones, as `name`.vexset.
  void putSet(const QString& name, const QByteArray& text);
  // A set of Ash Valley as it is, Cedar from the backup folder, Dogwood with other content and
  // Elm, which is nowhere; the game folder's Birch is not in it.
  QByteArray lanNight(const QByteArrayList& alsoMissing = {}) const;
  QString home(const QString& file = {}) const;
  // Opens the Map Sets window, selects the set of that name and presses Alt+E: the dialog that
  // asks where the zip goes.
  QFileDialog* exportSet(const QString& name);
  SetNameDialog& saveDialog() const { return session_->mapSetFlow->SaveDialog(); }
  ApplySetDialog& applyDialog() const { return session_->mapSetFlow->ApplyDialog(); }
  void saveAs(const QString& name);
};

void MapSetsTest::init() {
  makeFolder();
  folder_->keepTrashHere();  // the sets folder too lies in the test's own XDG_DATA_HOME
  folder_->writeSettings();
  QVERIFY(QDir(folder_->path()).mkdir("downloads"));
  folder_->writeMaps("game", {"ash.rcm=Ash Valley", "birch.rcm=Birch"});
  folder_->writeFile("game/ash.lab", "ash level bytes");
  folder_->writeMaps("backup", {"cedar.rcm=Cedar", "dogwood.rcm=Dogwood"});
}

void MapSetsTest::cleanup() {
  endSession();
}

QString MapSetsTest::sets(const QString& file) const {
#ifdef _WIN32
  const QString folder = folder_->statePath("home/.local/share/Vexim/sets");  // under APPDATA
#else
  const QString folder = folder_->statePath("home/.local/share/vexim/sets");
#endif
  return file.isEmpty() ? folder : folder + "/" + file;
}

QString MapSetsTest::shelf(const QString& file) const {
  const QString folder = QFileInfo(sets()).path() + "/versions";
  return file.isEmpty() ? folder : folder + "/" + file;
}

QStringList MapSetsTest::mapFiles() const {
  QStringList files;
  for (const QString& side : {QStringLiteral("game"), QStringLiteral("backup")}) {
    for (const QString& name : folder_->entries(side)) {
      files.append(side + "/" + name);
    }
  }
  return files;
}

void MapSetsTest::writeSet(const QString& relative, const QByteArray& text) {
  folder_->writeFile(relative, text);
}

void MapSetsTest::putSet(const QString& name, const QByteArray& text) {
  QVERIFY(QDir().mkpath(sets()));
  QFile file(sets(name + ".vexset"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(text), text.size());
}

QByteArray MapSetsTest::lanNight(const QByteArrayList& alsoMissing) const {
  std::vector<SetMap> maps{
      {"Ash Valley",
       {{"ash.lab", folder_->read("game/ash.lab")}, {"ash.rcm", folder_->read("game/ash.rcm")}}},
      {"Cedar", {{"cedar.rcm", folder_->read("backup/cedar.rcm")}}},
      {"Dogwood", {{"dogwood.rcm", Descriptor("Dogwood, the friend's version")}}},
      {"Elm", {{"elm.rcm", Descriptor("Elm")}}}};
  for (const QByteArray& level : alsoMissing) {
    maps.push_back({level, {{QStringLiteral("extra%1.rcm").arg(maps.size()), Descriptor(level)}}});
  }
  return SetText("LAN night", maps);
}

QString MapSetsTest::home(const QString& file) const {
  const QString folder = folder_->statePath("home");
  return file.isEmpty() ? folder : folder + "/" + file;
}

QFileDialog* MapSetsTest::exportSet(const QString& name) {
#ifdef _WIN32
  // Windows takes the home folder from the user's profile, which no variable of the test's
  // moves: the test's own home stands in for it.
  session_->mapSetFlow->SetFirstZipFolder(home());
#endif
  [&] { QTRY_VERIFY(main().isActiveWindow()); }();
  QTest::keyClick(&main(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  MapSetsWindow& window = *session_->mapSets;
  [&] { QTRY_VERIFY(window.isVisible()); }();
  auto& table = Child<QTreeWidget>(window, "SetTable");
  const QList<QTreeWidgetItem*> rows = table.findItems(name, Qt::MatchExactly);
  if (!rows.isEmpty()) {
    table.setCurrentItem(rows.front());
  }
  [&] { QTRY_VERIFY(window.isActiveWindow()); }();
  QTest::keyClick(&table, Qt::Key_E, Qt::AltModifier);
  QFileDialog* dialog = nullptr;
  [&] {
    QTRY_VERIFY((dialog = main().findChild<QFileDialog*>("ExportZipDialog")) != nullptr &&
                dialog->isVisible());
  }();
  return dialog;
}

void MapSetsTest::saveAs(const QString& name) {
  QTRY_VERIFY(main().isActiveWindow());
  QTest::keyClick(&main(), Qt::Key_S, Qt::ControlModifier);
  QTRY_VERIFY(saveDialog().isVisible());
  auto& edit = Child<QLineEdit>(saveDialog(), "SetNameEdit");
  QTRY_COMPARE(QApplication::focusWidget(), &edit);
  edit.selectAll();
  QTest::keyClicks(&edit, name);
  QTest::keyClick(&edit, Qt::Key_Return);
}

// Ctrl+S, a name and Return: the game folder's custom maps, never the stock levels nor the
// backup folder's, each file with its size and SHA-256, and a note that says where it went.
void MapSetsTest::saveWritesTheGameFoldersMaps() {
  startSession();
  saveAs("LAN night");
  QTRY_VERIFY(QFile::exists(sets("LAN night.vexset")));
  QTRY_VERIFY(main().isEnabled());
  QVERIFY(!saveDialog().isVisible());

  QFile file(sets("LAN night.vexset"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QJsonObject set = QJsonDocument::fromJson(file.readAll()).object();
  QCOMPARE(set["vexim-set"].toInt(), 1);
  QCOMPARE(set["name"].toString(), QStringLiteral("LAN night"));
  std::map<QString, QStringList> maps;
  for (const QJsonValue map : set["maps"].toArray()) {
    QStringList files;
    for (const QJsonValue f : map["files"].toArray()) {
      files.append(QStringLiteral("%1 %2 %3")
                       .arg(f["name"].toString())
                       .arg(f["size"].toInteger())
                       .arg(f["sha256"].toString()));
    }
    maps[map["name"].toString()] = files;
  }
  const auto line = [this](const QString& name) {
    const QByteArray bytes = folder_->read("game/" + name);
    return QStringLiteral("%1 %2 %3").arg(name).arg(bytes.size()).arg(Sha256(bytes));
  };
  QCOMPARE(maps, (std::map<QString, QStringList>{
                     {"Ash Valley", {line("ash.lab"), line("ash.rcm")}},
                     {"Birch", {line("birch.rcm")}},
                 }));

  auto& note = Child<QLabel>(main(), "NewsNote");
  QVERIFY(note.isVisible());
  QVERIFY(note.text().contains("LAN night"));
  QVERIFY(note.toolTip().contains(QDir::toNativeSeparators(sets("LAN night.vexset"))));
  // The note itself says where the set went, for a reader who never points at it.
  QCOMPARE(note.accessibleName(),
           "Saved map set \"LAN night\" as " + QDir::toNativeSeparators(sets("LAN night.vexset")));
  QVERIFY(!Child<QLabel>(main(), "UndoNote").isVisible());
  // Saving moved nothing, so it is nothing to undo.
  QVERIFY(session_->library.history.NextUndo() == nullptr);
}

void MapSetsTest::unsafeNameIsRefusedInTheDialog_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("empty") << "";
  QTest::newRow("separator") << "LAN/night";
  QTest::newRow("back separator") << "LAN\\night";
  QTest::newRow("leading dot") << ".hidden";
  QTest::newRow("trailing blank") << "LAN ";
  QTest::newRow("device") << "com1.sets";
}

// The reason shows in the dialog, which stays open with the name, and nothing is written.
void MapSetsTest::unsafeNameIsRefusedInTheDialog() {
  QFETCH(QString, name);
  startSession();
  saveAs(name);
  auto& problem = Child<QLabel>(saveDialog(), "SetNameProblem");
  QTRY_VERIFY(problem.isVisible());
  const std::optional<std::string> reason = UnsafeSetNameReason(name.toStdString());
  QVERIFY(reason.has_value());
  QCOMPARE(problem.text(), QString::fromStdString(*reason));
  QVERIFY(saveDialog().isVisible());
  QCOMPARE(Child<QLineEdit>(saveDialog(), "SetNameEdit").text(), name);
  QVERIFY(!main().isEnabled());
  QTest::qWait(50);
  QVERIFY(!QDir(sets()).exists() || QDir(sets()).entryList(QDir::Files).isEmpty());

  // A name that can be taken goes through from the same dialog.
  auto& edit = Child<QLineEdit>(saveDialog(), "SetNameEdit");
  edit.selectAll();
  QTest::keyClicks(&edit, "LAN night");
  QVERIFY(!problem.isVisible());
  QTest::keyClick(&edit, Qt::Key_Return);
  QTRY_VERIFY(QFile::exists(sets("LAN night.vexset")));
}

// A set of the name is there: the player is asked; No keeps it and the dialog, Yes replaces it
// with the game folder as it is now.
void MapSetsTest::replacingASetIsAsked() {
  startSession();
  saveAs("LAN");
  QTRY_VERIFY(QFile::exists(sets("LAN.vexset")));
  QTRY_VERIFY(main().isEnabled());
  const QByteArray first = [this] {
    QFile file(sets("LAN.vexset"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  ClickRow(left(), RowOf(left(), "Birch"));
  QTest::mouseClick(&Child<QPushButton>(main(), "Button2"), Qt::LeftButton);  // "Remove ->"
  QVERIFY(folder_->exists("backup/birch.rcm"));

  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    saveAs("LAN");
    QMessageBox* question = nullptr;
    QTRY_VERIFY((question = Message(saveDialog(), "ReplaceSetQuestion")) != nullptr &&
                question->isVisible());
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
    QSignalSpy saved(session_->mapSetFlow.get(), &MapSetFlow::saved);
    question->button(answer)->click();
    if (answer == QMessageBox::Yes) {
      QTRY_COMPARE(saved.count(), 1);
    } else {
      QTRY_VERIFY(Message(saveDialog(), "ReplaceSetQuestion") == nullptr);
      QVERIFY(saveDialog().isVisible());
      QTest::qWait(50);
      QFile file(sets("LAN.vexset"));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), first);
      QTest::mouseClick(&Child<QPushButton>(saveDialog(), "CancelButton"), Qt::LeftButton);
      QVERIFY(main().isEnabled());
      QCOMPARE(saved.count(), 0);
    }
  }
  QVERIFY(main().isEnabled());
  auto read = ReadMapSetFile(platform::NativeSystem(), sets("LAN.vexset").toStdString());
  QCOMPARE(read.index(), std::size_t{0});
  const MapSet& set = std::get<MapSet>(read);
  QCOMPARE(set.maps.size(), std::size_t{1});
  QCOMPARE(set.maps.front().name, std::string("Ash Valley"));
  QCOMPARE(QDir(sets()).entryList(QDir::Files), QStringList{"LAN.vexset"});
}

// A saved set carries each map's tags and star, and a map without them carries neither field.
// Saving told the notes each map's content: the same map put back under another name takes its
// notes, and the next set carries them.
void MapSetsTest::saveCarriesTheNotesAndFindsThemUnderAnotherName() {
  startSession();
  PlayerNotes& notes = session_->notes;
  QVERIFY(notes.Available());
  QVERIFY(notes.SetFavourite({"ASH"}, true));
  QVERIFY(notes.ChangeTags({"ASH"}, {"lan", "2v2"}, {}));
  saveAs("LAN");
  QTRY_VERIFY(QFile::exists(sets("LAN.vexset")));
  QTRY_VERIFY(main().isEnabled());
  QFile file(sets("LAN.vexset"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  std::map<QString, QJsonObject> maps;
  for (const QJsonValue map : QJsonDocument::fromJson(file.readAll()).object()["maps"].toArray()) {
    maps[map["name"].toString()] = map.toObject();
  }
  QCOMPARE(maps["Ash Valley"]["tags"].toArray(), (QJsonArray{"lan", "2v2"}));
  QCOMPARE(maps["Ash Valley"]["favourite"], QJsonValue(true));
  QCOMPARE(maps["Birch"].keys(), (QStringList{"files", "name"}));

  // Ash Valley leaves and comes back as ash2: a map the notes never knew, of known content.
  for (const char* extension : {".rcm", ".lab"}) {
    QVERIFY(QFile::rename(folder_->path(QStringLiteral("game/ash") + extension),
                          folder_->path(QStringLiteral("game/ash2") + extension)));
  }
  QTest::keyClick(&left(), Qt::Key_F5);
  QTRY_VERIFY(std::ranges::count(session_->library.Side(GameSide).keys, "ASH2") == 1);
  QVERIFY(!notes.NotesOf("ASH2").HasPlayersOwn());
  saveAs("LAN again");
  QTRY_VERIFY(QFile::exists(sets("LAN again.vexset")));
  QTRY_VERIFY(main().isEnabled());
  QCOMPARE(Tags(notes, "ASH2"), (std::vector<std::string>{"lan", "2v2"}));
  QVERIFY(notes.NotesOf("ASH2").favourite);
  auto read = ReadMapSetFile(platform::NativeSystem(), sets("LAN again.vexset").toStdString());
  QCOMPARE(read.index(), std::size_t{0});
  const MapSet& again = std::get<MapSet>(read);
  const auto ash2 = std::ranges::find(again.maps, MapKey("ASH2"), &KeyOfSetMap);
  QVERIFY(ash2 != again.maps.end());
  QCOMPARE(ash2->tags, (std::vector<std::string>{"lan", "2v2"}));
  QVERIFY(ash2->favourite);
}

// The plan shows every group before anything moves; Return applies it; the folders then hold
// the set's maps found by content, the rest whole in the backup folder; one Ctrl+Z takes the
// whole switch back.
void MapSetsTest::applyShowsThePlanThenSwitchesAsOneStep() {
  writeSet("downloads/lan.vexset", lanNight());
  startSession();
  const QStringList before = mapFiles();
  QVERIFY(DropFiles(right(), {folder_->path("downloads/lan.vexset")}));
  QTRY_VERIFY(applyDialog().isVisible());
  QVERIFY(session_->install->Dialog() == nullptr);  // a set is not installed
  QCOMPARE(applyDialog().windowTitle(), QStringLiteral("Apply Map Set"));
  QVERIFY(!main().isEnabled());

  const auto& tree = Child<QTreeWidget>(applyDialog(), "SetPlanTree");
  QCOMPARE(Group(tree, "ComingIn"), QStringList{"Cedar"});
  QCOMPARE(Group(tree, "GoingOut"), QStringList{"Birch"});
  QCOMPARE(Group(tree, "Missing"),
           (QStringList{"Dogwood | Another version is in the backup folder", "Elm"}));
  QCOMPARE(Group(tree, "OtherContent"), QStringList{"(left out)"});
  QCOMPARE(Group(tree, "Staying"), QStringList{"Ash Valley"});
  QCOMPARE(Group(tree, "Blocked"), QStringList{"(left out)"});
  // Ash Valley and Cedar beside the game's eleven stock levels, as the list counts them.
  QCOMPARE(Child<QLabel>(applyDialog(), "SetCountLabel").text(),
           QStringLiteral("The game folder will hold 13 of 100 maps."));
  QCOMPARE(mapFiles(), before);

  auto& apply = Child<QPushButton>(applyDialog(), "ApplyButton");
  QVERIFY(apply.isDefault());
  QTRY_COMPARE(QApplication::focusWidget(), &apply);
  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::keyClick(&apply, Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QVERIFY(main().isEnabled());
  QCOMPARE(mapFiles(), (QStringList{"game/ash.lab", "game/ash.rcm", "game/cedar.rcm",
                                    "backup/birch.rcm", "backup/dogwood.rcm"}));
  QVERIFY(Rows(left()).contains("Cedar"));
  QVERIFY(!Rows(left()).contains("Birch"));
  QVERIFY(Rows(right()).contains("Birch"));
  auto& undoNote = Child<QLabel>(main(), "UndoNote");
  QVERIFY(undoNote.isVisible());
  // Said whole to a screen reader and in the tooltip; on the window, shortened where the note's
  // two lines between the buttons cannot hold it.
  const QString said = QStringLiteral("Ctrl+Z undoes the Switch to Map Set \"LAN night\"");
  QCOMPARE(undoNote.accessibleName(), said);
  QCOMPARE(undoNote.toolTip(), said);
  QVERIFY(undoNote.text() == said || undoNote.text().contains(QChar(0x2026)));
  QVERIFY(undoNote.fontMetrics()
              .boundingRect(undoNote.contentsRect(), Qt::AlignCenter | Qt::TextWordWrap,
                            undoNote.text())
              .height() <= undoNote.contentsRect().height());

  QTest::keyClick(&main(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_COMPARE(mapFiles(), before);
  QVERIFY(Rows(left()).contains("Birch"));
  QVERIFY(!Rows(left()).contains("Cedar"));
}

// A friend's set names Dust Bowl, and the player's own dustbowl.rcm holds other content; the
// set's is in neither folder. The plan names Dust Bowl once, going out as the player's version,
// and Return moves out just what the group counts.
void MapSetsTest::yourVersionOfASetsMapGoesOutNamedOnce() {
  folder_->writeDescriptor("game/dustbowl.rcm", "Dust Bowl");
  writeSet(
      "downloads/dust.vexset",
      SetText("Dust", {{"Dust Bowl", {{"dustbowl.rcm", Descriptor("Dust Bowl") + "X: 1\r\n"}}}}));
  startSession();
  session_->mapSetFlow->Offer({folder_->path("downloads/dust.vexset")});
  QTRY_VERIFY(applyDialog().isVisible());

  const auto& tree = Child<QTreeWidget>(applyDialog(), "SetPlanTree");
  const QString yours = "Dust Bowl | Your version; the set's is in neither folder";
  QCOMPARE(Naming(tree, "Dust Bowl"), QStringList{"GoingOut: " + yours});
  QCOMPARE(Group(tree, "GoingOut"), (QStringList{"Ash Valley", "Birch", yours}));
  QCOMPARE(GroupTitles(tree), QStringList{"Go out to the backup folder (3)"});
  QCOMPARE(Child<QLabel>(applyDialog(), "SetCountLabel").text(),
           QStringLiteral("The game folder will hold 11 of 100 maps."));

  auto& apply = Child<QPushButton>(applyDialog(), "ApplyButton");
  QTRY_COMPARE(QApplication::focusWidget(), &apply);
  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::keyClick(&apply, Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(mapFiles(),
           (QStringList{"backup/ash.lab", "backup/ash.rcm", "backup/birch.rcm", "backup/cedar.rcm",
                        "backup/dogwood.rcm", "backup/dustbowl.rcm"}));
  QCOMPARE(folder_->read("backup/dustbowl.rcm"), Descriptor("Dust Bowl"));
}

void MapSetsTest::planNamesEachMapOnce_data() {
  // Dust Bowl's descriptor in each folder: the player's, the set's, another, or none.
  QTest::addColumn<QString>("inGame");
  QTest::addColumn<QString>("inBackup");
  QTest::addColumn<bool>("inSet");
  QTest::addColumn<QString>("named");
  const QString player = "player's", sets = "set's", another = "another", none;
  const QString yours = "Your version; the set's is in neither folder";
  QTest::newRow("yours, another in the backup folder")
      << player << another << true << "Blocked: Dust Bowl | " + yours;
  QTest::newRow("yours, the set's in the backup folder")
      << player << sets << true
      << "Blocked: Dust Bowl | Your version; the set's stays in the backup folder";
  QTest::newRow("another in the backup folder")
      << none << another << true << "Missing: Dust Bowl | Another version is in the backup folder";
  QTest::newRow("only going out") << player << none << false << "GoingOut: Dust Bowl";
  QTest::newRow("only held back") << player << another << false << "Blocked: Dust Bowl";
  QTest::newRow("only missing") << none << none << true << "Missing: Dust Bowl";
  QTest::newRow("only coming in") << none << sets << true << "ComingIn: Dust Bowl";
  QTest::newRow("only staying") << sets << none << true << "Staying: Dust Bowl";
}

// Wherever Dust Bowl stands, in the set or not, in either folder in any version, the plan
// names it in one group, and each group counts the rows it shows.
void MapSetsTest::planNamesEachMapOnce() {
  QFETCH(QString, inGame);
  QFETCH(QString, inBackup);
  QFETCH(bool, inSet);
  QFETCH(QString, named);
  const std::map<QString, QByteArray> versions{{"player's", Descriptor("Dust Bowl")},
                                               {"set's", Descriptor("Dust Bowl") + "X: 1\r\n"},
                                               {"another", Descriptor("Dust Bowl") + "X: 22\r\n"}};
  for (const auto& [side, version] :
       {std::pair{QStringLiteral("game"), inGame}, std::pair{QStringLiteral("backup"), inBackup}}) {
    if (!version.isEmpty()) {
      folder_->writeFile(side + "/dustbowl.rcm", versions.at(version));
    }
  }
  const SetMap dust{"Dust Bowl", {{"dustbowl.rcm", versions.at("set's")}}};
  const SetMap elm{"Elm", {{"elm.rcm", Descriptor("Elm")}}};
  writeSet("downloads/dust.vexset", SetText("Dust", {inSet ? dust : elm}));
  startSession();
  session_->mapSetFlow->Offer({folder_->path("downloads/dust.vexset")});
  QTRY_VERIFY(applyDialog().isVisible());

  const auto& tree = Child<QTreeWidget>(applyDialog(), "SetPlanTree");
  QCOMPARE(Naming(tree, "Dust Bowl"), QStringList{named});
  QVERIFY(!GroupTitles(tree).contains("(counted wrong)"));
  QTest::mouseClick(&Child<QPushButton>(applyDialog(), "CancelButton"), Qt::LeftButton);
  QTRY_VERIFY(main().isEnabled());
}

// A map of a set's name with other content that the plan names nowhere else keeps the group
// of its own, with the words that group has always had.
void MapSetsTest::aMapOfOtherContentAloneKeepsItsGroup() {
  startSession();
  MapSetPlan plan;
  plan.setName = "Dust";
  plan.otherContent.push_back({"DUSTBOWL", "Dust Bowl", BackupSide, false, {}});
  ApplySetDialog dialog(main());
  dialog.OpenPlan(plan, QStringLiteral("a test"));
  const auto& tree = Child<QTreeWidget>(dialog, "SetPlanTree");
  QCOMPARE(GroupTitles(tree), QStringList{"Of a set's name, with other content (1)"});
  QCOMPARE(Group(tree, "OtherContent"),
           QStringList{"Dust Bowl | in the backup folder: the right version is missing"});
  QTest::mouseClick(&Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
  QTRY_VERIFY(main().isEnabled());
}

// Escape in the plan closes it and moves nothing; the main window is the user's again.
void MapSetsTest::escapeMovesNothing() {
  writeSet("downloads/lan.vexset", lanNight());
  startSession();
  const QStringList before = mapFiles();
  session_->mapSetFlow->Offer({folder_->path("downloads/lan.vexset")});
  QTRY_VERIFY(applyDialog().isVisible());
  QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
              QApplication::focusWidget()->window() == &applyDialog());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!applyDialog().isVisible());
  QTRY_VERIFY(main().isEnabled());
  QTest::qWait(50);
  QCOMPARE(mapFiles(), before);
  QVERIFY(session_->library.history.NextUndo() == nullptr);
}

void MapSetsTest::applyAddsTheSetsTagsAndFavourites_data() {
  QTest::addColumn<bool>("add");
  QTest::newRow("checked") << true;
  QTest::newRow("unchecked") << false;
}

// A friend's set with their tags and stars: the player's copies of its maps, there already or
// coming in, take what they lack, as one step that Ctrl+Z takes back; a map of a set's name with
// other content, or one that is missing, takes nothing. Unchecked, the switch adds nothing.
void MapSetsTest::applyAddsTheSetsTagsAndFavourites() {
  QFETCH(bool, add);
  writeSet("downloads/lan.vexset", WithNotes(lanNight(), {{"Ash Valley", {{"lan", "2v2"}, true}},
                                                          {"Cedar", {{"ctf"}, false}},
                                                          {"Dogwood", {{"wrong"}, true}},
                                                          {"Elm", {{"nowhere"}, true}}}));
  startSession();
  PlayerNotes& notes = session_->notes;
  QVERIFY(notes.Available());
  QVERIFY(notes.ChangeTags({"ASH"}, {"LAN"}, {}));
  session_->mapSetFlow->Offer({folder_->path("downloads/lan.vexset")});
  QTRY_VERIFY(applyDialog().isVisible());
  // The plan is as it was without the notes.
  const auto& tree = Child<QTreeWidget>(applyDialog(), "SetPlanTree");
  QCOMPARE(Group(tree, "ComingIn"), QStringList{"Cedar"});
  QCOMPARE(Group(tree, "Staying"), QStringList{"Ash Valley"});
  auto& check = Child<QCheckBox>(applyDialog(), "AddSetNotesCheck");
  QVERIFY(check.isVisible());
  QVERIFY(check.isChecked());
  QCOMPARE(check.accessibleName(),
           QStringLiteral("Add the set's tags and favourites to my maps (2 maps)"));
  auto& apply = Child<QPushButton>(applyDialog(), "ApplyButton");
  QTRY_COMPARE(QApplication::focusWidget(), &apply);
  if (!add) {
    // A mnemonic presses its button a moment later, as a click shows.
    QTest::keyClick(&applyDialog(), Qt::Key_T, Qt::AltModifier);
    QTRY_VERIFY(!check.isChecked());
  }
  QVERIFY(apply.isEnabled());
  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::keyClick(&apply, Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QTRY_VERIFY(main().isEnabled());
  QVERIFY(folder_->exists("game/cedar.rcm"));
  QVERIFY(!notes.NotesOf("DOGWOOD").HasPlayersOwn());
  QVERIFY(!notes.NotesOf("ELM").HasPlayersOwn());
  if (!add) {
    QCOMPARE(Tags(notes, "ASH"), std::vector<std::string>{"LAN"});
    QVERIFY(!notes.NotesOf("ASH").favourite);
    QVERIFY(!notes.NotesOf("CEDAR").HasPlayersOwn());
    return;
  }
  // Nothing of the player's is taken or doubled: "lan" is their "LAN".
  QCOMPARE(Tags(notes, "ASH"), (std::vector<std::string>{"LAN", "2v2"}));
  QVERIFY(notes.NotesOf("ASH").favourite);
  QCOMPARE(Tags(notes, "CEDAR"), std::vector<std::string>{"ctf"});
  QVERIFY(!notes.NotesOf("CEDAR").favourite);

  QTest::keyClick(&main(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_COMPARE(Tags(notes, "ASH"), std::vector<std::string>{"LAN"});
  QVERIFY(!notes.NotesOf("ASH").favourite);
  QVERIFY(!notes.NotesOf("CEDAR").HasPlayersOwn());
  QVERIFY(folder_->exists("game/cedar.rcm"));  // the switch is a step of its own
}

// A set the game folder holds already moves nothing, and yet has tags to give: Apply gives
// them. Unchecked, there is nothing to apply and Return closes the window, as ever.
void MapSetsTest::aSetTheFolderMatchesAppliesForItsNotesAlone() {
  writeSet("downloads/ours.vexset",
           WithNotes(SetText("Ours", {{"Ash Valley",
                                       {{"ash.lab", folder_->read("game/ash.lab")},
                                        {"ash.rcm", folder_->read("game/ash.rcm")}}},
                                      {"Birch", {{"birch.rcm", folder_->read("game/birch.rcm")}}}}),
                     {{"Birch", {{"fun"}, false}}}));
  startSession();
  const QStringList before = mapFiles();
  session_->mapSetFlow->Offer({folder_->path("downloads/ours.vexset")});
  QTRY_VERIFY(applyDialog().isVisible());
  auto& check = Child<QCheckBox>(applyDialog(), "AddSetNotesCheck");
  auto& apply = Child<QPushButton>(applyDialog(), "ApplyButton");
  auto& cancel = Child<QPushButton>(applyDialog(), "CancelButton");
  QCOMPARE(check.text(), QStringLiteral("Add the set's &tags and favourites to my maps (1 map)"));
  QVERIFY(apply.isEnabled());
  QVERIFY(apply.isDefault());
  QTRY_COMPARE(QApplication::focusWidget(), &apply);
  QTest::keyClick(&applyDialog(), Qt::Key_T, Qt::AltModifier);
  QTRY_VERIFY(!apply.isEnabled());
  QVERIFY(cancel.isDefault());
  QTest::keyClick(&applyDialog(), Qt::Key_T, Qt::AltModifier);
  QTRY_VERIFY(apply.isEnabled());
  QVERIFY(apply.isDefault());

  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QTRY_VERIFY(main().isEnabled());
  QCOMPARE(Tags(session_->notes, "BIRCH"), std::vector<std::string>{"fun"});
  QCOMPARE(mapFiles(), before);
}

void MapSetsTest::unreadableSetSaysWhyAndMovesNothing_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("not JSON") << QByteArray("LAN night: ash, birch");
  QTest::newRow("newer format") << QByteArray(R"({"vexim-set": 2, "name": "LAN", "maps": []})");
  QTest::newRow("wrong type") << QByteArray(R"({"vexim-set": 1, "name": "LAN", "maps": {}})");
  QTest::newRow("file outside the folder")
      << QByteArray(R"({"vexim-set": 1, "name": "LAN", "maps": [{"name": "Ash", "files": [)"
                    R"({"name": "../ash.rcm", "size": 1, "sha256": ")" +
                    QByteArray(64, 'a') + R"("}]}]})");
  QTest::newRow("too big") << QByteArray(static_cast<qsizetype>(kMapSetMaxBytes) + 1, ' ');
}

// The reader's own words, with the file's path, over the main window; no map moves and no
// Apply window opens.
void MapSetsTest::unreadableSetSaysWhyAndMovesNothing() {
  QFETCH(QByteArray, text);
  writeSet("downloads/bad.vexset", text);
  startSession();
  const QStringList before = mapFiles();
  session_->mapSetFlow->Offer({folder_->path("downloads/bad.vexset")});
  QMessageBox* box = nullptr;
  QTRY_VERIFY((box = Message(main(), "MapSetUnreadable")) != nullptr && box->isVisible());
  const auto read =
      ReadMapSetFile(platform::NativeSystem(), folder_->path("downloads/bad.vexset").toStdString());
  QCOMPARE(read.index(), std::size_t{1});
  QVERIFY2(box->text().contains(QString::fromStdString(std::get<std::string>(read))),
           qPrintable(box->text()));
  QVERIFY(box->text().contains(folder_->path("downloads/bad.vexset")));
  QVERIFY(!applyDialog().isVisible());
  QCOMPARE(mapFiles(), before);
  box->button(QMessageBox::Ok)->click();
  QTRY_VERIFY(main().isEnabled());
}

void MapSetsTest::setFilesReachTheApplyWindow_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("command line") << "command line";
  QTest::newRow("running window") << "running window";
  QTest::newRow("drop on the game list") << "drop";
  QTest::newRow("Map Sets window") << "window";
}

// `vexim lan.vexset` (before the start-up has run), the same handed to a running window, a drop
// and the Map Sets window's Apply each open the plan of that file, and never the install.
void MapSetsTest::setFilesReachTheApplyWindow() {
  QFETCH(QString, way);
  writeSet("downloads/lan.vexset", lanNight());
  QString path = folder_->path("downloads/lan.vexset");
  std::unique_ptr<InstanceServer> server;
  if (way == "command line") {
    createSession();
    OfferCommandLine(*session_->install, {QStringLiteral("downloads/lan.vexset")});
    QVERIFY(!applyDialog().isVisible());
    QTRY_VERIFY(StartedUp(*session_));
  } else if (way == "running window") {
    const QString name = InstanceServerName();
    startSession();
    server = std::make_unique<InstanceServer>(name);
    session_->Serve(*server);
    QVERIFY(HandOverAsAnotherStart(name, {path}));
  } else if (way == "drop") {
    startSession();
    QVERIFY(DropFiles(left(), {path}));
  } else {
    QVERIFY(QDir().mkpath(sets()));
    QVERIFY(QFile::copy(path, sets("LAN night.vexset")));
    path = sets("LAN night.vexset");
    startSession();
    QTest::keyClick(&main(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(session_->mapSets->isVisible());
    QCOMPARE(session_->mapSets->windowTitle(), QStringLiteral("Map Sets"));
    QTest::mouseClick(&Child<QPushButton>(*session_->mapSets, "ApplySetButton"), Qt::LeftButton);
    QVERIFY(!session_->mapSets->isVisible());
  }
  QTRY_VERIFY(applyDialog().isVisible());
  QVERIFY(Child<QLabel>(applyDialog(), "SetSourceLabel")
              .text()
              .endsWith(QDir::toNativeSeparators(path)));
  QVERIFY(session_->install->Dialog() == nullptr);
  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(applyDialog(), "CancelButton"), Qt::LeftButton);
  QTRY_COMPARE(done.count(), 1);
  QVERIFY(main().isEnabled());
}

// Rename refuses a name another set has and then takes a free one, the set's own name with it;
// Delete asks, and No keeps the file.
void MapSetsTest::mapSetsWindowRenamesAndDeletes() {
  putSet("Alder", lanNight());
  putSet("Beech", SetText("Beech", {{"Birch", {{"birch.rcm", folder_->read("game/birch.rcm")}}}}));
  putSet("Broken", "not a set");
  startSession();

  QTest::keyClick(&main(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  MapSetsWindow& window = *session_->mapSets;
  QTRY_VERIFY(window.isVisible());
  auto& table = Child<QTreeWidget>(window, "SetTable");
  QCOMPARE(TableColumn(table, 0), (QStringList{"Alder", "Beech", "Broken"}));
  QCOMPARE(TableColumn(table, 1), (QStringList{"4", "1", "?"}));
  // By name: Ash Valley of the four is in the game folder, Cedar and Dogwood are parked in the
  // backup folder; Elm is nowhere.
  QCOMPARE(TableColumn(table, 2), (QStringList{"1", "1", "?"}));
  QCOMPARE(TableColumn(table, 3), (QStringList{"2", "0", "?"}));

  // "Alder" is selected first; Beech is taken.
  auto& rename = Child<QPushButton>(window, "RenameSetButton");
  SetNameDialog& renameDialog = *session_->renameSet;
  for (const QString& name : {QStringLiteral("Beech"), QStringLiteral("Cherry")}) {
    QTest::mouseClick(&rename, Qt::LeftButton);
    QTRY_VERIFY(renameDialog.isVisible());
    auto& edit = Child<QLineEdit>(renameDialog, "SetNameEdit");
    QCOMPARE(edit.text(), QStringLiteral("Alder"));
    edit.selectAll();
    QTest::keyClicks(&edit, name);
    QTest::keyClick(&edit, Qt::Key_Return);
    if (name == "Beech") {
      QVERIFY(renameDialog.isVisible());
      QVERIFY(Child<QLabel>(renameDialog, "SetNameProblem").text().contains("already there"));
      QTest::keyClick(&edit, Qt::Key_Escape);
      QVERIFY(!renameDialog.isVisible());
      QCOMPARE(QDir(sets()).entryList(QDir::Files),
               (QStringList{"Alder.vexset", "Beech.vexset", "Broken.vexset"}));
    }
  }
  QTRY_COMPARE(QDir(sets()).entryList(QDir::Files),
               (QStringList{"Beech.vexset", "Broken.vexset", "Cherry.vexset"}));
  auto renamed = ReadMapSetFile(platform::NativeSystem(), sets("Cherry.vexset").toStdString());
  QCOMPARE(renamed.index(), std::size_t{0});
  QCOMPARE(std::get<MapSet>(renamed).name, std::string("Cherry"));
  QCOMPARE(std::get<MapSet>(renamed).maps.size(), std::size_t{4});
  QCOMPARE(TableColumn(table, 0), (QStringList{"Beech", "Broken", "Cherry"}));
  QCOMPARE(table.currentItem()->text(0), QStringLiteral("Cherry"));

  // An unreadable set keeps its bytes under its new name.
  table.setCurrentItem(table.topLevelItem(1));
  QTest::mouseClick(&rename, Qt::LeftButton);
  QTRY_VERIFY(renameDialog.isVisible());
  auto& edit = Child<QLineEdit>(renameDialog, "SetNameEdit");
  edit.selectAll();
  QTest::keyClicks(&edit, "Mended");
  QTest::keyClick(&edit, Qt::Key_Return);
  QTRY_VERIFY(QFile::exists(sets("Mended.vexset")));
  QVERIFY(!QFile::exists(sets("Broken.vexset")));

  auto& remove = Child<QPushButton>(window, "DeleteSetButton");
  table.setCurrentItem(table.topLevelItem(0));
  QCOMPARE(table.currentItem()->text(0), QStringLiteral("Beech"));
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    QTest::mouseClick(&remove, Qt::LeftButton);
    QMessageBox* question = nullptr;
    QTRY_VERIFY((question = Message(window, "DeleteSetQuestion")) != nullptr &&
                question->isVisible());
    QVERIFY(question->text().contains("Beech"));
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
    question->button(answer)->click();
    QTRY_VERIFY(Message(window, "DeleteSetQuestion") == nullptr);
    QCOMPARE(QFile::exists(sets("Beech.vexset")), answer == QMessageBox::No);
  }
  QCOMPARE(TableColumn(table, 0), (QStringList{"Cherry", "Mended"}));
  // The maps a set names are never touched by what is done to the set.
  QCOMPARE(mapFiles(), (QStringList{"game/ash.lab", "game/ash.rcm", "game/birch.rcm",
                                    "backup/cedar.rcm", "backup/dogwood.rcm"}));
  QTest::keyClick(&table, Qt::Key_Escape);
  QVERIFY(!window.isVisible());
  QVERIFY(main().isEnabled());
}

// The table tells the set's maps in the game folder from those parked in the backup folder, to
// the eye and to a screen reader, and stays within the window at its smallest.
void MapSetsTest::mapSetsWindowTellsTheGameFolderFromTheParked() {
  // Birch in both folders counts where the game finds it.
  folder_->writeMaps("backup", {"birch.rcm=Birch"});
  putSet("Alder", lanNight());
  putSet("Beech", SetText("Beech", {{"Birch", {{"birch.rcm", folder_->read("game/birch.rcm")}}}}));
  startSession();

  QTest::keyClick(&main(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  MapSetsWindow& window = *session_->mapSets;
  QTRY_VERIFY(window.isVisible());
  auto& table = Child<QTreeWidget>(window, "SetTable");
  QCOMPARE(TableColumn(table, 0), (QStringList{"Alder", "Beech"}));
  QCOMPARE(TableColumn(table, 1), (QStringList{"4", "1"}));
  QCOMPARE(TableColumn(table, 2), (QStringList{"1", "1"}));
  QCOMPARE(TableColumn(table, 3), (QStringList{"2", "0"}));
  const QTreeWidgetItem* header = table.headerItem();
  QCOMPARE(header->text(2), QStringLiteral("In game"));
  QCOMPARE(header->text(3), QStringLiteral("Parked"));

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&table);
  QVERIFY(accessible != nullptr && accessible->tableInterface() != nullptr);
  QStringList heard;
  for (int column = 1; column <= 3; ++column) {
    QAccessibleInterface* cell = accessible->tableInterface()->cellAt(0, column);
    QVERIFY(cell != nullptr);
    heard.append(cell->text(QAccessible::Name));
  }
  QCOMPARE(heard, (QStringList{"4 maps", "1 in the game folder", "2 parked in the backup folder"}));

  window.resize(window.minimumSize());
  QTRY_COMPARE(window.size(), window.minimumSize());
  QVERIFY(!table.horizontalScrollBar()->isVisible());
  QVERIFY(table.header()->sectionSize(0) > table.header()->sectionSize(3));
  window.close();
}

void MapSetsTest::exportWritesTheSetsMapsIntoAZip_data() {
  QTest::addColumn<QByteArrayList>("alsoMissing");  // maps the set names beside LAN night's
  QTest::addColumn<QStringList>("leftOut");         // the lines the message lists
  const QString other = "Dogwood (here with other content)";
  QTest::newRow("one of other content, one missing")
      << QByteArrayList{} << QStringList{other, "Elm"};
  QTest::newRow("more than a handful left out")
      << QByteArrayList{"Fj\xc3\xb6rd", "Gum", "Hazel", "Ivy", "Juniper"}
      << QStringList{other, "Elm", QString::fromUtf8("Fj\xc3\xb6rd"), "Gum", "Hazel", "and 2 more"};
}

// Alt+E in the Map Sets window asks where the zip goes (the set's name in the home folder),
// Return writes it: the maps found here with the set's content, from either folder, under their
// names on disk, and the set's file; each map left out is listed, a handful at most, those here
// with other content marked. The folders stay as they were.
void MapSetsTest::exportWritesTheSetsMapsIntoAZip() {
  QFETCH(QByteArrayList, alsoMissing);
  QFETCH(QStringList, leftOut);
  QVERIFY(QDir().mkpath(sets()));
  QFile set(sets("LAN night.vexset"));
  QVERIFY(set.open(QIODevice::WriteOnly));
  set.write(lanNight(alsoMissing));
  set.close();
  startSession();
  session_->mapSetFlow->SetProgressDelay(0);
  const QStringList before = mapFiles();

  auto& button = Child<QPushButton>(*session_->mapSets, "ExportSetButton");
  QCOMPARE(button.accessibleName(), QStringLiteral("Export with maps"));
  QFileDialog* dialog = exportSet("LAN night");
  QVERIFY(dialog != nullptr);
  QVERIFY(!session_->mapSets->isVisible());
  QVERIFY(!main().isEnabled());
  QCOMPARE(dialog->selectedFiles(), QStringList{home("LAN night.zip")});
  QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
              QApplication::focusWidget()->window() == dialog);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  QMessageBox* box = nullptr;
  QTRY_VERIFY((box = Message(main(), "ExportLeftOut")) != nullptr && box->isVisible());
  const QStringList text = box->text().split('\n');
  QVERIFY2(text.front().startsWith(QDir::toNativeSeparators(home("LAN night.zip"))),
           qPrintable(box->text()));
  QCOMPARE(text.mid(1), leftOut);
  auto& note = Child<QLabel>(main(), "NewsNote");
  QVERIFY(note.isVisible());
  QVERIFY2(note.text().contains("LAN night.zip"), qPrintable(note.text()));
  QVERIFY2(note.toolTip().endsWith(QDir::toNativeSeparators(home("LAN night.zip"))),
           qPrintable(note.toolTip()));
  QCOMPARE(note.accessibleName(),
           "Exported map set \"LAN night\" as " + QDir::toNativeSeparators(home("LAN night.zip")));
  box->button(QMessageBox::Ok)->click();
  QTRY_VERIFY(main().isEnabled());

  const std::map<QString, QByteArray> members = ZipMembers(home("LAN night.zip"));
  QStringList names;
  for (const auto& [name, bytes] : members) {
    names.append(name);
  }
  QCOMPARE(names, (QStringList{"LAN night.vexset", "ash.lab", "ash.rcm", "cedar.rcm"}));
  QCOMPARE(members.at("ash.lab"), folder_->read("game/ash.lab"));
  QCOMPARE(members.at("ash.rcm"), folder_->read("game/ash.rcm"));
  QCOMPARE(members.at("cedar.rcm"), folder_->read("backup/cedar.rcm"));
  const QJsonObject carried = QJsonDocument::fromJson(members.at("LAN night.vexset")).object();
  QCOMPARE(carried["name"].toString(), QStringLiteral("LAN night"));
  QCOMPARE(carried["maps"].toArray().size(), 4 + alsoMissing.size());
  QCOMPARE(QDir(home()).entryList(QDir::Files), QStringList{"LAN night.zip"});
  QCOMPARE(mapFiles(), before);
  QVERIFY(session_->library.history.NextUndo() == nullptr);
}

// A file of the zip's name stays as it was, nothing is written beside it, and the player is
// asked again for another name; the next export starts in the folder the last zip went to.
void MapSetsTest::exportNeverReplacesAFile() {
  QVERIFY(QDir().mkpath(sets()));
  QFile set(sets("LAN night.vexset"));
  QVERIFY(set.open(QIODevice::WriteOnly));
  set.write(lanNight());
  set.close();
  QVERIFY(QDir().mkpath(home()));
  QFile mine(home("LAN night.zip"));
  QVERIFY(mine.open(QIODevice::WriteOnly));
  mine.write("the player's own zip");
  mine.close();
  startSession();

  QFileDialog* dialog = exportSet("LAN night");
  QVERIFY(dialog != nullptr);
  QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
              QApplication::focusWidget()->window() == dialog);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QMessageBox* box = nullptr;
  QTRY_VERIFY((box = Message(main(), "ExportZipExists")) != nullptr && box->isVisible());
  QVERIFY2(box->text().contains(QDir::toNativeSeparators(home("LAN night.zip"))),
           qPrintable(box->text()));
  QVERIFY(box->text().contains("Nothing was written"));
  QFile kept(home("LAN night.zip"));
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), QByteArray("the player's own zip"));
  QCOMPARE(QDir(home()).entryList(QDir::Files | QDir::Hidden), QStringList{"LAN night.zip"});
  QTest::keyClick(box, Qt::Key_Return);

  // Asked again, with the same name; another one goes through.
  QTRY_VERIFY((dialog = main().findChild<QFileDialog*>("ExportZipDialog")) != nullptr &&
              dialog->isVisible());
  QCOMPARE(dialog->selectedFiles(), QStringList{home("LAN night.zip")});
  QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
              QApplication::focusWidget()->window() == dialog);
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QVERIFY(edit != nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, folder_->path("downloads/for Sam"));  // the suffix comes by itself
  QTest::keyClick(edit, Qt::Key_Return);
  QTRY_VERIFY((box = Message(main(), "ExportLeftOut")) != nullptr && box->isVisible());
  QTest::keyClick(box, Qt::Key_Return);
  QTRY_VERIFY(main().isEnabled());
  QCOMPARE(ZipMembers(folder_->path("downloads/for Sam.zip")).size(), std::size_t{4});
  QCOMPARE(kept.seek(0) ? kept.readAll() : QByteArray(), QByteArray("the player's own zip"));
  QCOMPARE(QDir(home()).entryList(QDir::Files | QDir::Hidden), QStringList{"LAN night.zip"});

  // Escape there writes nothing.
  dialog = exportSet("LAN night");
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->selectedFiles(), QStringList{folder_->path("downloads/LAN night.zip")});
  QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
              QApplication::focusWidget()->window() == dialog);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(main().isEnabled());
  QTest::qWait(50);
  QCOMPARE(QDir(folder_->path("downloads")).entryList(QDir::Files), QStringList{"for Sam.zip"});
}

// A set file that does not read as a set is said in the reader's words; no zip is written.
void MapSetsTest::exportOfAnUnreadableSetSaysWhy() {
  QVERIFY(QDir().mkpath(sets()));
  QFile set(sets("Broken.vexset"));
  QVERIFY(set.open(QIODevice::WriteOnly));
  set.write("LAN night: ash, birch");
  set.close();
  startSession();
  QFileDialog* dialog = exportSet("Broken");
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->selectedFiles(), QStringList{home("Broken.zip")});
  QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
              QApplication::focusWidget()->window() == dialog);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QMessageBox* box = nullptr;
  QTRY_VERIFY((box = Message(main(), "ExportSetFailure")) != nullptr && box->isVisible());
  const auto read = ReadMapSetFile(platform::NativeSystem(), sets("Broken.vexset").toStdString());
  QCOMPARE(read.index(), std::size_t{1});
  QVERIFY2(box->text().contains(QString::fromStdString(std::get<std::string>(read))),
           qPrintable(box->text()));
  QVERIFY(!QFile::exists(home("Broken.zip")));
  box->button(QMessageBox::Ok)->click();
  QTRY_VERIFY(main().isEnabled());
}

void MapSetsTest::installedZipOffersItsSet_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QStringList>("after");
  QTest::newRow("Return applies") << int(Qt::Key_Return)
                                  << QStringList{"game/ash.lab",     "game/ash.rcm",
                                                 "game/cedar.rcm",   "game/fern.rcm",
                                                 "backup/birch.rcm", "backup/dogwood.rcm"};
  QTest::newRow("Escape leaves the installed maps")
      << int(Qt::Key_Escape)
      << QStringList{"game/ash.lab",  "game/ash.rcm",     "game/birch.rcm",
                     "game/fern.rcm", "backup/cedar.rcm", "backup/dogwood.rcm"};
}

// A friend's zip of Fern Hollow and the set LAN night (Ash Valley, Fern Hollow and Cedar):
// once Fern Hollow is installed, the set is kept among the player's and its plan opens by
// itself; Return switches to it, Escape leaves the folders as the install left them.
void MapSetsTest::installedZipOffersItsSet() {
  QFETCH(int, key);
  QFETCH(QStringList, after);
  const QByteArray fern = Descriptor("Fern Hollow");
  const QByteArray carried = SetText(
      "LAN night",
      {{"Ash Valley",
        {{"ash.lab", folder_->read("game/ash.lab")}, {"ash.rcm", folder_->read("game/ash.rcm")}}},
       {"Fern Hollow", {{"fern.rcm", fern}}},
       {"Cedar", {{"cedar.rcm", folder_->read("backup/cedar.rcm")}}}});
  folder_->writeFile("downloads/lan.zip", Zip({{"fern.rcm", fern}, {"LAN night.vexset", carried}}));
  startSession();
  QVERIFY(DropFiles(left(), {folder_->path("downloads/lan.zip")}));
  QTRY_VERIFY(session_->install->Dialog() != nullptr && session_->install->Dialog()->isVisible());
  QTest::mouseClick(&Child<QPushButton>(*session_->install->Dialog(), "InstallButton"),
                    Qt::LeftButton);

  QTRY_VERIFY(applyDialog().isVisible());
  QVERIFY(folder_->exists("game/fern.rcm"));
  QVERIFY(!main().isEnabled());
  const QString source = Child<QLabel>(applyDialog(), "SetSourceLabel").text();
  QVERIFY2(source.contains("\"LAN night\"") && source.contains("download") &&
               source.contains("kept in your map sets"),
           qPrintable(source));
  QCOMPARE(QDir(sets()).entryList(QDir::Files), QStringList{"LAN night.vexset"});
  const auto& tree = Child<QTreeWidget>(applyDialog(), "SetPlanTree");
  QCOMPARE(Group(tree, "ComingIn"), QStringList{"Cedar"});
  QCOMPARE(Group(tree, "GoingOut"), QStringList{"Birch"});
  QCOMPARE(Group(tree, "Staying"), (QStringList{"Ash Valley", "Fern Hollow"}));
  QCOMPARE(Group(tree, "Missing"), QStringList{"(left out)"});

  auto& apply = Child<QPushButton>(applyDialog(), "ApplyButton");
  QTRY_COMPARE(QApplication::focusWidget(), &apply);
  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::keyClick(&apply, Qt::Key(key));
  QTRY_COMPARE(done.count(), 1);
  QVERIFY(!applyDialog().isVisible());
  QTRY_VERIFY(main().isEnabled());
  QCOMPARE(mapFiles(), after);
  QVERIFY(Rows(left()).contains("Fern Hollow"));
  QCOMPARE(QDir(sets()).entryList(QDir::Files), QStringList{"LAN night.vexset"});
}

// The same zip installed twice, beside a set of the player's that has its name: the first
// install keeps the friend's set as "LAN night (2)"; the second finds every map here already,
// says so, and its Install offers the set again without keeping it twice. The Map Sets window
// lists it, to be applied again later.
void MapSetsTest::aDownloadsSetIsKeptOnceBesideTheOneOfItsName() {
  putSet("LAN night", lanNight());
  const auto setBytes = [this](const QString& file) {
    QFile set(sets(file));
    return set.open(QIODevice::ReadOnly) ? set.readAll() : QByteArray("(unreadable)");
  };
  const QByteArray mine = setBytes("LAN night.vexset");
  const QByteArray fern = Descriptor("Fern Hollow");
  const QByteArray carried =
      SetText("LAN night", {{"Fern Hollow", {{"fern.rcm", fern}}},
                            {"Cedar", {{"cedar.rcm", folder_->read("backup/cedar.rcm")}}}});
  folder_->writeFile("downloads/lan.zip", Zip({{"fern.rcm", fern}, {"LAN night.vexset", carried}}));
  startSession();
  for (const bool again : {false, true}) {
    QVERIFY(DropFiles(left(), {folder_->path("downloads/lan.zip")}));
    InstallDialog* install = nullptr;
    QTRY_VERIFY((install = session_->install->Dialog()) != nullptr && install->isVisible());
    const QString totals = Child<QLabel>(*install, "TotalsLabel").text();
    QCOMPARE(totals.contains("all here already"), again);
    auto& button = Child<QPushButton>(*install, "InstallButton");
    QVERIFY(button.isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), &button);
    QTest::keyClick(&button, Qt::Key_Return);

    QTRY_VERIFY(applyDialog().isVisible());
    const QString source = Child<QLabel>(applyDialog(), "SetSourceLabel").text();
    QVERIFY2(source.contains("kept in your map sets as \"LAN night (2)\""), qPrintable(source));
    QCOMPARE(Group(Child<QTreeWidget>(applyDialog(), "SetPlanTree"), "Staying"),
             QStringList{"Fern Hollow"});
    QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
    QTest::keyClick(&applyDialog(), Qt::Key_Escape);
    QTRY_COMPARE(done.count(), 1);
    QTRY_VERIFY(main().isEnabled());
    QCOMPARE(QDir(sets()).entryList(QDir::Files),
             (QStringList{"LAN night (2).vexset", "LAN night.vexset"}));
  }
  QCOMPARE(setBytes("LAN night.vexset"), mine);
  QCOMPARE(mapFiles(), (QStringList{"game/ash.lab", "game/ash.rcm", "game/birch.rcm",
                                    "game/fern.rcm", "backup/cedar.rcm", "backup/dogwood.rcm"}));

  QTRY_VERIFY(main().isActiveWindow());
  QTest::keyClick(&main(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  MapSetsWindow& window = *session_->mapSets;
  QTRY_VERIFY(window.isVisible());
  QCOMPARE(TableColumn(Child<QTreeWidget>(window, "SetTable"), 0),
           (QStringList{"LAN night", "LAN night (2)"}));
  window.close();
}

// The set's Fern is in neither folder but on the versions shelf, where an install of another
// version parked it: the plan says it comes from there, the switch takes it into the game
// folder, and Ctrl+Z puts it back on the shelf.
void MapSetsTest::applyTakesTheSetsMapFromTheShelf() {
  const QString shelf = folder_->statePath("home/.local/share/vexim/versions");
  QVERIFY(QDir().mkpath(shelf + "/fern~1"));
  const QByteArray fern = Descriptor("Fern");
  for (const auto& [name, bytes] : {std::pair{QStringLiteral("fern.rcm"), fern},
                                    std::pair{QStringLiteral("fern.lab"), QByteArray("fern")}}) {
    QFile file(shelf + "/fern~1/" + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  writeSet("downloads/fern.vexset",
           SetText("Fern night", {{"Ash Valley",
                                   {{"ash.lab", folder_->read("game/ash.lab")},
                                    {"ash.rcm", folder_->read("game/ash.rcm")}}},
                                  {"Fern", {{"fern.lab", "fern"}, {"fern.rcm", fern}}}}));
  startSession();
  const QStringList before = mapFiles();
  QVERIFY(DropFiles(right(), {folder_->path("downloads/fern.vexset")}));
  QTRY_VERIFY(applyDialog().isVisible());
  const auto& tree = Child<QTreeWidget>(applyDialog(), "SetPlanTree");
  QCOMPARE(Group(tree, "FromShelf"), QStringList{"Fern"});
  QCOMPARE(Group(tree, "Missing"), QStringList{"(left out)"});
  QCOMPARE(Group(tree, "GoingOut"), QStringList{"Birch"});
  QVERIFY(GroupTitles(tree).contains("Come in from the versions shelf (1)"));

  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::mouseClick(&Child<QPushButton>(applyDialog(), "ApplyButton"), Qt::LeftButton);
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(mapFiles(),
           (QStringList{"game/ash.lab", "game/ash.rcm", "game/fern.lab", "game/fern.rcm",
                        "backup/birch.rcm", "backup/cedar.rcm", "backup/dogwood.rcm"}));
  QCOMPARE(folder_->read("game/fern.rcm"), fern);
  QVERIFY(Rows(left()).contains("Fern"));
  QVERIFY(!QFileInfo::exists(shelf + "/fern~1"));

  Child<QAction>(main(), "UndoAction").trigger();
  QTRY_COMPARE(mapFiles(), before);
  QVERIFY(!Rows(left()).contains("Fern"));
  QCOMPARE(QDir(shelf).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// A whole evening as two players have it. The host saves the game folder as "Friday" and exports
// it with its maps; the friend, whose backup folder holds an old Dust Bowl of their own and whose
// game folder holds a map of their own, installs the zip: Dust Bowl is named as another version,
// taken when asked, the friend's old one going onto the versions shelf; the set is kept among the
// friend's sets and applied. Every map is whole where it should be, byte for byte, and the old
// version waits on the shelf.
void MapSetsTest::aFriendsEveningWithAnotherVersion() {
  folder_->writeMaps("game", {"dustbowl.rcm=Dust Bowl"});
  folder_->writeFile("game/dustbowl.lab", "the host's new dust bowl");
  startSession();
  session_->mapSetFlow->SetProgressDelay(0);
  saveAs("Friday");
  QTRY_VERIFY(QFile::exists(sets("Friday.vexset")));
  QTRY_VERIFY(main().isEnabled());
  QFileDialog* dialog = exportSet("Friday");
  QVERIFY(dialog != nullptr);
  QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
              QApplication::focusWidget()->window() == dialog);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_VERIFY(QFile::exists(home("Friday.zip")));
  QTRY_VERIFY(main().isEnabled());
  QFile zipFile(home("Friday.zip"));
  QVERIFY(zipFile.open(QIODevice::ReadOnly));
  const QByteArray zip = zipFile.readAll();
  zipFile.close();
  const QStringList hostNames = folder_->entries("game");
  std::map<QString, QByteArray> hosts;
  for (const QString& name : hostNames) {
    hosts[name] = folder_->read("game/" + name);
  }
  QCOMPARE(hosts.size(), std::size_t{5});  // Ash Valley (2 files), Birch, Dust Bowl (2 files)
  endSession();

  // The friend's own machine: their folders, their data folder, no set saved.
  makeFolder();
  folder_->keepTrashHere();
  folder_->writeSettings();
  QVERIFY(QDir(folder_->path()).mkdir("downloads"));
  folder_->writeFile("downloads/Friday.zip", zip);
  folder_->writeMaps("game", {"elm.rcm=Elm"});
  folder_->writeMaps("backup", {"dustbowl.rcm=Dust Bowl"});
  folder_->writeFile("backup/dustbowl.lab", "the friend's old dust bowl");
  const QByteArray oldDescriptor = folder_->read("backup/dustbowl.rcm");
  const QByteArray elm = folder_->read("game/elm.rcm");
  startSession();
  session_->mapSetFlow->SetProgressDelay(0);

  QVERIFY(DropFiles(left(), {folder_->path("downloads/Friday.zip")}));
  InstallDialog* install = nullptr;
  QTRY_VERIFY((install = session_->install->Dialog()) != nullptr && install->isVisible());
  const auto& leftOut = Child<QTreeWidget>(*install, "LeftOutTable");
  QCOMPARE(leftOut.topLevelItemCount(), 1);
  QCOMPARE(leftOut.topLevelItem(0)->text(1),
           QStringLiteral("your Dust Bowl in the backup folder is another version"));
  auto& keepBoth = Child<QCheckBox>(*install, "KeepBothCheckBox");
  QVERIFY(keepBoth.isVisible() && !keepBoth.isChecked());
  keepBoth.setFocus();
  QTest::keyClick(&keepBoth, Qt::Key_Space);
  QVERIFY(keepBoth.isChecked());
  QTest::keyClick(&keepBoth, Qt::Key_Return);

  // The maps are in, and the set the zip carried is kept and offered.
  QTRY_VERIFY(applyDialog().isVisible());
  const QString source = Child<QLabel>(applyDialog(), "SetSourceLabel").text();
  QVERIFY2(source.contains("kept in your map sets"), qPrintable(source));
  QVERIFY(QFile::exists(sets("Friday.vexset")));
  const auto& tree = Child<QTreeWidget>(applyDialog(), "SetPlanTree");
  QCOMPARE(Group(tree, "GoingOut"), QStringList{"Elm"});
  QCOMPARE(Group(tree, "Staying"), (QStringList{"Ash Valley", "Birch", "Dust Bowl"}));
  auto& apply = Child<QPushButton>(applyDialog(), "ApplyButton");
  QTRY_COMPARE(QApplication::focusWidget(), &apply);
  QSignalSpy done(session_->mapSetFlow.get(), &MapSetFlow::offerDone);
  QTest::keyClick(&apply, Qt::Key_Return);
  QTRY_COMPARE(done.count(), 1);
  QTRY_VERIFY(main().isEnabled());

  // The game folder holds the host's maps exactly; the friend's Elm is parked; the friend's old
  // Dust Bowl is whole on the shelf, and nowhere else.
  QCOMPARE(folder_->entries("game"), hostNames);
  for (const auto& [name, bytes] : hosts) {
    QCOMPARE(folder_->read("game/" + name), bytes);
  }
  QCOMPARE(folder_->entries("backup"), QStringList{"elm.rcm"});
  QCOMPARE(folder_->read("backup/elm.rcm"), elm);
  const QStringList shelved = QDir(shelf()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QCOMPARE(shelved.size(), 1);
  QCOMPARE(QDir(shelf(shelved.front())).entryList(QDir::Files),
           (QStringList{"dustbowl.lab", "dustbowl.rcm"}));
  QFile oldLab(shelf(shelved.front() + "/dustbowl.lab"));
  QVERIFY(oldLab.open(QIODevice::ReadOnly));
  QCOMPARE(oldLab.readAll(), QByteArray("the friend's old dust bowl"));
  QFile oldRcm(shelf(shelved.front() + "/dustbowl.rcm"));
  QVERIFY(oldRcm.open(QIODevice::ReadOnly));
  QCOMPARE(oldRcm.readAll(), oldDescriptor);

  // The set stays among the friend's sets, to be applied again another evening.
  QTest::keyClick(&main(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  MapSetsWindow& window = *session_->mapSets;
  QTRY_VERIFY(window.isVisible());
  QCOMPARE(Child<QTreeWidget>(window, "SetTable").findItems("Friday", Qt::MatchExactly).size(), 1);
}

QTEST_MAIN(MapSetsTest)
#include "map_sets_test.moc"
