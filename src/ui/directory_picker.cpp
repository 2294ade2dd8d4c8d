// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/directory_picker.h"

#include <QFile>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "core/platform/platform.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"
#include "ui_directory_picker.h"

namespace vexim {

namespace {

using platform::JoinPath;
using platform::kPathSeparator;

// What each row of the directory list and each entry of the drive box carries besides its
// text: the full path, as bytes, and for a row its depth below the root.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

constexpr int kRowHeight = 16;
constexpr int kIndentPerLevel = 8;

// Indents each row by its depth, so that the chain reads as a path from the root down and the
// subdirectories as what lies inside the open directory.
class DirectoryRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.adjust(Indent(index), 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {natural.width() + Indent(index), kRowHeight};
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(kDepthRole).toInt() * kIndentPerLevel;
  }
};

QByteArray ToBytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The directories from the root down to `path`, each a full path: the root with its trailing
// separator, the others without.
std::vector<std::string> ChainOf(const std::string& path) {
  std::vector<std::string> chain;
  const std::size_t rootEnd = path.find(kPathSeparator);
  if (rootEnd == std::string::npos) {
    chain.push_back(path);
    return chain;
  }
  std::string current = path.substr(0, rootEnd + 1);
  chain.push_back(current);
  std::size_t start = rootEnd + 1;
  while (start < path.size()) {
    std::size_t end = path.find(kPathSeparator, start);
    if (end == std::string::npos) {
      end = path.size();
    }
    if (end > start) {
      current = JoinPath(current, path.substr(start, end - start));
      chain.push_back(current);
    }
    start = end + 1;
  }
  return chain;
}

// Whether `path` is `directory` or lies inside it.
bool IsWithin(const std::string& path, const std::string& directory) {
  if (directory.empty() || !path.starts_with(directory)) {
    return false;
  }
  return path.size() == directory.size() || directory.back() == kPathSeparator ||
         path[directory.size()] == kPathSeparator;
}

struct Subdirectory {
  std::string name;
  QString text;
};

// The subdirectories of `directory`, hidden ones too (the game usually lives in one), in the
// order of their names without regard to case.
std::vector<Subdirectory> SubdirectoriesOf(platform::System& system, const std::string& directory) {
  std::vector<Subdirectory> found;
  const std::unique_ptr<platform::Directory> listing = system.OpenDirectory(directory);
  if (!listing) {
    return found;
  }
  std::string name;
  while (listing->Next(name)) {
    if (name == "." || name == "..") {
      continue;
    }
    const auto status = system.Status(JoinPath(directory, name));
    if (status && status->isDirectory) {
      found.push_back({name, DecodeFileName(name)});
    }
  }
  std::sort(found.begin(), found.end(), [](const Subdirectory& a, const Subdirectory& b) {
    const int order = a.text.compare(b.text, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.name < b.name;
  });
  return found;
}

}  // namespace

DirectoryPicker::DirectoryPicker(QWidget& owner, platform::System& system)
    : Dialog(&owner), system_(system), ui(std::make_unique<Ui::DirectoryPicker>()) {
  ui->setupUi(this);
  SetUpFrame(*this, {288, 111}, TitleButtons::kAll);
  SetEscapeButton(ui->Button2);
  SetCloseButton(ui->Button2);
  ui->DirectoryListBox1->setItemDelegate(new DirectoryRowDelegate(ui->DirectoryListBox1));
  ui->DirectoryListBox1->installEventFilter(this);
  connect(ui->Button1, &QPushButton::clicked, this, &DirectoryPicker::onOkClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &DirectoryPicker::onCancelClicked);
  connect(ui->DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
          &DirectoryPicker::onDirectoryRowOpened);
  connect(ui->DriveComboBox1, &QComboBox::activated, this, &DirectoryPicker::onDriveChosen);

  // The picker starts where the program was started; from then on it keeps its own place.
  openDirectory_ = system_.CurrentDirectory();
  if (!platform::IsAbsolutePath(openDirectory_)) {
    openDirectory_ = system_.PickableRoots().front();  // it could not say where
  }
  ListOpenDirectory();
  ListDrives();
  ShowDriveOfOpenDirectory();
}

DirectoryPicker::~DirectoryPicker() = default;

void DirectoryPicker::OpenPicker() {
  // Directories made or removed since the picker was last shown show up as they are now.
  ListOpenDirectory();
  ListDrives();
  ShowDriveOfOpenDirectory();
  Open();
}

// Enter opens the highlighted row, as a double click does; the list itself would only pass the
// key on.
bool DirectoryPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->DirectoryListBox1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      onDirectoryRowOpened(ui->DirectoryListBox1->currentItem());
      return true;
    }
  }
  return Dialog::eventFilter(watched, event);
}

// OK: the open directory goes to Setup; a row that is only highlighted is not taken.
void DirectoryPicker::onOkClicked() {
  const QByteArray path = ToBytes(openDirectory_);
  const QString text = DecodeFileName(openDirectory_);
  QString problem = DirectoryPathProblem(QStringLiteral("This directory"), path);
  if (problem.isEmpty() && EncodeFileName(text) != path) {
    // Setup's fields hold text: a name that does not survive the way there and back would
    // name another directory.
    problem = QStringLiteral(
        "The path of this directory holds bytes that are not valid in the system's encoding, "
        "so it cannot be written into Setup. Please choose another directory.");
  }
  if (!problem.isEmpty()) {
    ShowNotice(*this, problem);
    return;
  }
  emit picked(text);
  Dismiss();
}

// Cancel: neither of Setup's fields changes; a directory opened meanwhile stays the working
// directory.
void DirectoryPicker::onCancelClicked() {
  Dismiss();
}

void DirectoryPicker::onDirectoryRowOpened(QListWidgetItem* item) {
  if (item != nullptr) {
    OpenDirectoryAt(ToStdString(item->data(kPathRole).toByteArray()));
  }
}

void DirectoryPicker::onDriveChosen(int index) {
  // Choosing again the volume the open directory is on changes nothing.
  if (index == shownDrive_) {
    return;
  }
  if (!OpenDirectoryAt(ToStdString(ui->DriveComboBox1->itemData(index).toByteArray()))) {
    ShowDriveOfOpenDirectory();
  }
}

bool DirectoryPicker::OpenDirectoryAt(const std::string& path) {
  if (!system_.ChangeDirectory(path)) {
    ShowNotice(*this, QStringLiteral("Cannot open \"%1\".").arg(DecodeFileName(path)));
    return false;
  }
  // The path in the form the system reports it, links resolved; a path too long for the
  // system to report is kept as it was asked for.
  const std::string reported = system_.CurrentDirectory();
  openDirectory_ = platform::IsAbsolutePath(reported) ? reported : path;
  ListOpenDirectory();
  ShowDriveOfOpenDirectory();
  return true;
}

void DirectoryPicker::ListOpenDirectory() {
  QListWidget& box = *ui->DirectoryListBox1;
  box.clear();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const auto addRow = [&box](const QIcon& icon, const QString& text, const std::string& path,
                             int depth) {
    auto* item = new QListWidgetItem(icon, text, &box);
    item->setData(kPathRole, ToBytes(path));
    item->setData(kDepthRole, depth);
    return item;
  };

  const std::vector<std::string> chain = ChainOf(openDirectory_);
  QListWidgetItem* openRow = nullptr;
  int depth = 0;
  for (const std::string& directory : chain) {
    const std::string name =
        depth == 0 ? directory : directory.substr(directory.rfind(kPathSeparator) + 1);
    openRow = addRow(openIcon, DecodeFileName(name), directory, depth);
    ++depth;
  }
  for (const Subdirectory& sub : SubdirectoriesOf(system_, openDirectory_)) {
    addRow(closedIcon, sub.text, JoinPath(openDirectory_, sub.name), depth);
  }
  box.setCurrentItem(openRow);
  box.scrollToItem(openRow);
}

void DirectoryPicker::ListDrives() {
  QComboBox& box = *ui->DriveComboBox1;
  const QSignalBlocker blocker(box);
  box.clear();
  std::vector<std::string> roots = {ChainOf(openDirectory_).front()};
  const std::vector<std::string> pickable = system_.PickableRoots();
  roots.insert(roots.end(), pickable.begin(), pickable.end());
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  std::vector<std::string> listed;
  for (const std::string& root : roots) {
    if (root.empty() || std::find(listed.begin(), listed.end(), root) != listed.end()) {
      continue;
    }
    listed.push_back(root);
    box.addItem(icon, DecodeFileName(root), ToBytes(root));
  }
}

// Shows the entry the open directory lies on: the one with the longest path that holds it.
void DirectoryPicker::ShowDriveOfOpenDirectory() {
  QComboBox& box = *ui->DriveComboBox1;
  int best = -1;
  std::size_t bestLength = 0;
  for (int index = 0; index < box.count(); ++index) {
    const std::string root = ToStdString(box.itemData(index).toByteArray());
    if (IsWithin(openDirectory_, root) && (best < 0 || root.size() > bestLength)) {
      best = index;
      bestLength = root.size();
    }
  }
  const QSignalBlocker blocker(box);
  box.setCurrentIndex(best);
  shownDrive_ = best;
}

}  // namespace vexim
