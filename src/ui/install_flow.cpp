// SPDX-License-Identifier: GPL-3.0-or-later
#include "install_flow.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelection>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_set>

#include "archive_source.h"
#include "install_dialog.h"
#include "library.h"
#include "loose_files.h"
#include "map_install.h"
#include "map_list.h"
#include "refresh.h"
#include "text_decoding.h"
#include "window_frame.h"

namespace vexim {

namespace {

const QString kTitle = QStringLiteral("Install Maps");

// The local files a drag from the file manager carries; none for anything else.
QStringList LocalFilesOf(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) {
    return paths;
  }
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      paths.append(url.toLocalFile());
    }
  }
  return paths;
}

QString Text(const std::string& bytes) {
  return DecodeLevelName(bytes);
}

// The one bar over an offer's whole work fills once: reading the source for the plan, then
// unpacking the maps, then placing them, each phase in its own stretch of the bar. Reading
// and unpacking pass every byte; placing is a rename per file.
constexpr int kBarEnd = 1000;
constexpr std::array<int, 4> kPhaseStarts = {0, 400, 900, kBarEnd};

// Where the bar stands; nothing while the source's size is not known.
std::optional<int> BarValue(const InstallProgress& progress) {
  const auto phase = static_cast<std::size_t>(progress.phase);
  const std::uint64_t done =
      progress.phase == InstallPhase::kPlacing ? progress.filesPlaced : progress.bytesDone;
  const std::uint64_t total =
      progress.phase == InstallPhase::kPlacing ? progress.filesTotal : progress.bytesTotal;
  if (total == 0) {
    if (progress.phase == InstallPhase::kReading) {
      return std::nullopt;
    }
    return kPhaseStarts[phase + 1];
  }
  const std::uint64_t width =
      static_cast<std::uint64_t>(kPhaseStarts[phase + 1] - kPhaseStarts[phase]);
  return kPhaseStarts[phase] + static_cast<int>(std::min(done, total) * width / total);
}

}  // namespace

InstallFlow::InstallFlow(QWidget& owner, MapListBox& gameList, MapListBox& backupList,
                         Library& library)
    : owner_(owner), lists_{&gameList, &backupList}, library_(library) {
  for (const MapSide side : {GameSide, BackupSide}) {
    QWidget* viewport = ListBox(side).viewport();
    viewport->setAcceptDrops(true);
    viewport->installEventFilter(this);
  }
  // An offer waits for the main window: until its start-up has run, and while a dialog or an
  // error holds it disabled.
  owner.installEventFilter(this);
}

void InstallFlow::onStartUpDone() {
  startUpDone_ = true;
  ScheduleNext();
}

InstallFlow::~InstallFlow() = default;

void InstallFlow::Offer(MapSide side, const QStringList& paths) {
  Pending loose{side, {}, false};
  for (const QString& path : paths) {
    std::string bytes = EncodeFileName(path).toStdString();
    if (ReadsAsArchive(library_.system, bytes)) {
      queue_.push_back({side, {std::move(bytes)}, true});
    } else {
      loose.paths.push_back(std::move(bytes));
    }
  }
  if (!loose.paths.empty()) {
    queue_.push_back(std::move(loose));
  }
  ScheduleNext();
}

bool InstallFlow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &owner_) {
    if (event->type() == QEvent::EnabledChange && owner_.isEnabled()) {
      ScheduleNext();
    }
    return false;
  }
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (LocalFilesOf(drag->mimeData()).isEmpty()) {
        return false;  // the list's own drags
      }
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList paths = LocalFilesOf(drop->mimeData());
      if (paths.isEmpty()) {
        return false;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      const MapSide side = watched == ListBox(GameSide).viewport() ? GameSide : BackupSide;
      Offer(side, paths);
      return true;
    }
    default:
      return false;
  }
}

// The drop's own events finish first; the plan runs from the event loop.
void InstallFlow::ScheduleNext() {
  if (!scheduled_) {
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      scheduled_ = false;
      TryNext();
    });
  }
}

bool InstallFlow::Usable() const {
  return !working_ && source_ == nullptr && (failure_.isNull() || !failure_->isVisible()) &&
         owner_.isEnabled() && startUpDone_;
}

std::unique_ptr<EntrySource> InstallFlow::SourceOf(const Pending& pending) const {
  platform::System& system = library_.system;
  if (pending.archive) {
    return OpenArchive(system, pending.paths.front());
  }
  return std::make_unique<LooseFileSource>(system, pending.paths);
}

void InstallFlow::StartTiming() {
  workTime_.start();
}

bool InstallFlow::Progress(const InstallProgress& progress) {
  if (progress_ == nullptr) {
    progress_ = new QProgressDialog(&owner_);
    progress_->setObjectName(QStringLiteral("InstallProgress"));
    progress_->setWindowTitle(kTitle);
    progress_->setWindowModality(Qt::NonModal);
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    auto* label = new QLabel(progress_);
    label->setObjectName(QStringLiteral("InstallPhaseLabel"));
    progress_->setLabel(label);
    auto* bar = new QProgressBar(progress_);
    bar->setObjectName(QStringLiteral("InstallProgressBar"));
    bar->setAccessibleName(QStringLiteral("Install progress"));
    progress_->setBar(bar);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), progress_);
    cancel->setObjectName(QStringLiteral("InstallCancelButton"));
    cancel->setAccessibleName(cancel->text());
    progress_->setCancelButton(cancel);
    // The window is shown from here, once the work has run long enough, and never by a timer
    // of its own, which could bring it up over the confirmation.
    progress_->setMinimumDuration(std::numeric_limits<int>::max());
    progress_->setRange(0, kBarEnd);
    progress_->setValue(0);
    barValue_ = 0;
    progressShown_ = false;
  }
  if (progress_->wasCanceled()) {
    return false;
  }
  QString label;
  switch (progress.phase) {
    case InstallPhase::kReading:
      label =
          archive_ ? QStringLiteral("Reading the archive") : QStringLiteral("Reading the files");
      break;
    case InstallPhase::kUnpacking:
      label = archive_ ? QStringLiteral("Unpacking maps") : QStringLiteral("Copying maps");
      break;
    case InstallPhase::kPlacing:
      label = QStringLiteral("Placing maps");
      break;
  }
  if (progress_->labelText() != label) {
    progress_->setLabelText(label);
  }
  if (const std::optional<int> value = BarValue(progress)) {
    if (progress_->maximum() != kBarEnd) {
      progress_->setRange(0, kBarEnd);
    }
    barValue_ = std::max(barValue_, *value);  // a source may read back a little: never backwards
    progress_->setValue(barValue_);
  } else if (barValue_ == 0) {
    progress_->setRange(0, 0);  // a size not known: the bar only shows that work goes on
  }
  // Once shown, the window comes back at once after the confirmation, where the bar goes on.
  if (!progress_->isVisible() &&
      (progressShown_ || workTime_.elapsed() >= static_cast<qint64>(progressDelayMs_))) {
    progress_->show();
    progressShown_ = true;
  }
  // The window stays painted and the Cancel button answers; the main window is disabled, so
  // nothing else can start meanwhile.
  QCoreApplication::processEvents();
  return !progress_->wasCanceled();
}

// Told only here, where an offer either starts or stays, so that one that starts at once never
// shows as waiting; nor does one given on the command line while the start-up runs.
void InstallFlow::ReportWaiting() {
  const std::size_t waiting = startUpDone_ ? queue_.size() : 0;
  if (waiting != reportedWaiting_) {
    reportedWaiting_ = waiting;
    emit waitingChanged(static_cast<int>(waiting));
  }
}

void InstallFlow::EndProgress() {
  delete progress_;
  progress_ = nullptr;
}

void InstallFlow::TryNext() {
  if (queue_.empty() || !Usable()) {
    ReportWaiting();
    return;
  }
  const Pending pending = std::move(queue_.front());
  queue_.pop_front();
  ReportWaiting();
  Library& library = library_;
  QWidget& window = owner_;

  std::unique_ptr<EntrySource> source = SourceOf(pending);
  archive_ = pending.archive;
  working_ = true;
  SetWindowEnabled(window, false);
  StartTiming();
  InstallResult<InstallPlan> plan =
      PlanInstall(library.system, *source, InstallFoldersOf(library, pending.side),
                  [this](const InstallProgress& progress) { return Progress(progress); });
  if (progress_ != nullptr) {
    progress_->hide();
  }
  SetWindowEnabled(window, true);
  working_ = false;

  if (!plan.ok()) {
    EndProgress();
    if (plan.error().kind == InstallErrorKind::kCancelled) {
      Finish();
    } else {
      ShowFailure(Text(DescribeInstallError(plan.error())));
    }
    return;
  }
  source_ = std::move(source);
  plan_ = std::make_unique<InstallPlan>(std::move(plan.value()));
  if (dialog_ == nullptr) {
    dialog_ = std::make_unique<InstallDialog>(owner_);
    KeepAbove(*dialog_, window);
    emit dialogCreated(dialog_.get());
    // The install runs once the click or key that chose it is done with, so that no part of
    // that input reaches the main window as it is enabled again.
    connect(dialog_.get(), &InstallDialog::installChosen, this, &InstallFlow::onInstallChosen,
            Qt::QueuedConnection);
    connect(dialog_.get(), &InstallDialog::installIntoBackupChosen, this,
            &InstallFlow::onInstallIntoBackupChosen, Qt::QueuedConnection);
    connect(dialog_.get(), &InstallDialog::cancelChosen, this, &InstallFlow::onCancelChosen);
  }
  const std::optional<std::string> overLimit = OverLimitText(library, *plan_);
  const std::optional<platform::FileStatus> backup = library.system.Status(plan_->folders.backup);
  dialog_->OpenInstall(*plan_, overLimit ? Text(*overLimit) : QString(),
                       backup && backup->isDirectory);
}

void InstallFlow::onCancelChosen() {
  EndProgress();
  source_.reset();
  plan_.reset();
  Finish();
}

// The plan already left out every map whose name either folder uses, so the same maps go into
// the backup folder; the install looks at both folders again all the same.
void InstallFlow::onInstallIntoBackupChosen() {
  plan_->folders.target = BackupSide;
  onInstallChosen();
}

void InstallFlow::onInstallChosen() {
  Library& library = library_;
  QWidget& window = owner_;
  const MapSide side = plan_->folders.target;

  working_ = true;
  SetWindowEnabled(window, false);
  StartTiming();
  InstallResult<InstallReport> report =
      InstallMaps(library, *source_, *plan_,
                  [this](const InstallProgress& progress) { return Progress(progress); });
  EndProgress();
  // The lists are read afresh without asking anything of the user: a folder that went away
  // meanwhile leaves its side empty instead of opening Setup over a drop.
  FollowFolders(library);
  SetWindowEnabled(window, true);
  working_ = false;
  source_.reset();
  plan_.reset();

  if (!report.ok()) {
    if (report.error().kind == InstallErrorKind::kCancelled) {
      Finish();
    } else {
      ShowFailure(Text(DescribeInstallError(report.error())));
    }
    return;
  }

  // The new maps are selected, as if the user had picked them in that list.
  const std::unordered_set<MapKey> installed(report.value().installed.begin(),
                                             report.value().installed.end());
  const std::vector<MapKey>& keys = library.Side(side).keys;
  MapListBox& box = ListBox(side);
  ListBox(side == GameSide ? BackupSide : GameSide).DeselectAll();
  box.DeselectAll();
  QItemSelection selection;
  std::optional<int> first;
  for (std::size_t row = 0; row < keys.size() && row < box.Count(); ++row) {
    if (installed.contains(keys[row])) {
      const QModelIndex index = box.model()->index(static_cast<int>(row), 0);
      selection.select(index, index);
      first = first.value_or(static_cast<int>(row));
    }
  }
  if (first) {
    box.selectionModel()->select(selection, QItemSelectionModel::Select);
    box.selectionModel()->setCurrentIndex(box.model()->index(*first, 0),
                                          QItemSelectionModel::NoUpdate);
    box.scrollTo(box.model()->index(*first, 0));
  }

  if (!report.value().leftOut.empty()) {
    QStringList names;
    for (const LeftOut& out : report.value().leftOut) {
      names.append(
          QStringLiteral("%1: %2").arg(DecodeFileName(out.name), DecodeFileName(LeftOutText(out))));
    }
    ShowFailure(QStringLiteral("These maps were not installed, because their names came into "
                               "use meanwhile:\n%1")
                    .arg(names.join(QLatin1Char('\n'))));
    return;
  }
  Finish();
}

void InstallFlow::ShowFailure(const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, kTitle, text, QMessageBox::Ok, &owner_);
  box->setObjectName(QStringLiteral("InstallFailure"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, &InstallFlow::Finish);
  failure_ = box;
  OpenMessage(*box);
}

void InstallFlow::Finish() {
  emit offerDone();
  ScheduleNext();
}

QStringList FilesOfCommandLine(int argc, char* argv[]) {
  QStringList paths;
  const QDir here = QDir::current();
  for (int i = 1; i < argc; ++i) {
    const QString argument = QFile::decodeName(argv[i]);
    // Some launchers hand over file URLs instead of paths.
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    paths.append(QDir::cleanPath(here.absoluteFilePath(path)));
  }
  return paths;
}

void OfferCommandLine(InstallFlow& install, int argc, char* argv[]) {
  if (const QStringList files = FilesOfCommandLine(argc, argv); !files.isEmpty()) {
    install.Offer(GameSide, files);
  }
}

}  // namespace vexim
