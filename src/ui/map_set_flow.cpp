// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/map_set_flow.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "archive/zip_writer.h"
#include "core/operations/library.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_export.h"
#include "core/sets/map_set_folder.h"
#include "core/sets/map_set_plan.h"
#include "ui/apply_set_dialog.h"
#include "ui/dialog.h"
#include "ui/player_notes.h"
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

// The plan of a set, or why its file gives none (`readError`, in the reader's words). `source`
// is the file's path, or the set's name in quotes where a download carried it.
struct PlannedSet {
  QString source;
  bool fromDownload = false;
  QString kept;  // how a download's set was kept, in words
  std::string readError;
  MapSetPlan plan;
  MapSet set;
};

// What an export gave: the set's name and the zip's outcome, or why the set file gives no set.
struct ExportedSet {
  std::string readError;
  std::string setName;
  MapSetExported exported;
};

namespace {

const QString kSaveTitle = QStringLiteral("Save as Map Set");
const QString kApplyTitle = QStringLiteral("Apply Map Set");
const QString kExportTitle = QStringLiteral("Export with Maps");

// How many of the maps left out of a zip are named; the rest are counted.
constexpr int kLeftOutNamed = 5;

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

MapSetFlow::MapSetFlow(QWidget& owner, Library& library, PlayerNotes& notes)
    : owner_(owner),
      library_(library),
      notes_(notes),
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
    planSet_ = {};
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
  MapSet& set = std::get<MapSet>(made.set);
  // Each map's content is known now: told first, so that a map back under another name has
  // found its notes before the set takes them.
  std::vector<std::pair<std::string, std::string>> contents;
  for (const MapSet::Map& map : set.maps) {
    if (std::string content = ContentFingerprint(map); !content.empty()) {
      contents.emplace_back(KeyOfSetMap(map), std::move(content));
    }
  }
  notes_.NoteContents(contents);
  for (MapSet::Map& map : set.maps) {
    const MapNotes notes = notes_.NotesOf(KeyOfSetMap(map));
    map.favourite = notes.favourite;
    map.tags = notes.tags;
  }
  const std::string folder = library_.system.SetsDirectory();
  const MapSetSaved written = SaveMapSet(library_.system, folder, set, made.replace);
  switch (written.outcome) {
    case MapSetSaved::Outcome::kSaved: {
      // Where it went, in full: the note is all the player sees of the save.
      const QString name = FromUtf8(set.name);
      emit saved(QStringLiteral("Saved map set \"%1\" as %2")
                     .arg(name, QDir::toNativeSeparators(DecodeFileName(written.path))),
                 {});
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
    queue_.push_back({path, std::nullopt, {}});
  }
  ScheduleNext();
}

void MapSetFlow::OfferSet(const MapSet& set) {
  // Kept at once, whatever the player then does with the offer: it can be applied again later
  // from the Map Sets window.
  const MapSetKept kept = KeepMapSet(library_.system, library_.system.SetsDirectory(), set);
  QString words;
  switch (kept.outcome) {
    case MapSetKept::Outcome::kKept:
    case MapSetKept::Outcome::kKeptAlready:
      words = kept.name == set.name
                  ? QStringLiteral("kept in your map sets")
                  : QStringLiteral("kept in your map sets as \"%1\"").arg(FromUtf8(kept.name));
      break;
    case MapSetKept::Outcome::kFailed:
      words = QStringLiteral("not kept in your map sets: %1").arg(FromUtf8(kept.message));
      break;
  }
  queue_.push_back({QStringLiteral("\"%1\"").arg(FromUtf8(set.name)), set, words});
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
  SetOffer offer = std::move(queue_.front());
  queue_.pop_front();
  StartWork(Stage::kPlanning, kApplyTitle, QStringLiteral("Comparing the set's maps"));
  Library& library = library_;
  running_ = RunThenCallback(
      this,
      [&library, source = offer.source, set = std::move(offer.set), kept = offer.kept,
       bytes = EncodeFileName(offer.source).toStdString(), &worker = worker_] {
        PlannedSet planned{source, set.has_value(), kept, {}, {}, {}};
        if (set) {
          planned.plan = PlanMapSet(library, *set, ReportTo(worker));
          planned.set = *set;
          return planned;
        }
        auto read = ReadMapSetFile(library.system, bytes);
        if (const auto* why = std::get_if<std::string>(&read)) {
          planned.readError = *why;
          return planned;
        }
        planned.plan = PlanMapSet(library, std::get<MapSet>(read), ReportTo(worker));
        planned.set = std::get<MapSet>(std::move(read));
        return planned;
      },
      [this](PlannedSet planned) { onPlanned(std::move(planned)); });
}

void MapSetFlow::onPlanned(PlannedSet planned) {
  EndWork();
  if (!planned.readError.empty()) {
    ShowFailure("MapSetUnreadable", kApplyTitle,
                QStringLiteral("The map set %1 cannot be applied. %2 Nothing was moved.")
                    .arg(planned.source, FromUtf8(planned.readError)));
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
                    .arg(planned.source, FromUtf8(planned.plan.error)));
    return;
  }
  stage_ = Stage::kConfirming;
  plan_ = std::make_unique<MapSetPlan>(std::move(planned.plan));
  planSet_ = std::move(planned.set);
  // The set's notes are offered for the player's maps that are the set's, file for file: a map
  // of a set's name with other content is another map.
  std::vector<MapKey> theSets;
  for (const auto* group : {&plan_->staying, &plan_->comingIn, &plan_->fromShelf}) {
    for (const SetPlanMap& map : *group) {
      theSets.push_back(map.key);
    }
  }
  applyDialog_->OpenPlan(*plan_,
                         planned.fromDownload
                             ? QStringLiteral("the download just installed, %1").arg(planned.kept)
                             : QDir::toNativeSeparators(planned.source),
                         SetNotesLacking(theSets).size());
}

std::vector<std::pair<std::string, MapNotes>> MapSetFlow::SetNotesLacking(
    const std::vector<MapKey>& keys) const {
  std::vector<std::pair<std::string, MapNotes>> lacking;
  if (!notes_.Available()) {
    return lacking;
  }
  std::unordered_map<MapKey, const MapSet::Map*> byKey;
  for (const MapSet::Map& map : planSet_.maps) {
    byKey.emplace(KeyOfSetMap(map), &map);
  }
  for (const MapKey& key : keys) {
    const auto found = byKey.find(key);
    if (found == byKey.end()) {
      continue;
    }
    MapNotes offered;
    offered.favourite = found->second->favourite;
    offered.tags = found->second->tags;
    if (MapNotes added = NotesLacking(notes_.NotesOf(key), offered); added.HasPlayersOwn()) {
      lacking.emplace_back(key, std::move(added));
    }
  }
  return lacking;
}

void MapSetFlow::NoteSetContents(const std::vector<MapKey>& keys) {
  std::unordered_map<MapKey, const MapSet::Map*> byKey;
  for (const MapSet::Map& map : planSet_.maps) {
    byKey.emplace(KeyOfSetMap(map), &map);
  }
  std::vector<std::pair<std::string, std::string>> contents;
  for (const MapKey& key : keys) {
    const auto found = byKey.find(key);
    if (found == byKey.end()) {
      continue;
    }
    if (std::string content = ContentFingerprint(*found->second); !content.empty()) {
      contents.emplace_back(key, std::move(content));
    }
  }
  notes_.NoteContents(contents);
}

void MapSetFlow::onApplyChosen() {
  if (stage_ != Stage::kConfirming || plan_ == nullptr) {
    return;
  }
  const bool addNotes = applyDialog_->AddsSetNotes();
  // Applied for the notes alone, the switch has nothing to move.
  MapSetApplied applied;
  if (!plan_->comingIn.empty() || !plan_->goingOut.empty() || !plan_->fromShelf.empty()) {
    applied = ApplyMapSet(library_, *plan_);
  }
  // The set's very maps, in the game folder now: a map that changed since the plan stayed out.
  std::vector<MapKey> theSets;
  for (const SetPlanMap& map : plan_->staying) {
    theSets.push_back(map.key);
  }
  theSets.insert(theSets.end(), applied.cameIn.begin(), applied.cameIn.end());
  plan_.reset();
  NoteSetContents(theSets);
  if (addNotes) {
    if (const auto lacking = SetNotesLacking(theSets); !lacking.empty()) {
      notes_.AddNotesFromSet(lacking);
    }
  }
  planSet_ = {};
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

void MapSetFlow::ExportSet(const QString& setFile) {
  if (stage_ != Stage::kIdle || !owner_.isEnabled() || !startUpDone_ || setFile.isEmpty()) {
    return;
  }
  exportSource_ = setFile;
  // The set file's own name can name a file; the set's name inside it need not.
  const QString folder = zipFolder_.isEmpty() ? QDir::homePath() : zipFolder_;
  AskZipPath(QDir(folder).filePath(QFileInfo(setFile).completeBaseName() + QStringLiteral(".zip")));
}

void MapSetFlow::AskZipPath(const QString& suggested) {
  stage_ = Stage::kChoosingZip;
  SetWindowEnabled(owner_, false);
  auto* dialog = new QFileDialog(&owner_, kExportTitle);
  dialog->setObjectName(QStringLiteral("ExportZipDialog"));
  dialog->setAccessibleName(kExportTitle);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("Zip archives (*.zip)"));
  dialog->setDefaultSuffix(QStringLiteral("zip"));
  // Nothing is ever replaced: the export itself says when the name is taken, and asks again.
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setDirectory(QFileInfo(suggested).absolutePath());
  dialog->selectFile(QFileInfo(suggested).fileName());
  dialog->setWindowModality(Qt::WindowModal);
  // A window of its own: the user's, while the main window waits.
  dialog->setEnabled(true);
  // The export starts once the key or click that chose the file is done with.
  connect(
      dialog, &QDialog::finished, this,
      [this, dialog](int result) {
        const QString chosen =
            result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        dialog->deleteLater();
        if (chosen.isEmpty()) {
          SetWindowEnabled(owner_, true);
          Finish();
          return;
        }
        onZipChosen(chosen);
      },
      Qt::QueuedConnection);
  dialog->open();
}

void MapSetFlow::onZipChosen(const QString& zipPath) {
  if (stage_ != Stage::kChoosingZip) {
    return;
  }
  zipFolder_ = QFileInfo(zipPath).absolutePath();
  StartWork(Stage::kExporting, kExportTitle, QStringLiteral("Comparing the set's maps"));
  phaseShown_ = static_cast<int>(ExportPhase::kChecking);
  Library& library = library_;
  running_ = RunThenCallback(
      this,
      [&library, setBytes = EncodeFileName(exportSource_).toStdString(),
       zipBytes = EncodeFileName(zipPath).toStdString(), &worker = worker_] {
        ExportedSet result;
        result.exported.path = zipBytes;
        auto read = ReadMapSetFile(library.system, setBytes);
        if (const auto* why = std::get_if<std::string>(&read)) {
          result.readError = *why;
          return result;
        }
        const MapSet& set = std::get<MapSet>(read);
        result.setName = set.name;
        result.exported = ExportMapSetAsZip(
            library, set, zipBytes,
            [&worker](ExportPhase phase, std::uint64_t done, std::uint64_t total) {
              worker.phase.store(static_cast<int>(phase), std::memory_order_relaxed);
              worker.total.store(total, std::memory_order_relaxed);
              worker.done.store(done, std::memory_order_relaxed);
              return !worker.cancelled.load(std::memory_order_relaxed);
            });
        return result;
      },
      [this](ExportedSet exported) { onExported(std::move(exported)); });
}

void MapSetFlow::onExported(ExportedSet result) {
  EndWork();
  const MapSetExported& zipped = result.exported;
  const QString zip = DecodeFileName(zipped.path);
  // As the player's system writes paths, back slashes on Windows.
  const QString shownZip = QDir::toNativeSeparators(zip);
  if (!result.readError.empty()) {
    ShowFailure("ExportSetFailure", kExportTitle,
                QStringLiteral("The map set %1 was not exported: %2 Nothing was written.")
                    .arg(QDir::toNativeSeparators(exportSource_), FromUtf8(result.readError)));
    return;
  }
  switch (zipped.outcome) {
    case MapSetExported::Outcome::kCancelled:
      Finish();
      return;
    case MapSetExported::Outcome::kFailed:
      ShowFailure("ExportSetFailure", kExportTitle,
                  QStringLiteral("The map set was not exported: %1").arg(FromUtf8(zipped.message)));
      return;
    case MapSetExported::Outcome::kExists: {
      // The player picks another name: the file there stays as it is.
      stage_ = Stage::kReporting;
      auto* box = new QMessageBox(
          QMessageBox::Warning, kExportTitle,
          QStringLiteral("A file named %1 is already there. Nothing was written; choose another "
                         "name for the zip.")
              .arg(shownZip),
          QMessageBox::Ok, &owner_);
      box->setObjectName(QStringLiteral("ExportZipExists"));
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setWindowModality(Qt::WindowModal);
      connect(
          box, &QMessageBox::finished, this,
          [this, zip] {
            // Another window may have taken the main window meanwhile: then the export ends.
            if (owner_.isEnabled()) {
              AskZipPath(zip);
            } else {
              Finish();
            }
          },
          Qt::QueuedConnection);
      OpenMessage(*box);
      return;
    }
    case MapSetExported::Outcome::kWritten:
      break;
  }
  const QString name = FromUtf8(result.setName);
  emit exported(QStringLiteral("Exported map set \"%1\" as %2").arg(name, shownZip), {});
  if (zipped.leftOut.empty()) {
    Finish();
    return;
  }
  // A friend would miss these: named, those here only in another version marked, the rest
  // counted where the list would run long.
  const std::unordered_set<std::string> otherContent(zipped.otherContent.begin(),
                                                     zipped.otherContent.end());
  QStringList lines;
  for (const std::string& map : zipped.leftOut) {
    if (lines.size() == kLeftOutNamed) {
      break;
    }
    // The set's own names, as its file spells them.
    lines.append(otherContent.contains(map)
                     ? QStringLiteral("%1 (here with other content)").arg(FromUtf8(map))
                     : FromUtf8(map));
  }
  const auto more = static_cast<qsizetype>(zipped.leftOut.size()) - lines.size();
  if (more > 0) {
    lines.append(QStringLiteral("and %1 more").arg(more));
  }
  stage_ = Stage::kReporting;
  auto* box = new QMessageBox(
      QMessageBox::Information, kExportTitle,
      QStringLiteral("%1 was written without these maps of the set \"%2\", which are not here "
                     "with the set's content:\n%3")
          .arg(shownZip, name, lines.join(QLatin1Char('\n'))),
      QMessageBox::Ok, &owner_);
  box->setObjectName(QStringLiteral("ExportLeftOut"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, &MapSetFlow::Finish);
  OpenMessage(*box);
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
  worker_.phase = 0;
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
  progressBar_ = new QProgressBar(progress_);
  progressBar_->setObjectName(QStringLiteral("SetProgressBar"));
  progressBar_->setAccessibleName(label);
  progress_->setBar(progressBar_);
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
  if (stage_ == Stage::kExporting) {
    const int phase = worker_.phase.load(std::memory_order_relaxed);
    if (phase != phaseShown_) {
      phaseShown_ = phase;
      const QString label = phase == static_cast<int>(ExportPhase::kWriting)
                                ? QStringLiteral("Writing the zip")
                                : QStringLiteral("Comparing the set's maps");
      progress_->setLabelText(label);
      progressBar_->setAccessibleName(label);
    }
  }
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
  progressBar_ = nullptr;
  SetWindowEnabled(owner_, true);
}

}  // namespace vexim
