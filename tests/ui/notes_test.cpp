// SPDX-License-Identifier: GPL-3.0-or-later
// The player's notes in the main window: the star and the tags on the rows, Find's terms on
// them, and the Edit menu's Favourite, Tags... and Note... on a selection, each one step that
// Ctrl+Z takes back.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>

#include "notes/notes_database.h"
#include "core/platform/platform.h"
#include "ui/install_dialog.h"
#include "ui/install_flow.h"
#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/player_notes.h"
#include "ui/session.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

constexpr std::int64_t kDay = 86400;

QStringList ShownTexts(const MapListBox& box) {
  QStringList texts;
  for (int row = 0; row < box.model()->rowCount(); ++row) {
    texts.append(box.model()->index(row, 0).data().toString());
  }
  return texts;
}

QVariant RowData(const MapListBox& box, const QString& text, int role) {
  return box.IndexOfRow(static_cast<std::size_t>(RowOf(box, text))).data(role);
}

}  // namespace

class NotesTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void findUnderstandsTheNotes_data();
  void findUnderstandsTheNotes();
  void rowsShowTheStarAndTheTags();
  void findOnTheNotesFollowsTheRows();
  void tagsOnASelectionAreOneStepForCtrlZ();
  void favouriteAndNoteOnASelection();
  void mapsWorkWithoutTheNotes();
  void aMapInstalledAgainUnderAnotherNameFindsItsNotes();

 private:
  // The library, written as another window would: straight into the file.
  void writeBehind(const char* sql);
  void select(MapListBox& box, const QStringList& texts);
  QInputDialog& dialog(const char* name);
};

void NotesTest::init() {
  makeFolder();
  folder_->writeSettings();
  folder_->writeMaps("game", {"dustbowl.rcm=Dust Bowl", "xk9.rcm=Red Canyon",
                              "arena.rcm=Caf\xC3\xA9 Arena", "bowling.rcm=Ten Pins"});
  folder_->writeMaps("backup", {"dusty.rcm=Dusty Trail"});
}

void NotesTest::cleanup() {
  endSession();
}

void NotesTest::writeBehind(const char* sql) {
  const std::string path = NotesDatabase::DefaultPath(platform::NativeSystem());
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

void NotesTest::select(MapListBox& box, const QStringList& texts) {
  box.setFocus();
  box.selectionModel()->clearSelection();
  for (const QString& text : texts) {
    box.selectionModel()->select(box.IndexOfRow(static_cast<std::size_t>(RowOf(box, text))),
                                 QItemSelectionModel::Select);
  }
  QVERIFY(main().LastClickedList == box.Side());
}

QInputDialog& NotesTest::dialog(const char* name) {
  QInputDialog* found = nullptr;
  [&] { QTRY_VERIFY((found = main().findChild<QInputDialog*>(QString::fromLatin1(name))) &&
                    found->isVisible()); }();
  return *found;
}

void NotesTest::findUnderstandsTheNotes_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("shown");

  QTest::newRow("favourites") << "fav" << QStringList{"Dust Bowl", "Dusty Trail"};
  QTest::newRow("a tag, any letter case") << "tag:LAN"
                                          << QStringList{"Dust Bowl", "Red Canyon"};
  QTest::newRow("a tag and a word") << "tag:lan dust" << QStringList{"Dust Bowl"};
  QTest::newRow("without a tag") << "-tag:lan bowl" << QStringList{"Ten Pins"};
  QTest::newRow("a tag without its accent") << "tag:cafe" << QStringList{"Dusty Trail"};
  QTest::newRow("two terms") << "tag:big fav" << QStringList{"Dust Bowl"};
  QTest::newRow("the note") << "note:ctf" << QStringList{"Ten Pins"};
  QTest::newRow("never played") << "played:never tag:lan" << QStringList{"Dust Bowl"};
  QTest::newRow("played lately") << "played:<1d" << QStringList{"Red Canyon"};
  QTest::newRow("came long ago") << "added:>1y" << QStringList{"Caf\u00E9 Arena"};
  QTest::newRow("came lately") << "added:<30d -tag:lan"
                               << QStringList{"Ten Pins", "Dusty Trail"};
  QTest::newRow("a misspelled term is a word") << "tags:lan" << QStringList{};
}

// The notes come in as another window wrote them, and Find shows by them as by names.
void NotesTest::findUnderstandsTheNotes() {
  QFETCH(QString, query);
  QFETCH(QStringList, shown);
  startSession();
  PlayerNotes& notes = session_->notes;
  QVERIFY(notes.Available());
  QVERIFY(notes.SetFavourite({"DUSTBOWL", "DUSTY"}, true));
  QVERIFY(notes.ChangeTags({"DUSTBOWL"}, {"lan", "big"}, {}));
  QVERIFY(notes.ChangeTags({"XK9"}, {"lan"}, {}));
  QVERIFY(notes.ChangeTags({"DUSTY"}, {"Caf\u00E9"}, {}));
  QVERIFY(notes.SetNote("BOWLING", "A great CTF map"));
  notes.NotePlayed("XK9");
  const std::string old = std::to_string(QDateTime::currentSecsSinceEpoch() - 400 * kDay);
  writeBehind(("UPDATE maps SET added = " + old + " WHERE key = CAST('ARENA' AS BLOB)").c_str());
  notes.Reread();

  QTest::keyClick(&main(), Qt::Key_F, Qt::ControlModifier);
  auto& field = Child<QLineEdit>(main(), "FilterEdit");
  QTRY_VERIFY(field.hasFocus());
  QVERIFY(field.toolTip().contains(QStringLiteral("tag:NAME")));
  QTest::keyClicks(&field, query);
  QCOMPARE(ShownTexts(left()) + ShownTexts(right()), shown);

  // A change to the notes changes what the open filter shows.
  if (query == QStringLiteral("fav")) {
    QVERIFY(notes.SetFavourite({"XK9"}, true));
    QCOMPARE(ShownTexts(left()), (QStringList{"Dust Bowl", "Red Canyon"}));
  }
}

// A favourite's star is no part of its text; the tooltip and the screen reader say what it
// and the tags are.
void NotesTest::rowsShowTheStarAndTheTags() {
  startSession();
  QVERIFY(session_->notes.SetFavourite({"DUSTBOWL"}, true));
  QVERIFY(session_->notes.ChangeTags({"DUSTBOWL"}, {"lan", "2v2"}, {}));

  QCOMPARE(RowData(left(), "Dust Bowl", Qt::DisplayRole).toString(), QStringLiteral("Dust Bowl"));
  QVERIFY(RowData(left(), "Dust Bowl", MapListModel::kFavouriteRole).toBool());
  QVERIFY(!RowData(left(), "Red Canyon", MapListModel::kFavouriteRole).toBool());
  QCOMPARE(RowData(left(), "Dust Bowl", Qt::ToolTipRole).toString(),
           QStringLiteral("Dust Bowl\ndustbowl.rcm\n\u2605 Favourite\nTags: lan, 2v2"));
  QCOMPARE(RowData(left(), "Dust Bowl", Qt::AccessibleDescriptionRole).toString(),
           QStringLiteral("favourite; tags: lan, 2v2"));
  QCOMPARE(RowData(left(), "Red Canyon", Qt::ToolTipRole).toString(),
           QStringLiteral("Red Canyon\nxk9.rcm"));

  // The map keeps them in the other folder.
  select(left(), {"Dust Bowl"});
  Child<QPushButton>(main(), "Button2").click();
  QTRY_VERIFY(RowOf(right(), "Dust Bowl") >= 0);
  QVERIFY(RowData(right(), "Dust Bowl", MapListModel::kFavouriteRole).toBool());
}

// What Find shows on the notes stays with each row's own map while the rows move, go and come.
void NotesTest::findOnTheNotesFollowsTheRows() {
  startSession();
  QVERIFY(session_->notes.ChangeTags({"DUSTBOWL", "ARENA"}, {"lan"}, {}));
  main().OpenFilter();
  Child<QLineEdit>(main(), "FilterEdit").setText(QStringLiteral("tag:lan"));
  QCOMPARE(ShownTexts(left()), (QStringList{"Caf\u00e9 Arena", "Dust Bowl"}));

  select(left(), {"Dust Bowl"});
  Child<QPushButton>(main(), "Button2").click();
  QTRY_COMPARE(ShownTexts(right()), QStringList{"Dust Bowl"});
  QCOMPARE(ShownTexts(left()), QStringList{"Caf\u00e9 Arena"});

  Child<QPushButton>(main(), "Button7").click();
  QTRY_COMPARE(ShownTexts(right()), QStringList{"Dust Bowl"});
  QCOMPARE(ShownTexts(left()), QStringList{"Caf\u00e9 Arena"});
}

// Tags typed for a selection go to every map of it at once, and Ctrl+Z takes all of them back
// in one step; Ctrl+Shift+Z gives them again.
void NotesTest::tagsOnASelectionAreOneStepForCtrlZ() {
  startSession();
  PlayerNotes& notes = session_->notes;
  QVERIFY(notes.ChangeTags({"XK9"}, {"old"}, {}));
  select(left(), {"Dust Bowl", "Red Canyon"});
  QTest::keyClick(&main(), Qt::Key_T, Qt::ControlModifier);
  QInputDialog& tags = dialog("TagsDialog");
  // Only one of them has "old": it is offered to neither, and stays where it is.
  QCOMPARE(tags.textValue(), QString());
  QVERIFY(tags.labelText().contains(QStringLiteral("old")));
  tags.setTextValue(QStringLiteral("lan, big , LAN"));
  tags.accept();

  const std::vector<std::string> both = {"lan", "big"};
  QCOMPARE(notes.NotesOf("DUSTBOWL").tags, both);
  QCOMPARE(notes.NotesOf("XK9").tags, (std::vector<std::string>{"old", "lan", "big"}));
  QVERIFY(Child<QLabel>(main(), "UndoNote").text().contains(QStringLiteral("Tags of 2 Maps")));

  QTest::keyClick(&main(), Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(notes.NotesOf("DUSTBOWL").tags.empty());
  QCOMPARE(notes.NotesOf("XK9").tags, std::vector<std::string>{"old"});
  QVERIFY(!RowData(left(), "Red Canyon", Qt::ToolTipRole).toString().contains("lan"));

  QTest::keyClick(&main(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(notes.NotesOf("DUSTBOWL").tags, both);

  // Taken out of the line, a tag all of them share goes from all of them.
  select(left(), {"Dust Bowl", "Red Canyon"});
  QTest::keyClick(&main(), Qt::Key_T, Qt::ControlModifier);
  QInputDialog& again = dialog("TagsDialog");
  QCOMPARE(again.textValue(), QStringLiteral("lan, big"));
  again.setTextValue(QStringLiteral("big"));
  again.accept();
  QCOMPARE(notes.NotesOf("DUSTBOWL").tags, std::vector<std::string>{"big"});
  QCOMPARE(notes.NotesOf("XK9").tags, (std::vector<std::string>{"old", "big"}));

  // The library file holds them, for another window and the next run.
  NotesDatabase::Opening opening;
  auto file = NotesDatabase::Open(platform::NativeSystem(),
                                  NotesDatabase::DefaultPath(platform::NativeSystem()), opening);
  QVERIFY(file != nullptr);
  QCOMPARE(file->ReadAll()->at("XK9").tags, (std::vector<std::string>{"old", "big"}));
}

void NotesTest::favouriteAndNoteOnASelection() {
  startSession();
  PlayerNotes& notes = session_->notes;
  QVERIFY(notes.SetFavourite({"XK9"}, true));
  auto& favourite = Child<QAction>(main(), "FavouriteAction");

  // Not all of them have the star: all get it; all have it: all lose it.
  select(left(), {"Dust Bowl", "Red Canyon"});
  QTest::keyClick(&main(), Qt::Key_D, Qt::ControlModifier);
  QVERIFY(notes.NotesOf("DUSTBOWL").favourite && notes.NotesOf("XK9").favourite);
  favourite.trigger();
  QVERIFY(!notes.NotesOf("DUSTBOWL").favourite && !notes.NotesOf("XK9").favourite);
  QTest::keyClick(&main(), Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(notes.NotesOf("DUSTBOWL").favourite && notes.NotesOf("XK9").favourite);

  Child<QAction>(main(), "NoteAction").trigger();
  QInputDialog& note = dialog("NoteDialog");
  note.setTextValue(QStringLiteral("Both: best with 8 players"));
  note.accept();
  QCOMPARE(notes.NotesOf("DUSTBOWL").note, "Both: best with 8 players");
  QCOMPARE(notes.NotesOf("XK9").note, "Both: best with 8 players");
  QTest::keyClick(&main(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(notes.NotesOf("XK9").note, "");

}

// A library that cannot be opened takes only the notes away: the player hears why once, the
// notes' commands are off, and the maps move as ever.
void NotesTest::mapsWorkWithoutTheNotes() {
  folder_->writeFile("data-file", "not a folder");
  qputenv("XDG_DATA_HOME", QFile::encodeName(folder_->path("data-file/below")));
  startSession();
  QVERIFY(!session_->notes.Available());
  QMessageBox* told = nullptr;
  QTRY_VERIFY((told = main().findChild<QMessageBox*>(QStringLiteral("NotesMessage"))) != nullptr);
  QVERIFY(told->text().contains(QStringLiteral("not available")));
  told->close();

  select(left(), {"Dust Bowl"});
  emit Child<QMenu>(main(), "EditMenu").aboutToShow();
  QVERIFY(!Child<QAction>(main(), "TagsAction").isEnabled());
  Child<QPushButton>(main(), "Button2").click();
  QTRY_VERIFY(RowOf(right(), "Dust Bowl") >= 0);
}

// Installed, a map is known by what it holds; deleted and installed again as another file name
// (a friend's copy, a site that renames), it comes back with its star and tags. Another map
// of the same name but other content is not taken for it.
void NotesTest::aMapInstalledAgainUnderAnotherNameFindsItsNotes() {
  const QByteArray descriptor = "NAME:Fern Hollow\r\n";
  QVERIFY(QDir().mkpath(folder_->path("downloads")));
  folder_->writeFile("downloads/fern.rcm", descriptor);
  folder_->writeFile("downloads/fern.lab", "lab");
  startSession();
  const auto install = [&](const QStringList& files) {
    QVERIFY(DropFiles(left(), files));
    QTRY_VERIFY(session_->install->Dialog() != nullptr && session_->install->Dialog()->isVisible());
    Child<QPushButton>(*session_->install->Dialog(), "InstallButton").click();
    QTRY_VERIFY(main().isEnabled());
  };
  install({folder_->path("downloads/fern.rcm"), folder_->path("downloads/fern.lab")});
  QTRY_VERIFY(RowOf(left(), "Fern Hollow") >= 0);
  PlayerNotes& notes = session_->notes;
  QVERIFY(notes.NotesOf("FERN").added > 0);
  QVERIFY(notes.SetFavourite({"FERN"}, true));
  QVERIFY(notes.ChangeTags({"FERN"}, {"forest"}, {}));

  // Gone from the folders, and back under another name with the same files.
  QFile::remove(folder_->path("game/fern.rcm"));
  QFile::remove(folder_->path("game/fern.lab"));
  folder_->writeFile("downloads/hollow.rcm", descriptor);
  folder_->writeFile("downloads/hollow.lab", "lab");
  // And a map that only shares a name with one the player had.
  folder_->writeFile("downloads/other.rcm", "NAME:Other\r\n");
  folder_->writeFile("downloads/other.lab", "another lab");
  install({folder_->path("downloads/hollow.rcm"), folder_->path("downloads/hollow.lab"),
           folder_->path("downloads/other.rcm"), folder_->path("downloads/other.lab")});
  QTRY_VERIFY(RowOf(left(), "Fern Hollow") >= 0);
  QTRY_VERIFY(notes.NotesOf("HOLLOW").favourite);
  QCOMPARE(notes.NotesOf("HOLLOW").tags, std::vector<std::string>{"forest"});
  QVERIFY(!notes.NotesOf("OTHER").HasPlayersOwn());
  QVERIFY(RowData(left(), "Fern Hollow", MapListModel::kFavouriteRole).toBool());
}

QTEST_MAIN(NotesTest)
#include "notes_test.moc"
