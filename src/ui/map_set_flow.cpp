// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_set_flow.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "core/library.h"
#include "core/map_set.h"
#include "core/map_set_plan.h"
#include "ui/apply_set_dialog.h"
#include "ui/dialog.h"
#include "ui/set_name_dialog.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"
#include "ui/worker.h"

namespace vexim {

// What the worker gives back: the game folder's set, or why there is none.
struct MadeSet {
  std::variant<MapSet, std::string> set;
  bool replace = false;
};

// The plan of a set file, or why the file gives none (`readError`, in the reader's words).
struct PlannedSet {
  QString path;
  std::string readError;
  MapSetPlan plan;
};

namespace {

const QString kSaveTitle = QStringLiteral("Save as Map Set");
const QString kApplyTitle = QStringLiteral("Apply Map Set");

constexpr int kBarEnd = 1000;
// How often the progress window looks at where the worker stands, in milliseconds.
constexpr int kLookIntervalMs = 50;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// What runs where. The worker runs MapSetOfGameFolder, or ReadMapSetFile and PlanMapSet, on the
// library while the main window is held disabled: those read the folders through the lists'
// handles and the hash cache, and change neither the lists nor the folders. Nothing on the
// window thread touches them meanwhile: a refresh, a move, the folder watch's following and
// every offer wait for the main window to be enabled again. The switch (ApplyMapSet) moves maps
// and changes the lists through the user interface, so it runs on the window thread.

MapSetFlow::MapSetFlow(QWidget& owner, Library& library)
    : owner_(owner),
      library_(library),
      saveDialog_(std::make_unique<SetNameDialog>(owner, "SaveSetDialog", kSaveTitle,
                                                  QStringLiteral("&Save"),
                                                  SetNameDialog::WhenTaken::kAskToReplace)),
      applyDialog_(std::make_unique<ApplySetDialog>(owner)) {
  KeepAbove(*saveDialog_, owner);
  KeepAbove(*applyDialog_, owner);
  connect(saveDialog_.get(), &SetNameDialog::nameChosen, this, &MapSetFlow::onNameChosen,
          Qt::QueuedConnection);
  connect(saveDialog_.get(), &SetNameDialog::cancelled, this, &MapSetFlow::Finish);
  // The switch runs once the key or click that chose it is done with, so that none of that
  // input reaches the main window as it is enabled again.
  connect(applyDialog_.get(), &ApplySetDialog::applyChosen, this, &MapSetFlow::onApplyChosen,
          Qt::QueuedConnection);
  connect(applyDialog_.get(), &ApplySetDialog::cancelChosen, this, [this] {
    plan_.reset();
    Finish();
  });
  owner.installEventFilter(this);
  look_.setInterval(kLookIntervalMs);
  connect(&look_, &QTimer::timeout, this, &MapSetFlow::ShowProgress);
  next_.setSingleShot(true);
  next_.setInterval(0);
  connect(&next_, &QTimer::timeout, this, &MapSetFlow::TryNext);
}

MapSetFlow::~MapSetFlow() {
  worker_.cancelled = true;
  if (running_ != nullptr) {
    running_->waitForFinished();
  }
}

void MapSetFlow::onStartUpDone() {
  startUpDone_ = true;
  ScheduleNext();
}

bool MapSetFlow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &owner_ && event->type() == QEvent::EnabledChange && owner_.isEnabled()) {
    ScheduleNext();
  }
  return false;
}

// Runs on the worker: only the atomics.
HashProgress MapSetFlow::ReportTo(WorkerState& worker) {
  return [&worker](std::uint64_t done, std::uint64_t total) {
    worker.total.store(total, std::memory_order_relaxed);
    worker.done.store(done, std::memory_order_relaxed);
    return !worker.cancelled.load(std::memory_order_relaxed);
  };
}

void MapSetFlow::SaveGameFolder() {
  if (stage_ != Stage::kIdle || !owner_.isEnabled() || !startUpDone_) {
    return;
  }
  stage_ = Stage::kNaming;
  const std::string folder = library_.system.SetsDirectory();
  saveDialog_->OpenWithName({}, [this, folder](const std::string& name) {
    return library_.system.Status(platform::JoinPath(folder, name + std::string(kMapSetExtension)))
        .has_value();
  });
}

void MapSetFlow::onNameChosen(const QString& name, bool replace) {
  if (stage_ != Stage::kNaming) {
    return;
  }
  StartWork(Stage::kHashing, kSaveTitle, QStringLiteral("Reading the maps of the game folder"));
  Library& library = library_;
  running_ = RunThenCallback(
      this,
      [&library, name = name.toStdString(), replace, &worker = worker_] {
        return MadeSet{MapSetOfGameFolder(library, name, ReportTo(worker)), replace};
      },
      [this](MadeSet made) { onSetMade(std::move(made)); });
}

void MapSetFlow::onSetMade(MadeSet made) {
  EndWork();
  if (worker_.cancelled) {
    Finish();
    return;
  }
  if (const auto* why = std::get_if<std::string>(&made.set)) {
    ShowFailure("SaveSetFailure", kSaveTitle,
                QStringLiteral("The map set was not saved: %1").arg(FromUtf8(*why)));
    return;
  }
  const MapSet& set = std::get<MapSet>(made.set);
  const std::string folder = library_.system.SetsDirectory();
  const MapSetSaved written = SaveMapSet(library_.system, folder, set, made.replace);
  switch (written.outcome) {
    case MapSetSaved::Outcome::kSaved: {
      const QString name = FromUtf8(set.name);
      emit saved(QStringLiteral("Saved map set \"%1\"").arg(name), DecodeFileName(written.path));
      Finish();
      return;
    }
    case MapSetSaved::Outcome::kNameTaken:
      // Another set took the name meanwhile: the player chooses again.
      stage_ = Stage::kNaming;
      saveDialog_->Refuse(FromUtf8(written.message));
      return;
    case MapSetSaved::Outcome::kFailed:
      ShowFailure("SaveSetFailure", kSaveTitle,
                  QStringLiteral("The map set was not saved: %1").arg(FromUtf8(written.message)));
      return;
  }
}

void MapSetFlow::Offer(const QStringList& paths) {
  for (const QString& path : paths) {
    queue_.push_back(path);
  }
  ScheduleNext();
}

void MapSetFlow::ScheduleNext() {
  if (!queue_.empty() && !next_.isActive()) {
    next_.start();
  }
}

void MapSetFlow::TryNext() {
  if (queue_.empty() || stage_ != Stage::kIdle || !owner_.isEnabled() || !startUpDone_) {
    return;
  }
  const QString path = queue_.front();
  queue_.pop_front();
  StartWork(Stage::kPlanning, kApplyTitle, QStringLiteral("Comparing the set's maps"));
  Library& library = library_;
  running_ = RunThenCallback(
      this,
      [&library, path, bytes = EncodeFileName(path).toStdString(), &worker = worker_] {
        PlannedSet planned{path, {}, {}};
        auto read = ReadMapSetFile(library.system, bytes);
        if (const auto* why = std::get_if<std::string>(&read)) {
          planned.readError = *why;
          return planned;
        }
        planned.plan = PlanMapSet(library, std::get<MapSet>(read), ReportTo(worker));
        return planned;
      },
      [this](PlannedSet planned) { onPlanned(std::move(planned)); });
}

void MapSetFlow::onPlanned(PlannedSet planned) {
  EndWork();
  if (!planned.readError.empty()) {
    ShowFailure("MapSetUnreadable", kApplyTitle,
                QStringLiteral("The map set %1 cannot be applied. %2 Nothing was moved.")
                    .arg(planned.path, FromUtf8(planned.readError)));
    return;
  }
  // A Cancel pressed as the plan ended still cancels: nothing has moved.
  if (planned.plan.cancelled || worker_.cancelled) {
    Finish();
    return;
  }
  if (!planned.plan.error.empty()) {
    ShowFailure("MapSetUnreadable", kApplyTitle,
                QStringLiteral("The map set %1 cannot be applied. %2 Nothing was moved.")
                    .arg(planned.path, FromUtf8(planned.plan.error)));
    return;
  }
  stage_ = Stage::kConfirming;
  plan_ = std::make_unique<MapSetPlan>(std::move(planned.plan));
  applyDialog_->OpenPlan(*plan_, planned.path);
}

void MapSetFlow::onApplyChosen() {
  if (stage_ != Stage::kConfirming || plan_ == nullptr) {
    return;
  }
  const MapSetApplied applied = ApplyMapSet(library_, *plan_);
  plan_.reset();
  if (!applied.changedSincePlan.empty() && !applied.stopped) {
    QStringList names;
    for (const MapKey& key : applied.changedSincePlan) {
      names.append(DecodeFileName(key));
    }
    ShowFailure("MapSetChanged", kApplyTitle,
                QStringLiteral("These maps changed since the plan was made and stayed in the "
                               "backup folder:\n%1")
                    .arg(names.join(QLatin1Char('\n'))));
    return;
  }
  Finish();
}

void MapSetFlow::ShowFailure(const char* name, const QString& title, const QString& text) {
  stage_ = Stage::kReporting;
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, &owner_);
  box->setObjectName(QString::fromLatin1(name));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, &MapSetFlow::Finish);
  OpenMessage(*box);
}

void MapSetFlow::Finish() {
  stage_ = Stage::kIdle;
  emit offerDone();
  ScheduleNext();
}

void MapSetFlow::StartWork(Stage stage, const QString& title, const QString& label) {
  stage_ = stage;
  worker_.done = 0;
  worker_.total = 0;
  worker_.cancelled = false;
  SetWindowEnabled(owner_, false);
  workTime_.start();
  progress_ = new QProgressDialog(&owner_);
  progress_->setObjectName(QStringLiteral("SetProgress"));
  progress_->setWindowTitle(title);
  progress_->setWindowModality(Qt::NonModal);
  progress_->setAutoReset(false);
  progress_->setAutoClose(false);
  auto* text = new QLabel(progress_);
  text->setObjectName(QStringLiteral("SetProgressLabel"));
  progress_->setLabel(text);
  progress_->setLabelText(label);
  auto* bar = new QProgressBar(progress_);
  bar->setObjectName(QStringLiteral("SetProgressBar"));
  bar->setAccessibleName(label);
  progress_->setBar(bar);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), progress_);
  cancel->setObjectName(QStringLiteral("SetCancelButton"));
  cancel->setAccessibleName(cancel->text());
  progress_->setCancelButton(cancel);
  connect(progress_, &QProgressDialog::canceled, this, [this] { worker_.cancelled = true; });
  // Shown from here once the work has run a while, never by a timer of its own.
  progress_->setMinimumDuration(std::numeric_limits<int>::max());
  progress_->setRange(0, 0);
  // A window of its own: the user's, so that its Cancel answers while the main window waits.
  progress_->setEnabled(true);
  look_.start();
}

void MapSetFlow::ShowProgress() {
  if (progress_ == nullptr) {
    return;
  }
  if (progress_->wasCanceled()) {
    worker_.cancelled = true;
    return;
  }
  const std::uint64_t total = worker_.total.load(std::memory_order_relaxed);
  const std::uint64_t done = worker_.done.load(std::memory_order_relaxed);
  if (total > 0) {
    progress_->setRange(0, kBarEnd);
    progress_->setValue(static_cast<int>(std::min(done, total) * kBarEnd / total));
  }
  if (!progress_->isVisible() && workTime_.elapsed() >= static_cast<qint64>(progressDelayMs_)) {
    progress_->show();
  }
}

void MapSetFlow::EndWork() {
  look_.stop();
  running_ = nullptr;
  if (progress_ != nullptr && progress_->wasCanceled()) {
    worker_.cancelled = true;
  }
  delete progress_;
  progress_ = nullptr;
  SetWindowEnabled(owner_, true);
}

}  // namespace vexim
