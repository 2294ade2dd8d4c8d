// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/duplicates_window.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/notes/map_dates.h"
#include "core/operations/library.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"
#include "ui/worker.h"

namespace vexim {

namespace {

// A floor, not the final minimum: the constructor widens it in either direction when the layout
// needs more room.
constexpr QSize kMinimumSize(460, 300);
constexpr QSize kFirstSize(640, 420);
const QString kTitle = QStringLiteral("Find Duplicates");
// Between the main window and this one, where it stands beside it.
constexpr int kGap = 8;
// How often the progress of a search is looked at, in milliseconds.
constexpr int kLookIntervalMs = 100;
// The bar counts thousandths instead of bytes, because QProgressBar holds an int while the byte
// counts are 64-bit.
constexpr int kProgressSteps = 1000;
// At most this many lines of what changed are named in a message; the rest are counted.
constexpr int kNamedChanges = 5;

// The order has to match the header labels and the string lists that ShelfRow and MapRow build
// their items from. The first column also carries the row's role data, so the readers of a role
// ask kMap whichever cell was clicked.
enum Column { kMap, kContent, kFolder, kKey, kSize, kModified };
// Where a row of the tree keeps the indexes of its group and map; -1 for none.
constexpr int kGroupRole = Qt::UserRole;
// A group's heading has a group but -1 here. The file rows below a map repeat the pair of their
// map, so choosing a file counts as choosing the map it belongs to.
constexpr int kMapRole = Qt::UserRole + 1;
// Where a row of the shelf's section keeps the index of its map in the shelf's listing; no
// other row has it.
constexpr int kShelfRole = Qt::UserRole + 2;
const QString kShelfFolder = QStringLiteral("Versions shelf");

// The ampersand that marks the shortcut letter is dropped from the accessible name, so "Take
// &Back" is announced as "Take Back". The parent owns the button.
QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(QString(text).remove(QLatin1Char('&')));
  return button;
}

QString FolderOf(MapSide side) {
  return side == GameSide ? QStringLiteral("Game folder") : QStringLiteral("Backup folder");
}

// Only a count of one takes the singular; zero reads "0 maps".
QString Maps(std::size_t count) {
  return count == 1 ? QStringLiteral("1 map") : QStringLiteral("%1 maps").arg(count);
}

QString Groups(std::size_t count) {
  return count == 1 ? QStringLiteral("1 group") : QStringLiteral("%1 groups").arg(count);
}

// Units step by 1024 and show at most one decimal, in the form of the user's locale: 1536 bytes
// come out as one and a half kilobytes.
QString Size(std::uint64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1,
                                     QLocale::DataSizeTraditionalFormat);
}

QString Date(const platform::FileStamp& stamp) {
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(UnixSecondsOf(stamp)),
                            QLocale::ShortFormat);
}

QString Date(const DuplicateFile& file) {
  return Date(file.stamp);
}

// The map's descriptor, by which the player knows its files: a map of the folders or of the
// shelf.
template <typename Map>
QString FileNameOf(const Map& map) {
  // The first file with a descriptor extension wins. A map without one is named by its first file,
  // and a map with no files at all by its key, so front() is never asked of an empty list.
  for (const auto& file : map.files) {
    if (HasDescriptorExtension(file.name)) {
      return DecodeFileName(file.name);
    }
  }
  return map.files.empty() ? DecodeFileName(map.key) : DecodeFileName(map.files.front().name);
}

template <typename Map>
QString LevelNameOf(const Map& map) {
  // Level names and file names have decoders of their own, so the fallback must go through
  // FileNameOf and not through DecodeLevelName.
  return map.levelName.empty() ? FileNameOf(map) : DecodeLevelName(map.levelName);
}

// "Dust Bowl (dust.rcm, game folder)": a map as the messages name it.
QString Named(const DuplicateMap& map) {
  return QStringLiteral("%1 (%2, %3)")
      .arg(LevelNameOf(map), FileNameOf(map), FolderOf(map.side).toLower());
}

QString Heading(const DuplicateGroup& group) {
  if (group.kind == DuplicateKind::kDuplicates) {
    return QStringLiteral("Same content: %1").arg(Maps(group.maps.size()));
  }
  // Content numbers count from zero, so the highest one plus one is the number of versions. Three
  // maps with contents 0, 0 and 1 read as "3 maps, 2 versions".
  std::size_t versions = 0;
  for (const DuplicateMap& map : group.maps) {
    versions = std::max(versions, map.content + 1);
  }
  // The level name where the maps share one, else the first map's file name.
  const DuplicateMap& first = group.maps.front();
  // An empty name on the first map settles it at once; otherwise a single map with another level
  // name is enough to fall back to the first map's file name. The group must hold at least one
  // map, as front() above relies on it.
  const bool oneName =
      !first.levelName.empty() &&
      std::all_of(group.maps.begin(), group.maps.end(),
                  [&](const DuplicateMap& map) { return map.levelName == first.levelName; });
  return QStringLiteral("Versions of %1: %2, %3 versions")
      .arg(oneName ? DecodeLevelName(first.levelName) : FileNameOf(first), Maps(group.maps.size()))
      .arg(versions);
}

// "Dust Bowl (dust.rcm, versions shelf)".
QString Named(const ShelfMap& map) {
  return QStringLiteral("%1 (%2, versions shelf)").arg(LevelNameOf(map.map), FileNameOf(map.map));
}

// Needs at least one side, since front() is read when there are not two; ContentOf and ContentTip
// call it only after testing for an empty list.
QString FoldersOf(const std::vector<MapSide>& sides) {
  return sides.size() > 1 ? QStringLiteral("both folders") : FolderOf(sides.front()).toLower();
}

// How the shelf's map stands beside the folders' maps of its key.
QString ContentOf(const ShelfMap& map) {
  // A match outranks a difference: a shelved map equal to the one in the game folder but unlike
  // the one in the backup folder reads "Same as in game folder", not "Other version".
  if (!map.sameIn.empty()) {
    return QStringLiteral("Same as in %1").arg(FoldersOf(map.sameIn));
  }
  return map.otherIn.empty() ? QStringLiteral("Only here") : QStringLiteral("Other version");
}

QString ContentTip(const ShelfMap& map) {
  // Tested in the same order as in ContentOf, so that the tip explains the very words shown in the
  // cell.
  if (!map.sameIn.empty()) {
    return QStringLiteral("The map of its name in %1 holds the same files, byte for byte")
        .arg(FoldersOf(map.sameIn));
  }
  if (!map.otherIn.empty()) {
    return QStringLiteral("The map of its name in %1 holds other content")
        .arg(FoldersOf(map.otherIn));
  }
  return QStringLiteral("Neither folder has a map of its name");
}

// Builds the row of a shelved map with its files as children. The map's size is the sum of its
// files and its date is that of the file modified last. The index is the map's place in the
// shelf's listing, from which ChosenShelfMap finds it again.
QTreeWidgetItem* ShelfRow(const ShelfMap& map, int index) {
  std::uint64_t size = 0;
  const ShelvedFile* latest = nullptr;
  for (const ShelvedFile& file : map.map.files) {
    size += file.size;
    // The strict comparison keeps the first of several files with equal times. With no files the
    // pointer stays null, and the date cell is left blank further down.
    if (latest == nullptr || file.modified > latest->modified) {
      latest = &file;
    }
  }
  auto* row = new QTreeWidgetItem({LevelNameOf(map.map), ContentOf(map), kShelfFolder,
                                   DecodeFileName(map.map.key), Size(size),
                                   latest != nullptr ? Date(latest->stamp) : QString()});
  row->setToolTip(kContent, ContentTip(map));
  row->setToolTip(kFolder, QString::fromStdString(map.folder));
  for (const ShelvedFile& file : map.map.files) {
    row->addChild(new QTreeWidgetItem({DecodeFileName(file.name), QString(), QString(), QString(),
                                       Size(file.size), Date(file.stamp)}));
  }
  // The two -1 values are needed: a role that was never set reads as 0 through toInt(), and
  // ChosenMap would then take a shelf row for the first map of the first group. File rows get the
  // same marks as their map, so either can be chosen for Take Back.
  const auto mark = [index](QTreeWidgetItem& item) {
    item.setData(kMap, kGroupRole, -1);
    item.setData(kMap, kMapRole, -1);
    item.setData(kMap, kShelfRole, index);
    item.setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
  };
  mark(*row);
  for (int child = 0; child < row->childCount(); ++child) {
    mark(*row->child(child));
  }
  return row;
}

// The counterpart of ShelfRow for maps of the folders. It leaves kShelfRole unset, which is how
// ChosenShelfMap tells these rows apart. Fill passes -1 for both group and index for a map that
// could not be read, and the row can then be looked at but not acted on.
QTreeWidgetItem* MapRow(const DuplicateMap& map, const QString& content, int group, int index) {
  std::uint64_t size = 0;
  const DuplicateFile* latest = nullptr;
  for (const DuplicateFile& file : map.files) {
    size += file.size;
    if (latest == nullptr || file.modified > latest->modified) {
      latest = &file;
    }
  }
  auto* row =
      new QTreeWidgetItem({LevelNameOf(map), content, FolderOf(map.side), DecodeFileName(map.key),
                           Size(size), latest != nullptr ? Date(*latest) : QString()});
  row->setData(kMap, kGroupRole, group);
  row->setData(kMap, kMapRole, index);
  row->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
  for (const DuplicateFile& file : map.files) {
    auto* fileRow = new QTreeWidgetItem(
        {DecodeFileName(file.name), QString(), QString(), QString(), Size(file.size), Date(file)});
    fileRow->setData(kMap, kGroupRole, group);
    fileRow->setData(kMap, kMapRole, index);
    fileRow->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    row->addChild(fileRow);
  }
  return row;
}

}  // namespace

// Builds the widgets and wires them up; nothing is searched until OpenDuplicates. From then on the
// work goes in a circle: Search fills found_ and shelf_ through a worker, onFound has Fill turn
// them into rows, a button or menu entry asks a question about the chosen row, and Keep or
// TakeBack carries it out and searches again. The rows hold only indexes into found_ and shelf_,
// so the tree and the results have to be replaced together.
DuplicatesWindow::DuplicatesWindow(QWidget& owner, Library& library)
    : Dialog(&owner), owner_(owner), library_(library) {
  setObjectName(QStringLiteral("DuplicatesWindow"));
  setWindowTitle(kTitle);
  resize(kFirstSize);

  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("DuplicatesStatus"));
  status_->setWordWrap(true);
  status_->setTextFormat(Qt::PlainText);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("DuplicatesProgress"));
  progress_->setAccessibleName(QStringLiteral("Bytes read"));
  progress_->setRange(0, kProgressSteps);
  progress_->hide();
  auto* treeLabel = new QLabel(QStringLiteral("&Groups of maps:"), this);
  treeLabel->setObjectName(QStringLiteral("DuplicatesTreeLabel"));
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("DuplicatesTree"));
  tree_->setAccessibleName(QStringLiteral("Duplicates and versions"));
  tree_->setAccessibleDescription(
      QStringLiteral("Choose the map to keep; its group's others can go to the Trash or be "
                     "parked. The maps on the versions shelf come last; one can be taken back"));
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setAllColumnsShowFocus(true);
  tree_->setHeaderLabels({QStringLiteral("Map or file"), QStringLiteral("Content"),
                          QStringLiteral("Folder"), QStringLiteral("Key"), QStringLiteral("Size"),
                          QStringLiteral("Modified")});
  // The slack goes to the map column instead of the last one; the other columns are fitted to
  // their contents at the end of Fill.
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(kMap, QHeaderView::Stretch);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  treeLabel->setBuddy(tree_);

  trash_ =
      MakeButton(this, QStringLiteral("Keep This, Move Others to &Trash"), "TrashOthersButton");
  trash_->setToolTip(QStringLiteral(
      "Keeps the chosen map and moves every other map of its group, in either folder, to the "
      "Trash"));
  park_ = MakeButton(this, QStringLiteral("Keep This, &Park Others"), "ParkOthersButton");
  park_->setToolTip(QStringLiteral(
      "Keeps the chosen map and moves the other maps of its group that are in the game folder "
      "into the backup folder, or onto the versions shelf where their names are taken there"));
  takeBack_ = MakeButton(this, QStringLiteral("Take &Back"), "TakeBackButton");
  takeBack_->setToolTip(QStringLiteral(
      "Moves the chosen map of the versions shelf into the backup folder, or into the game "
      "folder where its names are taken in the backup folder"));
  again_ = MakeButton(this, QStringLiteral("&Search Again"), "SearchAgainButton");
  cancel_ = MakeButton(this, QStringLiteral("&Cancel"), "CancelSearchButton");
  cancel_->setToolTip(QStringLiteral("Stops the search"));
  cancel_->hide();
  close_ = MakeButton(this, QStringLiteral("Close"), "CloseButton");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(trash_);
  buttons->addWidget(park_);
  buttons->addWidget(takeBack_);
  buttons->addStretch();
  buttons->addWidget(again_);
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);

  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("DuplicatesMenu"));
  menu_->setTitle(QStringLiteral("Map actions"));
  menu_->setAccessibleName(menu_->title());
  // The entries borrow the buttons' texts, shortcut letters included, so the two cannot drift
  // apart in wording. UpdateButtons likewise copies the enabled state from button to entry.
  trashAction_ = menu_->addAction(trash_->text());
  trashAction_->setObjectName(QStringLiteral("TrashOthersAction"));
  parkAction_ = menu_->addAction(park_->text());
  parkAction_->setObjectName(QStringLiteral("ParkOthersAction"));
  takeBackAction_ = menu_->addAction(takeBack_->text());
  takeBackAction_->setObjectName(QStringLiteral("TakeBackAction"));

  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addWidget(treeLabel);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  setTabOrder(tree_, trash_);
  setTabOrder(trash_, park_);
  setTabOrder(park_, takeBack_);
  setTabOrder(takeBack_, again_);
  setTabOrder(again_, cancel_);
  setTabOrder(cancel_, close_);

  SetUpFrame(*this, {170, 110}, TitleButtons::kNoneResizable);
  // Taken after the layout has all its parts, and the larger value wins in each direction: a
  // layout that needs 520 by 280 gives a minimum of 520 by 300.
  setMinimumSize(kMinimumSize.expandedTo(layout->minimumSize()));
  SetEscapeButton(close_);
  SetCloseButton(close_);
  look_.setInterval(kLookIntervalMs);
  connect(&look_, &QTimer::timeout, this, &DuplicatesWindow::ShowProgress);
  connect(tree_, &QTreeWidget::currentItemChanged, this, &DuplicatesWindow::UpdateButtons);
  connect(tree_, &QWidget::customContextMenuRequested, this, &DuplicatesWindow::onTreeMenu);
  connect(trash_, &QPushButton::clicked, this, [this] { AskToKeep(false); });
  connect(park_, &QPushButton::clicked, this, [this] { AskToKeep(true); });
  connect(trashAction_, &QAction::triggered, this, [this] { AskToKeep(false); });
  connect(parkAction_, &QAction::triggered, this, [this] { AskToKeep(true); });
  connect(takeBack_, &QPushButton::clicked, this, &DuplicatesWindow::AskToTakeBack);
  connect(takeBackAction_, &QAction::triggered, this, &DuplicatesWindow::AskToTakeBack);
  connect(again_, &QPushButton::clicked, this, &DuplicatesWindow::Search);
  connect(cancel_, &QPushButton::clicked, this, &DuplicatesWindow::onCancelClicked);
  connect(close_, &QPushButton::clicked, this, &DuplicatesWindow::onCloseClicked);
  // The filter on the main window hears when it is disabled or enabled again, which decides what
  // may be clicked here and when a postponed search starts. The one on the tree catches the menu
  // keys.
  owner_.installEventFilter(this);
  tree_->installEventFilter(this);
  UpdateButtons();
}

// The worker's function uses this window's counters and the library through `this`, so the window
// must not go before it has ended. Raising the flag first makes the progress callbacks return
// false, which keeps the wait short.
DuplicatesWindow::~DuplicatesWindow() {
  worker_.cancelled = true;
  if (running_ != nullptr) {
    running_->waitForFinished();
  }
}

// When the window is already in sight it is only brought forward, with its results kept; otherwise
// each opening starts a new search. The search comes last because it looks at whether its Cancel
// button is visible, which holds only once the window is shown.
void DuplicatesWindow::OpenDuplicates() {
  if (isVisible()) {
    raise();
    activateWindow();
    return;
  }
  // Beside the main window, holding nothing: the player works on in either. The first time it
  // stands right of the main window, as far right as the screen lets it, so that as much of the
  // lists as may stays in sight.
  if (!placed_) {
    placed_ = true;
    if (const QScreen* screen = owner_.screen()) {
      const QRect room = screen->availableGeometry();
      const QRect main = owner_.frameGeometry();
      const QSize size = frameGeometry().size();
      // QRect::right() is the last column inside, hence the added ones. On a screen 1920 wide from
      // 0, with this window 640 wide, a main window ending at column 1199 puts it at 1208; one
      // ending at 1499 would give 1508, so it is held at 1280 and overlaps. The outer max keeps
      // the left edge in sight if the window is wider than the screen.
      const int x =
          std::max(room.left(), std::min(main.right() + 1 + kGap, room.right() + 1 - size.width()));
      const int y = std::max(room.top(), std::min(main.top(), room.bottom() + 1 - size.height()));
      move(x, y);
    }
  }
  OpenOver(nullptr);
  activateWindow();
  tree_->setFocus(Qt::OtherFocusReason);
  Search();
}

// Starts one search at a time, or notes that one is due. While it runs the main window is held
// disabled, so that the player cannot change through it the lists the worker reads. onFound ends
// what is begun here, whether the search finished, failed or was cancelled.
void DuplicatesWindow::Search() {
  if (Searching()) {
    return;
  }
  // The search reads the lists the main window keeps: it waits while another window works on
  // them.
  if (!owner_.isEnabled()) {
    // eventFilter picks this up when the main window is enabled again. Closing this window clears
    // it.
    searchDue_ = true;
    ShowStatus(QStringLiteral("The search begins once the main window is free."));
    UpdateButtons();
    return;
  }
  searchDue_ = false;
  mapsSearched_ = 0;
  // Counted per folder and without the maps whose key has the stock marker, so a map present in
  // both folders counts twice. Fill uses the number in its summary.
  for (const MapSide side : {GameSide, BackupSide}) {
    const std::vector<MapKey>& keys = library_.Side(side).keys;
    mapsSearched_ += static_cast<std::size_t>(std::count_if(
        keys.begin(), keys.end(), [](const MapKey& key) { return !HasStockMarker(key); }));
  }
  // The results go together with the rows, whose stored indexes point into them.
  found_ = {};
  shelf_ = {};
  stale_ = false;
  tree_->clear();
  // Reset before the worker starts. A total of zero tells ShowProgress that nothing was reported
  // yet, and a flag left raised by an earlier Cancel or Close would stop the new search at its
  // first report.
  worker_.done = 0;
  worker_.total = 0;
  worker_.cancelled = false;
  // Records that it was this window that disabled the main window, so that onFound enables it only
  // in that case.
  holding_ = true;
  SetWindowEnabled(owner_, false);
  progress_->setValue(0);
  progress_->show();
  cancel_->show();
  again_->hide();
  ShowStatus(QStringLiteral("Reading the maps of both folders..."));
  running_ = RunThenCallback(
      this,
      [this] {
        // Runs in the worker, so it touches the library and the atomic counters but no widget. The
        // results travel as the return value to the second function, which hands them to onFound.
        Searched searched;
        searched.found = FindDuplicates(library_, library_.hashes,
                                        [this](std::uint64_t done, std::uint64_t total) {
                                          // Relaxed order is enough: the two numbers only feed the
                                          // display, and the flag announces no other data. A
                                          // callback that returns false asks the search to stop.
                                          worker_.total.store(total, std::memory_order_relaxed);
                                          worker_.done.store(done, std::memory_order_relaxed);
                                          return !worker_.cancelled.load(std::memory_order_relaxed);
                                        });
        // The shelf holds few maps, and few of them are read: it shows no progress of its own.
        if (!searched.found.cancelled && searched.found.error.empty()) {
          // Reached only when the folders were searched to the end without an error. The same flag
          // stops this part, and onFound treats a cancelled shelf listing like a cancelled search.
          searched.shelf = ListShelfMaps(library_, [this](std::uint64_t, std::uint64_t) {
            return !worker_.cancelled.load(std::memory_order_relaxed);
          });
        }
        return searched;
      },
      [this](Searched searched) { onFound(std::move(searched)); });
  look_.start();
  UpdateButtons();
  // Search Again was hidden above. If the focus is still on it, it passes to Cancel, which takes
  // its place; nothing is moved when another window is the active one.
  if (cancel_->isVisible() && isActiveWindow() && focusWidget() == again_) {
    cancel_->setFocus(Qt::OtherFocusReason);
  }
}

// Marks the results as out of date without removing them. The notice is put before the present
// status, and stale_ keeps it from being added again at each further change. With no rows, or
// while a search runs, there is nothing to mark.
void DuplicatesWindow::FoldersChanged() {
  if (!isVisible() || Searching() || stale_ || tree_->topLevelItemCount() == 0) {
    return;
  }
  stale_ = true;
  ShowStatus(QStringLiteral("The folders changed since this search: Search Again looks anew.") +
             QLatin1Char(' ') + status_->text());
}

void DuplicatesWindow::ShowProgress() {
  const std::uint64_t done = worker_.done.load(std::memory_order_relaxed);
  const std::uint64_t total = worker_.total.load(std::memory_order_relaxed);
  // Nothing has been reported yet, and the division below needs a total other than zero.
  if (total == 0) {
    return;
  }
  // The two counters are read one after the other while the worker goes on writing, so done is
  // capped at total to keep the bar in range. Multiplying before dividing keeps the fraction: 3 of
  // 12 bytes give 250 of 1000 steps.
  progress_->setValue(static_cast<int>(std::min(done, total) * kProgressSteps / total));
  ShowStatus(QStringLiteral("Reading the maps' files: %1 of %2").arg(Size(done), Size(total)));
}

// Takes the search's end in every case. The record of the running search is cleared first, because
// enabling the main window sends an event through eventFilter that calls UpdateButtons. After a
// cancelled or failed search the tree stays as empty as Search left it, with the reason in the
// status line.
void DuplicatesWindow::onFound(Searched searched) {
  DuplicatesFound& found = searched.found;
  running_ = nullptr;
  look_.stop();
  progress_->hide();
  cancel_->hide();
  again_->show();
  if (holding_) {
    holding_ = false;
    SetWindowEnabled(owner_, true);
  }
  if (found.cancelled || searched.shelf.cancelled) {
    ShowStatus(QStringLiteral("The search was cancelled. Search Again looks anew."));
  } else if (!found.error.empty()) {
    ShowStatus(QString::fromStdString(found.error));
  } else {
    found_ = std::move(found);
    shelf_ = std::move(searched.shelf);
    Fill(nearGroup_);
  }
  // Both serve just the one search that follows an action, and Fill has used them by now. They are
  // dropped after a cancelled or failed search too, so an old message does not turn up in a later
  // summary.
  lastAction_.clear();
  nearGroup_ = 0;
  // The focus may have been on Cancel, which has just been hidden; without this the keyboard would
  // have no visible target.
  if (isActiveWindow() && (focusWidget() == nullptr || !focusWidget()->isVisible())) {
    tree_->setFocus(Qt::OtherFocusReason);
  }
  UpdateButtons();
}

// Rebuilds the tree from found_ and shelf_: first the groups, then the maps that could not be
// read, then the shelf. The choice made at the end relies on this order, as a group's index is
// also its place among the top-level items and the shelf's section is the last one.
void DuplicatesWindow::Fill(std::size_t nearGroup) {
  tree_->clear();
  std::size_t duplicates = 0;
  for (std::size_t g = 0; g < found_.groups.size(); ++g) {
    const DuplicateGroup& group = found_.groups[g];
    duplicates += group.kind == DuplicateKind::kDuplicates ? 1 : 0;
    auto* heading = new QTreeWidgetItem({Heading(group)});
    heading->setData(kMap, kGroupRole, static_cast<int>(g));
    heading->setData(kMap, kMapRole, -1);
    QFont bold = heading->font(kMap);
    bold.setBold(true);
    heading->setFont(kMap, bold);
    for (std::size_t m = 0; m < group.maps.size(); ++m) {
      const DuplicateMap& map = group.maps[m];
      const QString content = group.kind == DuplicateKind::kDuplicates
                                  ? QStringLiteral("Same")
                                  : QStringLiteral("Version %1").arg(map.content + 1);
      heading->addChild(MapRow(map, content, static_cast<int>(g), static_cast<int>(m)));
    }
    tree_->addTopLevelItem(heading);
    // Spanned and expanded once in the tree: an item outside one takes neither.
    heading->setFirstColumnSpanned(true);
    heading->setExpanded(true);
  }
  if (!found_.unreadable.empty()) {
    auto* heading = new QTreeWidgetItem(
        {QStringLiteral("Could not be read: %1").arg(Maps(found_.unreadable.size()))});
    // Set explicitly, as an unset role would read as group 0.
    heading->setData(kMap, kGroupRole, -1);
    heading->setData(kMap, kMapRole, -1);
    for (const DuplicateMap& map : found_.unreadable) {
      QTreeWidgetItem* row = MapRow(map, QStringLiteral("Unknown"), -1, -1);
      row->setToolTip(kContent, QStringLiteral("A file of the map could not be read, or changed "
                                               "while it was read: it is nobody's duplicate"));
      heading->addChild(row);
    }
    tree_->addTopLevelItem(heading);
    heading->setFirstColumnSpanned(true);
    heading->setExpanded(true);
  }
  if (!shelf_.maps.empty()) {
    auto* heading = new QTreeWidgetItem(
        {QStringLiteral("On the versions shelf: %1").arg(Maps(shelf_.maps.size()))});
    heading->setData(kMap, kGroupRole, -1);
    heading->setData(kMap, kMapRole, -1);
    QFont bold = heading->font(kMap);
    bold.setBold(true);
    heading->setFont(kMap, bold);
    for (std::size_t m = 0; m < shelf_.maps.size(); ++m) {
      heading->addChild(ShelfRow(shelf_.maps[m], static_cast<int>(m)));
    }
    tree_->addTopLevelItem(heading);
    heading->setFirstColumnSpanned(true);
    heading->setExpanded(true);
  }
  // The map column is left out because it stretches over whatever the others leave.
  for (const int column : {kContent, kFolder, kKey, kSize, kModified}) {
    tree_->resizeColumnToContents(column);
  }

  const std::size_t versions = found_.groups.size() - duplicates;
  QString summary;
  // Only the kinds that occur are named, as in "Among 12 maps: 1 group of the same content and 2
  // groups of versions."
  if (found_.groups.empty()) {
    summary = QStringLiteral("No duplicates and no versions among %1.").arg(Maps(mapsSearched_));
  } else {
    QStringList kinds;
    if (duplicates > 0) {
      kinds.append(Groups(duplicates) + QStringLiteral(" of the same content"));
    }
    if (versions > 0) {
      kinds.append(Groups(versions) + QStringLiteral(" of versions"));
    }
    summary = QStringLiteral("Among %1: %2.")
                  .arg(Maps(mapsSearched_), kinds.join(QStringLiteral(" and ")));
  }
  if (!found_.unreadable.empty()) {
    summary += QStringLiteral(" %1 could not be read.").arg(Maps(found_.unreadable.size()));
  }
  if (!shelf_.maps.empty()) {
    summary += QStringLiteral(" %1 on the versions shelf.").arg(Maps(shelf_.maps.size()));
  }
  // What Keep or TakeBack did is put before the summary, since the search that follows each of
  // them would otherwise overwrite it.
  ShowStatus(lastAction_.isEmpty() ? summary : lastAction_ + QLatin1Char(' ') + summary);

  if (!found_.groups.empty()) {
    // Keeps the player near the group just dealt with, which has often gone from the list. After
    // acting on index 4 of five groups, four remain and the choice falls on index 3. Its first map
    // becomes current, not its heading, so the buttons apply at once.
    const int group = static_cast<int>(std::min(nearGroup, found_.groups.size() - 1));
    tree_->setCurrentItem(tree_->topLevelItem(group)->child(0));
  } else if (!shelf_.maps.empty()) {
    // No group is left, so the first map of the shelf is chosen; its section is the last one
    // whenever the shelf has maps.
    tree_->setCurrentItem(tree_->topLevelItem(tree_->topLevelItemCount() - 1)->child(0));
  }
}

// The accessible name follows the text, so that a screen reader gets the present message.
void DuplicatesWindow::ShowStatus(const QString& text) {
  status_->setText(text);
  status_->setAccessibleName(text);
}

// Finds the map of the current row, or of the file row below it. Headings, unreadable maps and
// shelf rows carry a -1 and give nothing. The upper bounds are tested as well, so an index that
// found_ no longer covers is refused instead of read.
std::optional<DuplicatesWindow::Chosen> DuplicatesWindow::ChosenMap() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr) {
    return std::nullopt;
  }
  const int group = item->data(kMap, kGroupRole).toInt();
  const int map = item->data(kMap, kMapRole).toInt();
  if (group < 0 || map < 0 || static_cast<std::size_t>(group) >= found_.groups.size() ||
      static_cast<std::size_t>(map) >= found_.groups[group].maps.size()) {
    return std::nullopt;
  }
  return Chosen{static_cast<std::size_t>(group), static_cast<std::size_t>(map)};
}

std::optional<std::size_t> DuplicatesWindow::ChosenShelfMap() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  const QVariant index = item != nullptr ? item->data(kMap, kShelfRole) : QVariant();
  // The role has to be tested for presence first: on rows that do not carry it, toInt() would give
  // 0 and point at the shelf's first map.
  if (!index.isValid() || index.toInt() < 0 ||
      static_cast<std::size_t>(index.toInt()) >= shelf_.maps.size()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(index.toInt());
}

// Parking moves only maps of the game folder. With one map in each folder, choosing the one in the
// backup folder gives true, and choosing the one in the game folder gives false, as there is
// nothing to park.
bool DuplicatesWindow::OthersInGameFolder(const Chosen& chosen) const {
  const std::vector<DuplicateMap>& maps = found_.groups[chosen.group].maps;
  for (std::size_t m = 0; m < maps.size(); ++m) {
    if (m != chosen.map && maps[m].side == GameSide) {
      return true;
    }
  }
  return false;
}

// The one place where the buttons and menu entries are switched. Acting needs a chosen row of the
// right sort, no running search and a main window that nothing holds. It has to run after each
// change of these, which is why the selection, the event filter, Search and onFound all lead here.
void DuplicatesWindow::UpdateButtons() {
  const std::optional<Chosen> chosen = ChosenMap();
  const bool free = !Searching() && owner_.isEnabled();
  trash_->setEnabled(chosen && free);
  // The order matters: `chosen` is tested before it is dereferenced.
  park_->setEnabled(chosen && free && OthersInGameFolder(*chosen));
  trashAction_->setEnabled(trash_->isEnabled());
  parkAction_->setEnabled(park_->isEnabled());
  takeBack_->setEnabled(ChosenShelfMap() && free);
  takeBackAction_->setEnabled(takeBack_->isEnabled());
  again_->setEnabled(free);
}

bool DuplicatesWindow::eventFilter(QObject* watched, QEvent* event) {
  // The menu key and Shift+F10 open the menu of the chosen map, as in the main window's lists.
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier) ||
        (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
      // Without a current row no menu opens, but the key is still used up here and does not reach
      // the tree. Scrolling comes first, as the row's rectangle gives the menu its place.
      if (QTreeWidgetItem* current = tree_->currentItem()) {
        tree_->scrollToItem(current);
        ShowMenu(tree_->visualItemRect(current).center());
      }
      return true;
    }
  }
  if (watched == &owner_ && event->type() == QEvent::EnabledChange) {
    UpdateButtons();
    if (owner_.isEnabled() && searchDue_) {
      // Once the window that held the main window has handed it back.
      QTimer::singleShot(0, this, [this] {
        // Everything is tested again, because between the event and this call the window may have
        // been closed, the search started by hand or the main window disabled once more.
        if (searchDue_ && isVisible() && owner_.isEnabled()) {
          Search();
        }
      });
    }
  }
  return Dialog::eventFilter(watched, event);
}

void DuplicatesWindow::onTreeMenu(const QPoint& position) {
  // A click on empty space leaves the current row as it is, and the menu then opens for that row.
  if (QTreeWidgetItem* item = tree_->itemAt(position)) {
    tree_->setCurrentItem(item);
  }
  ShowMenu(position);
}

// Beside the chosen map's row, `position` in the tree's viewport.
void DuplicatesWindow::ShowMenu(const QPoint& position) {
  if (!ChosenMap() && !ChosenShelfMap()) {
    return;
  }
  // Brings the entries up to date before they are shown, as the first enabled one is looked for
  // below.
  UpdateButtons();
  menu_->popup(tree_->viewport()->mapToGlobal(position));
  const QList<QAction*> actions = menu_->actions();
  // The keyboard starts on an entry that can be used: on a shelf row that is Take Back, the third.
  // If none is enabled, the first entry is highlighted.
  const auto first = std::find_if(actions.begin(), actions.end(),
                                  [](const QAction* action) { return action->isEnabled(); });
  menu_->setActiveAction(first != actions.end() ? *first : actions.front());
}

// Sorts the group's other maps by where they would go and asks about exactly those; nothing is
// moved before the answer. It returns without waiting for it, and the handler at the end calls
// Keep.
void DuplicatesWindow::AskToKeep(bool park) {
  const std::optional<Chosen> chosen = ChosenMap();
  if (!chosen || Searching() || !owner_.isEnabled()) {
    return;
  }
  const DuplicateGroup& group = found_.groups[chosen->group];
  const DuplicateMap& kept = group.maps[chosen->map];
  QStringList going;
  QStringList shelved;
  for (std::size_t m = 0; m < group.maps.size(); ++m) {
    const DuplicateMap& map = group.maps[m];
    // Besides the map to keep, parking passes over those already outside the game folder. For the
    // Trash the folder makes no difference.
    if (m == chosen->map || (park && map.side != GameSide)) {
      continue;
    }
    // Keep's own pass decides the outcome; this test only lets the question say which maps would
    // go to the shelf because their names are taken.
    if (park && ParkingTaken(library_, map)) {
      shelved.append(QStringLiteral("• ") + Named(map));
    } else {
      going.append(QStringLiteral("• ") + Named(map));
    }
  }
  if (going.isEmpty() && shelved.isEmpty()) {
    return;
  }
  const auto these = [](qsizetype count) {
    return count == 1 ? QStringLiteral("this map") : QStringLiteral("these %1 maps").arg(count);
  };
  QString text;
  if (park && shelved.isEmpty()) {
    text = QStringLiteral("Keep %1, and park %2 of the game folder in the backup folder?\n\n%3")
               .arg(Named(kept), these(going.size()), going.join(QLatin1Char('\n')));
  } else if (park) {
    // Never over the other version in the backup folder: the shelf keeps it whole instead.
    text = QStringLiteral("Keep %1, and park %2 of the game folder?")
               .arg(Named(kept), these(going.size() + shelved.size()));
    // Empty when each of the maps to park has its names taken; the heading would then stand over
    // nothing.
    if (!going.isEmpty()) {
      text += QStringLiteral("\n\nInto the backup folder:\n%1").arg(going.join(QLatin1Char('\n')));
    }
    text += QStringLiteral(
                "\n\nOnto the versions shelf, as %1 names are taken in the backup folder by "
                "another version:\n%2")
                .arg(shelved.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                     shelved.join(QLatin1Char('\n')));
  } else {
    text = QStringLiteral("Keep %1, and move %2 to the Trash?\n\n%3")
               .arg(Named(kept),
                    going.size() == 1 ? QStringLiteral("this map")
                                      : QStringLiteral("these %1 maps").arg(going.size()),
                    going.join(QLatin1Char('\n')));
  }
  text += QStringLiteral("\n\nCtrl+Z in the main window takes it back.");

  auto* box = new QMessageBox(QMessageBox::Question, kTitle, text, QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("KeepQuestion"));
  QPushButton* go =
      box->addButton(park ? QStringLiteral("&Park Others") : QStringLiteral("Move to &Trash"),
                     QMessageBox::AcceptRole);
  go->setObjectName(QStringLiteral("KeepButton"));
  QPushButton* cancel = box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(go);
  box->setEscapeButton(cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // The group as the player saw it: a search that ends meanwhile does not change what is kept.
  connect(box, &QMessageBox::finished, this,
          [this, box, go, park, group, kept = chosen->map, at = chosen->group] {
            // Cancel, Escape and closing the box end up here as well, and do nothing. The handler
            // works on its own copy of the group, and the index `at` serves only to choose a row
            // near it later.
            if (box->clickedButton() == go) {
              Keep(park, group, kept, at);
            }
          });
  OpenMessage(*box);
}

// Carries out the answer and then searches again, so that the rows match the folders. `kept` is an
// index into the group passed in, which may no longer be in found_; `at` is where the group stood
// in the list.
void DuplicatesWindow::Keep(bool park, const DuplicateGroup& group, std::size_t kept,
                            std::size_t at) {
  // Tested once more, since a search or another window may have taken hold of the main window
  // while the question was open.
  if (Searching() || !owner_.isEnabled()) {
    ShowNotice(*this, QStringLiteral("Nothing was done: the main window is busy. Try again once "
                                     "it is free."));
    return;
  }
  const KeepOutcome outcome =
      park ? KeepOneParkOthers(library_, group, kept) : KeepOneTrashOthers(library_, group, kept);
  nearGroup_ = at;
  // The group no longer matches what the search saw, so nothing was moved; the player is told what
  // differs and gets a new search. With 7 changes, five are named and the last line reads "And 2
  // more."
  if (!outcome.changed.empty()) {
    QStringList lines;
    for (int i = 0; i < static_cast<int>(outcome.changed.size()) && i < kNamedChanges; ++i) {
      lines.append(DecodeFileName(outcome.changed[static_cast<std::size_t>(i)]));
    }
    if (outcome.changed.size() > static_cast<std::size_t>(kNamedChanges)) {
      lines.append(QStringLiteral("And %1 more.").arg(outcome.changed.size() - kNamedChanges));
    }
    ShowMessage(*this, QMessageBox::Warning, "ChangedSinceSearch",
                QStringLiteral("Nothing was done: the group changed since the search.\n%1\n\nThe "
                               "maps are searched again.")
                    .arg(lines.join(QLatin1Char('\n'))),
                kTitle);
    Search();
    return;
  }
  // `done` includes the maps that went to the shelf. With 3 done and 1 of them shelved, the last
  // branch says 2 maps were parked in the backup folder and 1 on the shelf. With none done, no
  // message is set.
  if (outcome.done > 0 && !park) {
    lastAction_ = QStringLiteral("%1 moved to the Trash.").arg(Maps(outcome.done));
  } else if (outcome.done > 0 && outcome.shelved == 0) {
    lastAction_ = QStringLiteral("%1 parked in the backup folder.").arg(Maps(outcome.done));
  } else if (outcome.done == outcome.shelved && outcome.done > 0) {
    lastAction_ = QStringLiteral("%1 parked on the versions shelf.").arg(Maps(outcome.done));
  } else if (outcome.done > 0) {
    lastAction_ = QStringLiteral("%1 parked in the backup folder, %2 on the versions shelf.")
                      .arg(Maps(outcome.done - outcome.shelved))
                      .arg(outcome.shelved);
  }
  if (!outcome.notParked.empty()) {
    TellNotParked(outcome.notParked);
  }
  Search();
}

// Each map is listed with its own reason. The four small choices keep the sentence right for one
// map as for several: "This map stays ... its names ... did not take it".
void DuplicatesWindow::TellNotParked(const std::vector<NotParked>& maps) {
  QStringList named;
  for (const NotParked& map : maps) {
    named.append(QStringLiteral("• %1: %2").arg(Named(map.map), DecodeFileName(map.why)));
  }
  const QString text =
      QStringLiteral(
          "%1 %2 in the game folder: %3 names are taken in the backup folder by another "
          "version, and the versions shelf did not take %4.\n%5")
          .arg(maps.size() == 1 ? QStringLiteral("This map") : Maps(maps.size()),
               maps.size() == 1 ? QStringLiteral("stays") : QStringLiteral("stay"),
               maps.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"),
               maps.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
               named.join(QLatin1Char('\n')));
  ShowMessage(*this, QMessageBox::Warning, "NotParked", text, kTitle);
}

void DuplicatesWindow::AskToTakeBack() {
  const std::optional<std::size_t> chosen = ChosenShelfMap();
  if (!chosen || Searching() || !owner_.isEnabled()) {
    return;
  }
  const ShelfMap& map = shelf_.maps[*chosen];
  std::string why;
  // Decides the folder before asking, so that the question can name it. With no side to go to,
  // `why` holds the reason and the map stays where it is.
  const std::optional<MapSide> side = TakeBackSide(library_, map, why);
  if (!side) {
    ShowMessage(
        *this, QMessageBox::Information, "CannotTakeBack",
        QStringLiteral("%1 stays on the versions shelf. %2").arg(Named(map), DecodeFileName(why)),
        kTitle);
    return;
  }
  QString text =
      QStringLiteral("Take %1 back into the %2?").arg(Named(map), FolderOf(*side).toLower());
  if (*side == GameSide) {
    text += QStringLiteral("\n\nIts names are taken in the backup folder by another version.");
  }
  text += QStringLiteral("\n\nCtrl+Z in the main window takes it back.");
  auto* box = new QMessageBox(QMessageBox::Question, kTitle, text, QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("TakeBackQuestion"));
  QPushButton* go = box->addButton(QStringLiteral("&Take Back"), QMessageBox::AcceptRole);
  go->setObjectName(QStringLiteral("TakeBackConfirmButton"));
  QPushButton* cancel = box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(go);
  box->setEscapeButton(cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // The map as the player saw it: a search that ends meanwhile does not change what is taken.
  connect(box, &QMessageBox::finished, this, [this, box, go, map, side = *side] {
    // `map` and `side` are the handler's own copies, so what was asked about is what is moved,
    // even if shelf_ has been replaced by then.
    if (box->clickedButton() == go) {
      TakeBack(map, side);
    }
  });
  OpenMessage(*box);
}

// Moves the map to the folder named in the question. Success leaves a message for the next
// summary, failure shows the reason at once, and either way the search that follows brings the
// rows back in line with the disk.
void DuplicatesWindow::TakeBack(const ShelfMap& map, MapSide side) {
  if (Searching() || !owner_.isEnabled()) {
    ShowNotice(*this, QStringLiteral("Nothing was done: the main window is busy. Try again once "
                                     "it is free."));
    return;
  }
  std::string error;
  if (TakeBackFromShelf(library_, map, side, error)) {
    lastAction_ = QStringLiteral("%1 taken back into the %2.")
                      .arg(LevelNameOf(map.map), FolderOf(side).toLower());
  } else {
    ShowMessage(
        *this, QMessageBox::Warning, "CannotTakeBack",
        QStringLiteral("%1 stays on the versions shelf: %2").arg(Named(map), DecodeFileName(error)),
        kTitle);
  }
  Search();
}

void DuplicatesWindow::onCancelClicked() {
  // Only raises the flag. The worker sees it at its next progress report, and onFound then
  // restores the buttons and hands back the main window.
  worker_.cancelled = true;
}

// Closing stops a search; the main window is handed back once the worker has stopped.
void DuplicatesWindow::onCloseClicked() {
  // Harmless when no search runs, because Search lowers the flag before it starts a worker.
  // Clearing searchDue_ keeps a postponed search from starting behind a closed window.
  worker_.cancelled = true;
  searchDue_ = false;
  Dismiss();
}

}  // namespace vexim
