// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in every window: a name for each list, field, count and button
// that says what it is, the Setup fields named by their labels, the row menu and its entries,
// and the over-limit warning spoken when it comes up or changes.

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "ui/main_window.h"
#include "ui/map_list.h"
#include "ui/scan_progress.h"
#include "ui/session.h"
#include "window_test.h"
#include "working_folder.h"

using namespace vexim;
using namespace vexim::uitest;

namespace {

// What a screen reader says for the widget, and what it takes it for.
QString NameOf(QObject& object) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&object);
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

QAccessible::Role RoleOf(QObject& object) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&object);
  return accessible != nullptr ? accessible->role() : QAccessible::NoRole;
}

// The events the windows send to the screen reader while a test records them.
struct Heard {
  QAccessible::Event type;
  QObject* object;
  QString name;  // the object's name as the event left it
};
QList<Heard>* heard = nullptr;

void Record(QAccessibleEvent* event) {
  if (heard != nullptr && event->object() != nullptr) {
    heard->append({event->type(), event->object(), NameOf(*event->object())});
  }
}

QPlatformAccessibility& Platform() {
  return *QGuiApplicationPrivate::platformIntegration()->accessibility();
}

// Records for as long as it lives.
class Listener {
 public:
  // Events are sent only while a screen reader is there; the test stands in for one, as the
  // platform would when one turns up.
  Listener() : previous_(QAccessible::installUpdateHandler(&Record)) {
    Platform().setActive(true);
    heard = &events;
  }
  ~Listener() {
    Platform().setActive(false);
    heard = nullptr;
    QAccessible::installUpdateHandler(previous_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The names of the objects the events of one type were about, in order.
  QStringList Names(QAccessible::Event type, QObject* object) const {
    QStringList names;
    for (const Heard& event : events) {
      if (event.type == type && event.object == object) {
        names.append(event.name);
      }
    }
    return names;
  }

  QList<Heard> events;

 private:
  QAccessible::UpdateHandler previous_;
};

// Maps written straight into a folder, "mN.rcm" for N from `first`.
QByteArrayList Maps(int first, int count) {
  QByteArrayList maps;
  for (int map = first; map < first + count; ++map) {
    maps.append("m" + QByteArray::number(map) + ".rcm=Map " + QByteArray::number(map));
  }
  return maps;
}

}  // namespace

class AccessibilityTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controlsSayWhatTheyAre_data();
  void controlsSayWhatTheyAre();
  void driveBoxSaysWhatItChooses();
  void everyControlHasAName();
  void setupFieldsAreNamedByTheirLabels();
  void countsFollowTheirNumber();
  void rowMenuIsNamed_data();
  void rowMenuIsNamed();
  void overLimitWarningIsSpoken();

 private:
  QWidget& window(const QString& name) const;
};

void AccessibilityTest::init() {
  makeFolder();
  SettingsLines settings;
  settings.stockLevels = false;
  folder_->writeSettings(settings);
  folder_->writeMaps("game", {"map1.rcm=Canyon Run", "b.rcm=Boulder Pass"});
  folder_->writeMaps("backup", {"zz.rcm=Zephyr"});
}

void AccessibilityTest::cleanup() {
  endSession();
}

QWidget& AccessibilityTest::window(const QString& name) const {
  for (QWidget* form : windows()) {
    if (form->objectName() == name) {
      return *form;
    }
  }
  throw std::runtime_error("no window named " + name.toStdString());
}

void AccessibilityTest::controlsSayWhatTheyAre_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("role");

  const auto row = [](const char* form, const char* control, const QString& name,
                      QAccessible::Role role) {
    QTest::addRow("%s %s", form, control)
        << QString::fromLatin1(form) << QString::fromLatin1(control) << name
        << static_cast<int>(role);
  };
  // Main window.
  row("Form1", "ListBox1", "Wyldrun maps", QAccessible::List);
  row("Form1", "ListBox2", "Backup maps", QAccessible::List);
  row("Form1", "Label2", "Maps in the Wyldrun folder: 2", QAccessible::StaticText);
  row("Form1", "Label4", "Maps in the backup folder: 1", QAccessible::StaticText);
  row("Form1", "Label5", "MP Maps Over Limit", QAccessible::StaticText);
  row("Form1", "Button1", "Move to Wyldrun", QAccessible::Button);
  row("Form1", "Button2", "Move to Backup", QAccessible::Button);
  row("Form1", "Button3", "Delete", QAccessible::Button);
  row("Form1", "Button4", "Setup", QAccessible::Button);
  row("Form1", "Button5", "About", QAccessible::Button);
  row("Form1", "Button6", "Exit", QAccessible::Button);
  row("Form1", "Button7", "Refresh", QAccessible::Button);
  row("Form1", "BitBtn1", "Launch Wyldrun", QAccessible::Button);
  row("Form1", "GroupBox1", " Wyldrun ", QAccessible::Grouping);
  row("Form1", "GroupBox2", " Backup ", QAccessible::Grouping);
  row("Form1", "ScanProgressBar", "Reading maps", QAccessible::ProgressBar);
  // About.
  row("Form2", "Image1", "Vexim, Wyldrun Level Manager", QAccessible::Graphic);
  row("Form2", "Label1", "Wyldrun Level Manager - Version 1.1", QAccessible::StaticText);
  row("Form2", "Label4", "22 July1999", QAccessible::StaticText);
  row("Form2", "Button1", "OK", QAccessible::Button);
  // Setup.
  row("Form3", "Label1", "Wyldrun Directory", QAccessible::StaticText);
  row("Form3", "Edit1", "Wyldrun Directory", QAccessible::EditableText);
  row("Form3", "Label2", "Backup Directory", QAccessible::StaticText);
  row("Form3", "Edit2", "Backup Directory", QAccessible::EditableText);
  row("Form3", "Button1", "OK", QAccessible::Button);
  row("Form3", "Button2", "Cancel", QAccessible::Button);
  row("Form3", "Button3", "Browse for the Wyldrun directory", QAccessible::Button);
  row("Form3", "Button4", "Browse for the backup directory", QAccessible::Button);
  row("Form3", "GroupBox1", " Level Order ", QAccessible::Grouping);
  row("Form3", "RadioButton1", "Sort by File Name", QAccessible::RadioButton);
  row("Form3", "RadioButton2", "Sort by Level Name", QAccessible::RadioButton);
  row("Form3", "CheckBox1", "Include TVK levels in the Wyldrun Directory List",
      QAccessible::CheckBox);
  row("Form3", "CheckBox2", "Close Vexim after Wyldrun is launched", QAccessible::CheckBox);
  // Map Info.
  row("Form4", "Label1", "Name:", QAccessible::StaticText);
  row("Form4", "Label2", "Files:", QAccessible::StaticText);
  row("Form4", "ListBox1", "Map files", QAccessible::List);
  row("Form4", "Button2", "Run This Map", QAccessible::Button);
  row("Form4", "Button1", "OK", QAccessible::Button);
  // Delete confirmation.
  row("Form5", "Label2", "Are you sure you wish to permenatly delete", QAccessible::StaticText);
  row("Form5", "Button1", "Yes", QAccessible::Button);
  row("Form5", "Button2", "No", QAccessible::Button);
  // Error dialog.
  row("Form6", "Label1", "An Error Occured", QAccessible::StaticText);
  row("Form6", "Button1", "OK", QAccessible::Button);
  // Directory picker.
  row("Form7", "DirectoryListBox1", "Directories", QAccessible::List);
  row("Form7", "Button1", "OK", QAccessible::Button);
  row("Form7", "Button2", "Cancel", QAccessible::Button);
  // Backup prompt.
  row("Form8", "Label1", "Backup directory does not exsist, do you wish to create it? ",
      QAccessible::StaticText);
  row("Form8", "Button1", "Yes", QAccessible::Button);
  row("Form8", "Button2", "No", QAccessible::Button);
}

void AccessibilityTest::controlsSayWhatTheyAre() {
  QFETCH(QString, form);
  QFETCH(QString, control);
  QFETCH(QString, name);
  QFETCH(int, role);

  startSession();
  QWidget& widget = Child<QWidget>(window(form), qPrintable(control));
  QCOMPARE(NameOf(widget), name);
  QCOMPARE(static_cast<int>(RoleOf(widget)), role);
}

// A drop-down list is read by what it shows, wherever a screen reader takes a name from the
// choice; the description says what is chosen there.
void AccessibilityTest::driveBoxSaysWhatItChooses() {
  startSession();
  auto& drive = Child<QComboBox>(window("Form7"), "DriveComboBox1");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&drive);
  QCOMPARE(accessible->role(), QAccessible::ComboBox);
  QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Drive"));
  QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
  QCOMPARE(drive.accessibleName(), QStringLiteral("Drive"));
}

// Whatever the keyboard can reach, and whatever a screen reader reads out on its way through a
// window, has a name to say: the windows as they are now, and any control added to them later.
void AccessibilityTest::everyControlHasAName() {
  startSession();
  // The About window's picture, and the parts that show only now and then, are read too.
  QStringList unnamed;
  for (QWidget* form : windows()) {
    QVERIFY2(!NameOf(*form).isEmpty(), qPrintable(form->objectName()));
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      // A list's scroll bars and header are read as part of the list; a note that is shown
      // only with a text of its own is named by that text.
      if (qobject_cast<QScrollBar*>(widget) != nullptr ||
          qobject_cast<QHeaderView*>(widget) != nullptr ||
          widget->objectName().startsWith(QLatin1String("qt_")) ||
          widget->objectName() == QLatin1String("DownloadsWaiting")) {
        continue;
      }
      const bool read =
          widget->focusPolicy() != Qt::NoFocus || qobject_cast<QLabel*>(widget) != nullptr ||
          qobject_cast<QProgressBar*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr;
      if (read && NameOf(*widget).trimmed().isEmpty()) {
        unnamed.append(form->objectName() + "." + widget->objectName() + " " +
                       widget->metaObject()->className());
      }
    }
  }
  QCOMPARE(unnamed.join(", "), QString());
}

// The fields are named by the labels above them, which keep their texts; a screen reader also
// finds the label that names each field.
void AccessibilityTest::setupFieldsAreNamedByTheirLabels() {
  startSession();
  QWidget& setup = window("Form3");
  const QList<QPair<const char*, const char*>> pairs = {{"Label1", "Edit1"}, {"Label2", "Edit2"}};
  for (const auto& [labelName, fieldName] : pairs) {
    auto& label = Child<QLabel>(setup, labelName);
    auto& field = Child<QLineEdit>(setup, fieldName);
    QCOMPARE(label.buddy(), &field);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
    QVERIFY(accessible != nullptr);
    QList<QObject*> labelledBy;
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
      labelledBy.append(other->object());
    }
    QVERIFY2(labelledBy.contains(&label), fieldName);
  }
  QCOMPARE(Child<QLabel>(setup, "Label1").text(), QStringLiteral("Wyldrun Directory"));
  QCOMPARE(Child<QLabel>(setup, "Label2").text(), QStringLiteral("Backup Directory"));
}

// A count's name keeps its words and follows its number, which stays the label's whole text;
// a screen reader watching the count hears the new name.
void AccessibilityTest::countsFollowTheirNumber() {
  startSession();
  auto& game = Child<QLabel>(main(), "Label2");
  auto& backup = Child<QLabel>(main(), "Label4");
  Listener listener;
  folder_->writeMaps("game", Maps(0, 10));
  QTest::mouseClick(&Child<QPushButton>(main(), "Button7"), Qt::LeftButton);
  QTRY_COMPARE(game.text(), QStringLiteral("12"));
  QCOMPARE(NameOf(game), QStringLiteral("Maps in the Wyldrun folder: 12"));
  QCOMPARE(backup.text(), QStringLiteral("1"));
  QCOMPARE(NameOf(backup), QStringLiteral("Maps in the backup folder: 1"));
  QVERIFY(listener.Names(QAccessible::NameChanged, &game)
              .contains(QStringLiteral("Maps in the Wyldrun folder: 12")));
}

void AccessibilityTest::rowMenuIsNamed_data() {
  QTest::addColumn<bool>("game");
  QTest::addColumn<QStringList>("entries");

  QTest::newRow("game") << true
                        << QStringList{"Map Info",      "Move to Backup", "Delete...",
                                       "Move to Trash", "Open Folder",    "Save as Map Set...",
                                       "Map Sets...",   "Favourite",      "Tags...",
                                       "Note..."};
  QTest::newRow("backup") << false
                          << QStringList{"Map Info",      "Move to Wyldrun", "Delete...",
                                         "Move to Trash", "Open Folder",     "Save as Map Set...",
                                         "Map Sets...",   "Favourite",       "Tags...",
                                         "Note..."};
}

// The menu of a row is a menu with a name, and each of its entries is read by its text.
void AccessibilityTest::rowMenuIsNamed() {
  QFETCH(bool, game);
  QFETCH(QStringList, entries);

  startSession();
  MapListBox& box = game ? left() : right();
  const QModelIndex index = box.model()->index(0, 0);
  const QPoint at = box.visualRect(index).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
  QApplication::sendEvent(box.viewport(), &event);
  auto& menu = Child<QMenu>(main(), "RowMenu");
  QTRY_VERIFY(menu.isVisible());

  QCOMPARE(NameOf(menu), QStringLiteral("Map actions"));
  QCOMPARE(RoleOf(menu), QAccessible::PopupMenu);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&menu);
  QStringList said;
  for (int child = 0; child < accessible->childCount(); ++child) {
    QAccessibleInterface* entry = accessible->child(child);
    if (entry->role() == QAccessible::Separator) {
      continue;
    }
    QCOMPARE(entry->role(), QAccessible::MenuItem);
    said.append(entry->text(QAccessible::Name));
  }
  QCOMPARE(said, entries);
  menu.close();
}

// The warning is spoken when it comes up and each time its text changes, and not again while it
// stays the same; a count under the limit hides it without a word.
void AccessibilityTest::overLimitWarningIsSpoken() {
  // The game takes 89 maps when its stock levels are not listed: two are there already.
  folder_->writeMaps("game", Maps(0, 87));
  startSession();
  auto& warning = Child<QLabel>(main(), "Label5");
  auto& refresh = Child<QPushButton>(main(), "Button7");
  QVERIFY(!warning.isVisible());
  QCOMPARE(warning.accessibleDescription(),
           QStringLiteral("More maps in the Wyldrun folder than the game offers"));

  Listener listener;
  const auto step = [&](const QByteArrayList& add, const QStringList& remove, bool shown,
                        const QStringList& spoken) {
    listener.events.clear();
    folder_->writeMaps("game", add);
    for (const QString& file : remove) {
      QVERIFY(QFile::remove(folder_->path("game/" + file)));
    }
    QTest::mouseClick(&refresh, Qt::LeftButton);
    QTRY_COMPARE(warning.isVisible(), shown);
    QCOMPARE(listener.Names(QAccessible::Alert, &warning), spoken);
  };
  step({}, {}, false, {});
  step(Maps(87, 1), {}, true, {"1 Map Over Limit"});
  step({}, {}, true, {});
  step(Maps(88, 2), {}, true, {"3 Maps Over Limit"});
  step({}, {"m88.rcm", "m89.rcm", "m87.rcm"}, false, {});
  step(Maps(87, 1), {}, true, {"1 Map Over Limit"});
  QCOMPARE(NameOf(warning), QStringLiteral("1 Map Over Limit"));
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
