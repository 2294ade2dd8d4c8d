// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/install_flow.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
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
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "archive/archive_source.h"
#include "core/catalogue/refresh.h"
#include "core/install/loose_files.h"
#include "core/install/map_install.h"
#include "core/install/version_parking.h"
#include "core/operations/history.h"
#include "core/operations/library.h"
#include "core/operations/record.h"
#include "core/sets/map_set.h"
#include "ui/install_dialog.h"
#include "ui/map_list.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"
#include "ui/worker.h"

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

QString PhaseText(int phase, bool archive) {
  switch (static_cast<InstallPhase>(phase)) {
    case InstallPhase::kReading:
      return archive ? QStringLiteral("Reading the archive") : QStringLiteral("Reading the files");
    case InstallPhase::kUnpacking:
      return archive ? QStringLiteral("Unpacking maps") : QStringLiteral("Copying maps");
    case InstallPhase::kPlacing:
      return QStringLiteral("Placing maps");
  }
  return {};
}

// How often the progress window looks at where the worker stands, in milliseconds.
constexpr int kLookIntervalMs = 50;

}  // namespace

// What runs where. The worker runs PlanInstall and InstallMaps on the platform::System, the
// offer's EntrySource and its plan, and touches nothing else: no widget, none of the library's
// lists, not its user interface. Its progress reports go into WorkerState's atomics, which the
// progress window looks at on a timer; the Cancel button sets the atomic flag the reports
// answer with. The window thread leaves the source and the plan alone until the worker's
// result comes back, and holds the program's own work in the folders (OwnFolderWork, which
// calls into the windows) around the install itself, so the worker runs the System's install.
//
// While the worker runs, the main window is disabled, so no other operation starts, but the
// window thread still answers the folder watch, a start handed over by a second instance
// (which reads the files it offers) and the main window's timers, all on the same System. The
// System keeps no state of its own between calls but the words for its last refusal, which is
// kept per thread. The library's lists change only on the window thread, after the install.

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
  look_.setInterval(kLookIntervalMs);
  connect(&look_, &QTimer::timeout, this, &InstallFlow::ShowProgress);
  // The drop's own events finish first; the plan starts from the event loop.
  next_.setSingleShot(true);
  next_.setInterval(0);
  connect(&next_, &QTimer::timeout, this, &InstallFlow::TryNext);
}

void InstallFlow::onStartUpDone() {
  startUpDone_ = true;
  ScheduleNext();
}

InstallFlow::~InstallFlow() {
  worker_.cancelled = true;
  if (running_ != nullptr) {
    running_->waitForFinished();
  }
}

void InstallFlow::Offer(MapSide side, const QStringList& paths) {
  Pending loose{side, {}, false};
  // A map set is not installed: it is opened to be applied, wherever it came from.
  QStringList sets;
  for (const QString& path : paths) {
    if (path.endsWith(QString::fromLatin1(kMapSetExtension), Qt::CaseInsensitive)) {
      sets.append(path);
      continue;
    }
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
  if (!sets.isEmpty()) {
    emit mapSetsOffered(sets);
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

void InstallFlow::ScheduleNext() {
  if (!next_.isActive()) {
    next_.start();
  }
}

bool InstallFlow::Usable() const {
  return stage_ == Stage::kIdle && owner_.isEnabled() && startUpDone_;
}

std::unique_ptr<EntrySource> InstallFlow::SourceOf(const Pending& pending) const {
  platform::System& system = library_.system;
  if (pending.archive) {
    return OpenArchive(system, pending.paths.front());
  }
  return std::make_unique<LooseFileSource>(system, pending.paths);
}

void InstallFlow::StartWork(Stage stage) {
  stage_ = stage;
  worker_.shown = Shown{};
  SetWindowEnabled(owner_, false);
  workTime_.start();
  ShowProgress();
  // The progress window is the main window's, and went disabled with it; a window of its own,
  // it is the user's again, so that its Cancel answers while the main window waits.
  progress_->setEnabled(true);
  look_.start();
}

void InstallFlow::EndWork() {
  look_.stop();
  UpdateProgress();  // the last report, which may have come after the last look
  running_ = nullptr;
}

void InstallFlow::ShowProgress() {
  UpdateProgress();
  // Once shown, the window comes back at once after the confirmation, where the bar goes on.
  if (!progress_->wasCanceled() && !progress_->isVisible() &&
      (progressShown_ || workTime_.elapsed() >= static_cast<qint64>(progressDelayMs_))) {
    progress_->show();
    progressShown_ = true;
  }
}

void InstallFlow::UpdateProgress() {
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
    // The Cancel button, or closing the window, reaches the worker at once; a cancel by any
    // other way at the next look.
    connect(progress_, &QProgressDialog::canceled, this, [this] { worker_.cancelled = true; });
    // The window is shown from here, once the work has run long enough, and never by a timer
    // of its own, which could bring it up over the confirmation.
    progress_->setMinimumDuration(std::numeric_limits<int>::max());
    progress_->setRange(0, kBarEnd);
    progress_->setValue(0);
    progress_->setLabelText(PhaseText(static_cast<int>(InstallPhase::kReading), archive_));
    barValue_ = 0;
    phaseShown_ = -1;
    progressShown_ = false;
  }
  if (progress_->wasCanceled()) {
    worker_.cancelled = true;
    return;
  }
  const Shown shown = worker_.shown.load(std::memory_order_relaxed);
  if (shown.phase >= 0) {
    // A phase the worker went through between two looks is still named on its way, its
    // stretch of the bar filled: the bar never skips a phase.
    for (int phase = phaseShown_ + 1; phase < shown.phase; ++phase) {
      ShowPhase(phase, kPhaseStarts[static_cast<std::size_t>(phase) + 1]);
    }
    ShowPhase(shown.phase, shown.bar);
  }
}

void InstallFlow::ShowPhase(int phase, int bar) {
  phaseShown_ = std::max(phaseShown_, phase);
  if (const QString label = PhaseText(phase, archive_); progress_->labelText() != label) {
    progress_->setLabelText(label);
  }
  if (bar >= 0) {
    if (progress_->maximum() != kBarEnd) {
      progress_->setRange(0, kBarEnd);
    }
    barValue_ = std::max(barValue_, bar);  // a source may read back a little: never backwards
    progress_->setValue(barValue_);
  } else if (barValue_ == 0) {
    progress_->setRange(0, 0);  // a size not known: the bar only shows that work goes on
  }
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

// Runs on the worker: only the atomics, never a widget.
std::function<bool(const InstallProgress&)> InstallFlow::ReportTo(WorkerState& worker) {
  return [&worker](const InstallProgress& progress) {
    worker.shown.store({static_cast<std::int32_t>(progress.phase), BarValue(progress).value_or(-1)},
                       std::memory_order_relaxed);
    return !worker.cancelled.load(std::memory_order_relaxed);
  };
}

void InstallFlow::TryNext() {
  if (queue_.empty() || !Usable()) {
    ReportWaiting();
    return;
  }
  const Pending pending = std::move(queue_.front());
  queue_.pop_front();
  ReportWaiting();

  source_ = SourceOf(pending);
  archive_ = pending.archive;
  worker_.cancelled = false;
  StartWork(Stage::kPlanning);
  platform::System& system = library_.system;
  running_ = RunThenCallback(
      this,
      [&system, &source = *source_, folders = InstallFoldersOf(library_, pending.side),
       &worker = worker_, &hashes = library_.hashes] {
        return PlanInstall(system, source, folders, ReportTo(worker), {}, &hashes);
      },
      [this](InstallResult<InstallPlan> plan) { onPlanned(std::move(plan)); });
}

void InstallFlow::onPlanned(InstallResult<InstallPlan> plan) {
  EndWork();
  library_.hashes.Save(library_.system);
  if (progress_ != nullptr) {
    progress_->hide();
  }
  SetWindowEnabled(owner_, true);

  // A Cancel pressed as the plan ended still cancels: nothing has been written.
  if (!plan.ok() || worker_.cancelled) {
    EndProgress();
    source_.reset();
    if (!plan.ok() && plan.error().kind != InstallErrorKind::kCancelled) {
      ShowFailure(Text(DescribeInstallError(plan.error())));
    } else {
      Finish();
    }
    return;
  }
  stage_ = Stage::kConfirming;
  plan_ = std::make_unique<InstallPlan>(std::move(plan.value()));
  if (dialog_ == nullptr) {
    dialog_ = std::make_unique<InstallDialog>(owner_);
    KeepAbove(*dialog_, owner_);
    emit dialogCreated(dialog_.get());
    // The install runs once the click or key that chose it is done with, so that no part of
    // that input reaches the main window as it is enabled again.
    connect(dialog_.get(), &InstallDialog::installChosen, this, &InstallFlow::onInstallChosen,
            Qt::QueuedConnection);
    connect(dialog_.get(), &InstallDialog::installIntoBackupChosen, this,
            &InstallFlow::onInstallIntoBackupChosen, Qt::QueuedConnection);
    connect(dialog_.get(), &InstallDialog::cancelChosen, this, &InstallFlow::onCancelChosen);
  }
  const std::optional<std::string> overLimit = OverLimitText(library_, *plan_);
  const std::optional<platform::FileStatus> backup = library_.system.Status(plan_->folders.backup);
  dialog_->OpenInstall(*plan_, overLimit ? Text(*overLimit) : QString(),
                       backup && backup->isDirectory);
}

void InstallFlow::onCancelChosen() {
  if (stage_ != Stage::kConfirming) {
    return;
  }
  EndProgress();
  source_.reset();
  plan_.reset();
  Finish();
}

// The plan already left out every map whose name either folder uses, so the same maps go into
// the backup folder; the install looks at both folders again all the same.
void InstallFlow::onInstallIntoBackupChosen() {
  if (stage_ != Stage::kConfirming) {
    return;
  }
  plan_->folders.target = BackupSide;
  onInstallChosen();
}

void InstallFlow::onInstallChosen() {
  if (stage_ != Stage::kConfirming) {
    return;
  }
  parked_.clear();
  parkingProblems_.clear();
  if (dialog_ != nullptr && dialog_->TakesOtherVersions() && !plan_->versions.empty()) {
    // The player's versions make way first, each whole; one that cannot keeps its place and
    // its incoming version stays out.
    VersionsParked parked = ParkPlayersVersions(library_, *plan_);
    parked_ = std::move(parked.parked);
    parkingProblems_ = std::move(parked.problems);
    if (plan_->maps.empty() && !parkingProblems_.empty()) {
      EndProgress();
      source_.reset();
      plan_.reset();
      QStringList problems;
      for (const std::string& problem : parkingProblems_) {
        problems.append(Text(problem));
      }
      ShowFailure(problems.join(QLatin1Char('\n')));
      return;
    }
  }
  // Nothing to unpack: the download brings only its set, which is offered as the offer ends.
  if (plan_->maps.empty()) {
    offeredSet_ = std::move(plan_->mapSet);
    EndProgress();
    source_.reset();
    plan_.reset();
    Finish();
    return;
  }
  ownWork_ = std::make_unique<OwnFolderWork>(library_);
  StartWork(Stage::kInstalling);
  platform::System& system = library_.system;
  running_ = RunThenCallback(
      this,
      [&system, &source = *source_, &plan = std::as_const(*plan_), &worker = worker_] {
        return InstallMaps(system, source, plan, ReportTo(worker));
      },
      [this](InstallResult<InstallReport> report) { onInstalled(std::move(report)); });
}

void InstallFlow::onInstalled(InstallResult<InstallReport> report) {
  EndWork();
  ownWork_.reset();
  EndProgress();
  // The lists are read afresh without asking anything of the user: a folder that went away
  // meanwhile leaves its side empty instead of opening Setup over a drop.
  Library& library = library_;
  FollowFolders(library);
  SetWindowEnabled(owner_, true);
  const MapSide side = plan_->folders.target;
  std::optional<MapSet> carried = std::move(plan_->mapSet);
  const std::string mapSetProblem = plan_->mapSetProblem;
  source_.reset();
  plan_.reset();

  // The player's versions whose other versions did not come in go back where they were.
  std::vector<ParkedVersion> parked = std::move(parked_);
  parked_.clear();
  std::vector<ParkedVersion> keptParked;
  std::vector<ParkedVersion> goingBack;
  for (ParkedVersion& version : parked) {
    const std::vector<MapKey>* installed = report.ok() ? &report.value().installed : nullptr;
    const bool in = installed != nullptr && std::find(installed->begin(), installed->end(),
                                                      version.map.key) != installed->end();
    (in ? keptParked : goingBack).push_back(std::move(version));
  }
  std::vector<std::string> parkingProblems = std::move(parkingProblems_);
  parkingProblems_.clear();
  for (std::string& problem : UnparkVersions(library, goingBack)) {
    parkingProblems.push_back(std::move(problem));
  }

  if (!report.ok()) {
    QStringList problems;
    if (report.error().kind != InstallErrorKind::kCancelled) {
      problems.append(Text(DescribeInstallError(report.error())));
    }
    for (const std::string& problem : parkingProblems) {
      problems.append(Text(problem));
    }
    if (problems.isEmpty()) {
      Finish();
    } else {
      ShowFailure(problems.join(QStringLiteral("\n\n")));
    }
    return;
  }

  // The install can be taken back: its maps go to the Trash, they were new; the player's
  // versions it parked come back with the same step.
  RecordInstall(library, side, report.value().installed, std::move(keptParked));
  emit mapsInstalled(side, report.value().installed);
  offeredSet_ = std::move(carried);
  // The new maps are selected, as if the user had picked them in that list.
  const std::unordered_set<MapKey> installed(report.value().installed.begin(),
                                             report.value().installed.end());
  const std::vector<MapKey>& keys = library.Side(side).keys;
  MapListBox& box = ListBox(side);
  ListBox(side == GameSide ? BackupSide : GameSide).DeselectAll();
  box.DeselectAll();
  QItemSelection selection;
  // Those the filter hides stay unselected, as every hidden row does.
  QModelIndex first;
  for (std::size_t row = 0; row < keys.size() && row < box.Count(); ++row) {
    if (installed.contains(keys[row])) {
      const QModelIndex index = box.IndexOfRow(row);
      if (index.isValid()) {
        selection.select(index, index);
        first = first.isValid() ? first : index;
      }
    }
  }
  if (first.isValid()) {
    box.selectionModel()->select(selection, QItemSelectionModel::Select);
    box.selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    box.scrollTo(first);
  }

  QStringList problems;
  if (!report.value().leftOut.empty()) {
    QStringList names;
    for (const LeftOut& out : report.value().leftOut) {
      names.append(
          QStringLiteral("%1: %2").arg(DecodeFileName(out.name), DecodeFileName(LeftOutText(out))));
    }
    problems.append(QStringLiteral("These maps were not installed, because their names came into "
                                   "use meanwhile:\n%1")
                        .arg(names.join(QLatin1Char('\n'))));
  }
  for (const std::string& problem : parkingProblems) {
    problems.append(Text(problem));
  }
  // The maps are in all the same; only the set cannot be offered.
  if (!mapSetProblem.empty()) {
    problems.append(Text(mapSetProblem));
  }
  if (!problems.isEmpty()) {
    ShowFailure(problems.join(QStringLiteral("\n\n")));
    return;
  }
  Finish();
}

void InstallFlow::ShowFailure(const QString& text) {
  stage_ = Stage::kReporting;
  auto* box = new QMessageBox(QMessageBox::Warning, kTitle, text, QMessageBox::Ok, &owner_);
  box->setObjectName(QStringLiteral("InstallFailure"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, &InstallFlow::Finish);
  OpenMessage(*box);
}

void InstallFlow::Finish() {
  stage_ = Stage::kIdle;
  if (offeredSet_) {
    const MapSet set = std::move(*offeredSet_);
    offeredSet_.reset();
    emit mapSetOffered(set);
  }
  emit offerDone();
  ScheduleNext();
}

QStringList FilesOfCommandLine(const QStringList& arguments) {
  QStringList paths;
  const QDir here = QDir::current();
  for (const QString& argument : arguments) {
    // Some launchers hand over file URLs instead of paths.
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    paths.append(QDir::cleanPath(here.absoluteFilePath(path)));
  }
  return paths;
}

void OfferCommandLine(InstallFlow& install, const QStringList& arguments) {
  if (const QStringList files = FilesOfCommandLine(arguments); !files.isEmpty()) {
    install.Offer(GameSide, files);
  }
}

}  // namespace vexim
