// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_sets_window.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/operations/library.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_plan.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"

namespace vexim {

namespace {

// Shows the saved map sets in a table and offers the actions on the selected one. Fill does the
// central work: it lists the sets folder into sets_ and rebuilds the table, giving each row its
// index in sets_. Selected turns that index back into a pointer, which holds only until the next
// Fill, so code that refills or waits takes copies first. Apply and export close the window and
// send the set's path out by signal. A rename goes out as a signal and comes back through
// RenameSelected, while a delete is carried out here once the player confirms it.
constexpr QSize kMinimumSize(380, 260);
constexpr QSize kFirstSize(460, 340);
const QString kTitle = QStringLiteral("Map Sets");

// These values are the table's column indexes, so their order must match the header labels set in
// the constructor. A new column also needs its place in the loops of Fill, which name the columns
// one by one.
enum Column { kName, kMaps, kInGame, kParked };

// Used for the core's messages and reasons; file names and paths go through DecodeFileName
// instead.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  // A screen reader should not hear the mnemonic mark or the dots: "&Export with maps..." is
  // announced as "Export with maps". The text is copied first because remove() changes the string
  // it is called on.
  button->setAccessibleName(QString(text).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
  return button;
}

}  // namespace

MapSetsWindow::MapSetsWindow(QWidget& owner, Library& library) : Dialog(&owner), library_(library) {
  setObjectName(QStringLiteral("MapSetsWindow"));
  setWindowTitle(kTitle);
  resize(kFirstSize);

  auto* layout = new QVBoxLayout(this);
  folderLabel_ = new QLabel(this);
  folderLabel_->setObjectName(QStringLiteral("SetsFolderLabel"));
  folderLabel_->setWordWrap(true);
  // As plain text, a folder whose name holds angle brackets or an ampersand is shown as it is
  // spelled rather than read as markup.
  folderLabel_->setTextFormat(Qt::PlainText);
  folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* tableLabel = new QLabel(QStringLiteral("&Saved map sets:"), this);
  tableLabel->setObjectName(QStringLiteral("SetTableLabel"));
  table_ = new QTreeWidget(this);
  table_->setObjectName(QStringLiteral("SetTable"));
  table_->setAccessibleName(QStringLiteral("Saved map sets"));
  table_->setRootIsDecorated(false);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Maps"),
                           QStringLiteral("In game"), QStringLiteral("Parked")});
  table_->setAllColumnsShowFocus(true);
  // Without this the last column, Parked, would take the spare width too; the name column is the
  // one meant to grow.
  table_->header()->setStretchLastSection(false);
  table_->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
  table_->headerItem()->setToolTip(
      kInGame, QStringLiteral("How many of the set's maps are in the game folder, by name"));
  table_->headerItem()->setToolTip(
      kParked, QStringLiteral("How many of the set's maps are parked in the backup folder, by "
                              "name: a switch to the set brings them back"));
  // The buddy makes the label's mnemonic, Alt+S, move the focus to the table.
  tableLabel->setBuddy(table_);
  empty_ = new QLabel(
      QStringLiteral("No map set is saved yet. Ctrl+S saves the maps of the game folder as one."),
      this);
  empty_->setObjectName(QStringLiteral("NoSetsLabel"));
  empty_->setWordWrap(true);
  empty_->setAccessibleName(empty_->text());

  // The buttons that act on the selected set, in a row of their own that takes one more
  // without a change to the others (AddSetButton); Close stands apart at the end.
  apply_ = AddSetButton(QStringLiteral("&Apply..."), "ApplySetButton");
  QPushButton* rename = AddSetButton(QStringLiteral("&Rename..."), "RenameSetButton");
  QPushButton* remove = AddSetButton(QStringLiteral("&Delete..."), "DeleteSetButton");
  QPushButton* showFile = AddSetButton(QStringLiteral("Show &File"), "ShowSetFileButton");
  QPushButton* exportSet = AddSetButton(QStringLiteral("&Export with maps..."), "ExportSetButton");
  exportSet->setToolTip(
      QStringLiteral("Writes a zip of the set's maps found here and the set itself, for friends"));
  // Made after the set buttons, so it follows them in the tab order by creation alone. Until this
  // line close_ is null, which AddSetButton checks for. The row below needs setButtons_, which the
  // first AddSetButton call has made by now.
  close_ = MakeButton(this, QStringLiteral("Close"), "CloseButton");
  auto* buttons = new QHBoxLayout;
  buttons->addLayout(setButtons_);
  buttons->addStretch();
  buttons->addWidget(close_);

  layout->addWidget(folderLabel_);
  layout->addWidget(tableLabel);
  layout->addWidget(table_, 1);
  layout->addWidget(empty_);
  layout->addLayout(buttons);

  SetUpFrame(*this, {190, 130}, TitleButtons::kNoneResizable);
  // Each dimension takes the larger of the two: a layout that needs 500 by 200 gives a minimum of
  // 500 by 260, so long button texts are not cut off.
  setMinimumSize(kMinimumSize.expandedTo(layout->minimumSize()));
  SetEscapeButton(close_);
  SetCloseButton(close_);
  SetReturnButton(apply_);
  connect(table_, &QTreeWidget::itemSelectionChanged, this, &MapSetsWindow::onSelectionChanged);
  // The signal's item and column are dropped; the slot works from the selection, just as it does
  // for the button.
  connect(table_, &QTreeWidget::itemDoubleClicked, this, &MapSetsWindow::onApplyClicked);
  connect(apply_, &QPushButton::clicked, this, &MapSetsWindow::onApplyClicked);
  connect(rename, &QPushButton::clicked, this, &MapSetsWindow::onRenameClicked);
  connect(remove, &QPushButton::clicked, this, &MapSetsWindow::onDeleteClicked);
  connect(showFile, &QPushButton::clicked, this, &MapSetsWindow::onShowFileClicked);
  connect(exportSet, &QPushButton::clicked, this, &MapSetsWindow::onExportClicked);
  connect(close_, &QPushButton::clicked, this, &MapSetsWindow::onCloseClicked);
}

// Works both while the constructor builds the row and later, when the window already stands. The
// row's layout is made on the first call, and the button joins needSelection_, through which
// onSelectionChanged enables and disables it.
QPushButton* MapSetsWindow::AddSetButton(const QString& text, const char* name) {
  if (setButtons_ == nullptr) {
    setButtons_ = new QHBoxLayout;
    setButtons_->setContentsMargins(0, 0, 0, 0);
  }
  QPushButton* button = MakeButton(this, text, name);
  // In the tab order where it stands: after the set buttons there are, before Close.
  if (!needSelection_.empty()) {
    // needSelection_ holds the buttons in the order they were added, so its last one is the new
    // button's neighbour. Linking the new button on to close_ then keeps Close at the end; the
    // first button has no neighbour and needs no link.
    setTabOrder(needSelection_.back(), button);
    if (close_ != nullptr) {
      setTabOrder(button, close_);
    }
  }
  setButtons_->addWidget(button);
  needSelection_.push_back(button);
  // A button added later starts in the state the others are in. During construction the table has
  // no rows yet, so it starts disabled.
  button->setEnabled(Selected() != nullptr);
  return button;
}

void MapSetsWindow::OpenMapSets() {
  // No file is asked for, so each opening starts at the first row, whatever was selected before.
  Fill({});
  Open();
  activateWindow();
  table_->setFocus(Qt::OtherFocusReason);
}

void MapSetsWindow::Reload() {
  const SavedMapSet* selected = Selected();
  // The file name is decoded into a string of its own before Fill starts, because Fill replaces
  // the vector that `selected` points into. If the file has gone, Fill selects the first row.
  Fill(selected != nullptr ? DecodeFileName(selected->fileName) : QString());
}

// Rebuilds everything shown from the folder as it is now, then selects the row whose file is
// `selectFile`, or the first row where none matches.
void MapSetsWindow::Fill(const QString& selectFile) {
  folder_ = library_.system.SetsDirectory();
  // Pointers given out by Selected end here. The old rows still carry indexes into the former list
  // until the table is cleared, so nothing in between may ask for the selection.
  sets_ = ListMapSets(library_.system, folder_);
  folderLabel_->setText(QStringLiteral("In %1").arg(DecodeFileName(folder_)));
  folderLabel_->setAccessibleName(folderLabel_->text());

  // Where the maps are by key: the cheap look that needs no file read.
  const ListedMapKeys listed(library_);

  table_->clear();
  QTreeWidgetItem* chosen = nullptr;
  for (std::size_t index = 0; index < sets_.size(); ++index) {
    const SavedMapSet& saved = sets_[index];
    auto* row = new QTreeWidgetItem(table_);
    const QString name = DecodeFileName(saved.name);
    row->setText(kName, name);
    // The index ties the row to sets_; the two stay in step because they are only replaced
    // together.
    row->setData(kName, Qt::UserRole, static_cast<qulonglong>(index));
    for (const Column column : {kMaps, kInGame, kParked}) {
      row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The variant holds either the set that was read or the reason it could not be. An unreadable
    // set still gets a row, with "?" for its counts and the reason in the tooltips, so it can be
    // selected, renamed or deleted like the others.
    if (const auto* set = std::get_if<MapSet>(&saved.set)) {
      const SetMapsListed found = listed.Count(*set);
      row->setText(kMaps, QString::number(set->maps.size()));
      row->setText(kInGame, QString::number(found.inGame));
      row->setText(kParked, QString::number(found.parked));
      // A bare number says little to a listener who does not hear the column's header.
      row->setData(kMaps, Qt::AccessibleTextRole,
                   set->maps.size() == 1 ? QStringLiteral("1 map")
                                         : QStringLiteral("%1 maps").arg(set->maps.size()));
      row->setData(kInGame, Qt::AccessibleTextRole,
                   QStringLiteral("%1 in the game folder").arg(found.inGame));
      row->setData(kParked, Qt::AccessibleTextRole,
                   QStringLiteral("%1 parked in the backup folder").arg(found.parked));
      row->setToolTip(kName, name);
    } else {
      const QString reason = FromUtf8(std::get<std::string>(saved.set));
      for (const Column column : {kMaps, kInGame, kParked}) {
        row->setText(column, QStringLiteral("?"));
        row->setToolTip(column, reason);
      }
      row->setToolTip(kName, QStringLiteral("%1: %2").arg(name, reason));
    }
    // Compared by file name in the same decoded form that Reload and RenameSelected pass in.
    if (DecodeFileName(saved.fileName) == selectFile) {
      chosen = row;
    }
  }
  for (const Column column : {kMaps, kInGame, kParked}) {
    table_->resizeColumnToContents(column);
  }
  // With any set listed, one is selected, so the buttons can be used at once; an empty list leaves
  // `chosen` null.
  if (chosen == nullptr && table_->topLevelItemCount() > 0) {
    chosen = table_->topLevelItem(0);
  }
  if (chosen != nullptr) {
    table_->setCurrentItem(chosen);
  }
  empty_->setVisible(sets_.empty());
  // Called directly because a table that was empty and stays empty sends no selection signal.
  onSelectionChanged();
}

// The pointer leads into sets_ and is good only until the next Fill; null means that no row is
// selected.
const SavedMapSet* MapSetsWindow::Selected() const {
  if (table_ == nullptr) {
    return nullptr;
  }
  const QList<QTreeWidgetItem*> selected = table_->selectedItems();
  if (selected.isEmpty()) {
    return nullptr;
  }
  const auto index = selected.front()->data(kName, Qt::UserRole).toULongLong();
  return index < sets_.size() ? &sets_[index] : nullptr;
}

QString MapSetsWindow::SelectedFile() const {
  const SavedMapSet* selected = Selected();
  return selected != nullptr ? DecodeFileName(platform::JoinPath(folder_, selected->fileName))
                             : QString();
}

// `name` comes without the extension, which is added here. Where there is no sets folder, or it
// cannot be opened, the name counts as not taken.
bool MapSetsWindow::Taken(const std::string& name) const {
  auto directory = folder_.empty() ? nullptr : library_.system.OpenDirectory(folder_);
  return directory != nullptr && directory->Contains(name + std::string(kMapSetExtension));
}

void MapSetsWindow::onSelectionChanged() {
  const bool selected = Selected() != nullptr;
  for (QPushButton* button : needSelection_) {
    button->setEnabled(selected);
  }
}

void MapSetsWindow::onApplyClicked() {
  // The path is a copy made before the window closes, so the receiver does not depend on the table
  // or sets_. It is empty when nothing is selected, and then the window stays open.
  const QString path = SelectedFile();
  if (path.isEmpty()) {
    return;
  }
  Dismiss();
  emit applyRequested(path);
}

void MapSetsWindow::onExportClicked() {
  const QString path = SelectedFile();
  if (path.isEmpty()) {
    return;
  }
  Dismiss();
  emit exportRequested(path);
}

void MapSetsWindow::onRenameClicked() {
  if (const SavedMapSet* selected = Selected()) {
    // The signal carries a decoded copy of the name, so a receiver may call RenameSelected, and
    // with it Fill, before this emit returns.
    emit renameRequested(DecodeFileName(selected->name));
  }
}

void MapSetsWindow::RenameSelected(const QString& name) {
  const SavedMapSet* selected = Selected();
  if (selected == nullptr) {
    return;
  }
  const MapSetRenamed renamed =
      RenameMapSet(library_.system, folder_, selected->fileName, name.toStdString());
  // A taken name changes nothing on disk that the list would have to show, so the table and its
  // selection stay as they are.
  if (renamed.outcome == MapSetRenamed::Outcome::kNameTaken) {
    emit renameRefused(FromUtf8(renamed.message));
    return;
  }
  const std::string renamedFile = name.toStdString() + std::string(kMapSetExtension);
  // The renamed file's name is put together from the new name and the extension, so that the same
  // set stays selected. `selected` must not be used after this call.
  Fill(renamed.outcome == MapSetRenamed::Outcome::kRenamed ? DecodeFileName(renamedFile)
                                                           : QString());
  // Told after the refill, so the list behind the message already shows the folder as it is.
  if (renamed.outcome == MapSetRenamed::Outcome::kFailed) {
    ShowProblem(FromUtf8(renamed.message));
  }
}

void MapSetsWindow::onDeleteClicked() {
  const SavedMapSet* selected = Selected();
  if (selected == nullptr) {
    return;
  }
  // Copied because the answer comes later, through `finished`, and a Fill in the meantime would
  // leave `selected` dangling.
  const std::string fileName = selected->fileName;
  auto* question = new QMessageBox(
      QMessageBox::Question, kTitle,
      QStringLiteral("Delete the map set \"%1\"? Its file is deleted for good; the maps stay "
                     "where they are.")
          .arg(DecodeFileName(selected->name)),
      QMessageBox::Yes | QMessageBox::No, this);
  question->setObjectName(QStringLiteral("DeleteSetQuestion"));
  // Return and Escape both answer No, since the deletion cannot be undone.
  question->setDefaultButton(QMessageBox::No);
  question->setEscapeButton(QMessageBox::No);
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::WindowModal);
  connect(question, &QMessageBox::finished, this, [this, fileName](int answer) {
    if (answer != QMessageBox::Yes) {
      return;
    }
    const std::optional<std::string> problem = DeleteMapSet(library_.system, folder_, fileName);
    // The list is read again whether or not the deletion worked, and any problem is shown over the
    // fresh list.
    Fill({});
    if (problem) {
      ShowProblem(FromUtf8(*problem));
    }
  });
  OpenMessage(*question);
}

// The file manager opens the folder the set is in; not every one can be asked to point at the
// file itself.
void MapSetsWindow::onShowFileClicked() {
  if (Selected() == nullptr) {
    return;
  }
  const QString folder = DecodeFileName(folder_);
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    ShowProblem(QStringLiteral("No program could open the folder %1.").arg(folder));
  }
}

void MapSetsWindow::onCloseClicked() {
  Dismiss();
}

void MapSetsWindow::ShowProblem(const QString& text) {
  ShowMessage(*this, QMessageBox::Warning, "MapSetProblem", text, kTitle);
}

}  // namespace vexim
