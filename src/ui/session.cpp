// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/session.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <initializer_list>
#include <unordered_set>
#include <variant>

#include "core/operations/recovery.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_plan.h"
#include "notes/notes_database.h"
#include "ui/about_dialog.h"
#include "ui/apply_set_dialog.h"
#include "ui/backup_prompt.h"
#include "ui/delete_confirmation.h"
#include "ui/directory_picker.h"
#include "ui/duplicates_window.h"
#include "ui/error_dialog.h"
#include "ui/install_flow.h"
#include "ui/main_window.h"
#include "ui/map_info_dialog.h"
#include "ui/map_list.h"
#include "ui/map_set_flow.h"
#include "ui/map_sets_window.h"
#include "ui/set_name_dialog.h"
#include "ui/setup_dialog.h"
#include "ui/shortcuts_window.h"
#include "ui/single_instance.h"
#include "ui/window_frame.h"

namespace vexim {

Session::Session(platform::System& system) : trash(system), library(trash, userInterface) {
  // A move returns to the player once its maps are where they go; the syncs that make it
  // durable follow on a thread of their own.
  library.journalFinisher.SetInBackground(true);
  LoadFormResources();
  mainWindow = std::make_unique<MainWindow>(library);
  mainWindow->UseNotes(notes);
  about = std::make_unique<AboutDialog>(*mainWindow);
  setup = std::make_unique<SetupDialog>(*mainWindow, library);
  mapInfo = std::make_unique<MapInfoDialog>(*mainWindow, library);
  mapInfo->UseNotes(notes);
  deleteConfirmation = std::make_unique<DeleteConfirmation>(*mainWindow, library);
  errorDialog = std::make_unique<ErrorDialog>();
  directoryPicker = std::make_unique<DirectoryPicker>(*setup, system);
  backupPrompt = std::make_unique<BackupPrompt>(*mainWindow, library);

  // The dialogs stay above the main window, so that one cannot hide behind the window it
  // holds disabled. The picker belongs to Setup, which opens it.
  KeepAbove(*about, *mainWindow);
  KeepAbove(*setup, *mainWindow);
  KeepAbove(*mapInfo, *mainWindow);
  KeepAbove(*deleteConfirmation, *mainWindow);
  KeepAbove(*errorDialog, *mainWindow);
  KeepAbove(*directoryPicker, *setup);
  KeepAbove(*backupPrompt, *mainWindow);
  ConnectUserInterface();
  ConnectWindows();

  install = std::make_unique<InstallFlow>(*mainWindow, mainWindow->ListBox(GameSide),
                                          mainWindow->ListBox(BackupSide), library);
  QObject::connect(install.get(), &InstallFlow::waitingChanged, mainWindow.get(),
                   &MainWindow::ShowDownloadsWaiting);
  QObject::connect(install.get(), &InstallFlow::dialogCreated, install.get(),
                   [this](Dialog* dialog) { Connect(*dialog); });
  QObject::connect(mainWindow.get(), &MainWindow::startUpDone, install.get(),
                   &InstallFlow::onStartUpDone);
  ConnectMapSets();
  // Installed maps came now; what they hold is noted too, so that a map the player had under
  // another name finds its notes again.
  QObject::connect(install.get(), &InstallFlow::mapsInstalled, &notes,
                   [this](MapSide side, const std::vector<std::string>& keys) {
                     notes.NoteInstalled(keys);
                     const std::unordered_set<MapKey> only(keys.begin(), keys.end());
                     const auto hashed = MapSetOfMaps(library, side, only);
                     if (const auto* maps = std::get_if<MapSet>(&hashed)) {
                       std::vector<std::pair<std::string, std::string>> contents;
                       for (const MapSet::Map& map : maps->maps) {
                         contents.emplace_back(KeyOfSetMap(map), ContentFingerprint(map));
                       }
                       notes.NoteContents(contents);
                     }
                   });
  QObject::connect(mainWindow.get(), &MainWindow::installFilesChosen, install.get(),
                   [this](const QStringList& files) { install->Offer(GameSide, files); });

  shortcuts = std::make_unique<ShortcutsWindow>(*mainWindow, mainWindow->MenuCommands());
  KeepAbove(*shortcuts, *mainWindow);
  Connect(*shortcuts);
  QObject::connect(mainWindow.get(), &MainWindow::shortcutsRequested, shortcuts.get(),
                   &ShortcutsWindow::OpenShortcuts);
  // Find Duplicates stands beside the main window and holds it only while it reads.
  duplicates = std::make_unique<DuplicatesWindow>(*mainWindow, library);
  KeepAbove(*duplicates, *mainWindow);
  Connect(*duplicates);
  QObject::connect(mainWindow.get(), &MainWindow::duplicatesRequested, duplicates.get(),
                   &DuplicatesWindow::OpenDuplicates);
  // The counts follow every change to the lists.
  QObject::connect(&userInterface, &QtUserInterface::gameCountShown, duplicates.get(),
                   &DuplicatesWindow::FoldersChanged);

  mainWindow->show();
  // Opened once the window is there to say what became of it.
  QObject::connect(&notes, &PlayerNotes::told, mainWindow.get(),
                   [this](const QString& message) { mainWindow->TellAboutNotes(message, FrontWindow()); });
  notes.Open(NotesDatabase::DefaultPath(system));
  // Maps the library has not seen yet are noted once the lists are shown (the counts follow
  // every listing), once for a burst of listings; and what another window wrote is read when
  // this one comes back to the front.
  auto* listed = new QTimer(mainWindow.get());
  listed->setSingleShot(true);
  listed->setInterval(0);
  QObject::connect(&userInterface, &QtUserInterface::gameCountShown, listed,
                   qOverload<>(&QTimer::start));
  QObject::connect(listed, &QTimer::timeout, &notes, &PlayerNotes::NoteListedMaps);
  QObject::connect(mainWindow.get(), &MainWindow::activationChanged, &notes, [this] {
    if (mainWindow->isActiveWindow()) {
      notes.Reread();
    }
  });
}

// What the core asks of the windows, each call to the window that shows it.
void Session::ConnectUserInterface() {
  MainWindow* main = mainWindow.get();
  userInterface.SetLists(main->ListBox(GameSide), main->ListBox(BackupSide));
  QObject::connect(&userInterface, &QtUserInterface::gameCountShown, main,
                   &MainWindow::ShowGameCount);
  QObject::connect(&userInterface, &QtUserInterface::backupCountShown, main,
                   &MainWindow::ShowBackupCount);
  QObject::connect(&userInterface, &QtUserInterface::warningShown, main, &MainWindow::ShowWarning);
  QObject::connect(&userInterface, &QtUserInterface::warningHidden, main, &MainWindow::HideWarning);
  QObject::connect(&userInterface, &QtUserInterface::mainWindowEnabled, main,
                   [main](bool enabled) { SetWindowEnabled(*main, enabled); });
  QObject::connect(&userInterface, &QtUserInterface::busyCursorSet, main,
                   &MainWindow::SetBusyCursor);
  QObject::connect(&userInterface, &QtUserInterface::mainWindowClosing, main, &QWidget::close);
  QObject::connect(&userInterface, &QtUserInterface::longWorkBegun, main,
                   &MainWindow::BeginLongWork);
  QObject::connect(&userInterface, &QtUserInterface::stillWorking, main, &MainWindow::StillWorking);
  QObject::connect(&userInterface, &QtUserInterface::longWorkEnded, main, &MainWindow::EndLongWork);
  QObject::connect(&userInterface, &QtUserInterface::scanProgressed, main,
                   [main](qulonglong read, qulonglong total) {
                     main->ShowScanProgress(static_cast<std::size_t>(read),
                                            static_cast<std::size_t>(total));
                   });
  QObject::connect(&userInterface, &QtUserInterface::folderWorkBegun, main,
                   &MainWindow::BeginFolderWork);
  QObject::connect(&userInterface, &QtUserInterface::folderWorkEnded, main,
                   &MainWindow::EndFolderWork);

  MapInfoDialog* info = mapInfo.get();
  QObject::connect(&userInterface, &QtUserInterface::mapInfoCleared, info,
                   &MapInfoDialog::ClearFiles);
  QObject::connect(&userInterface, &QtUserInterface::mapInfoFileAdded, info,
                   &MapInfoDialog::AddFile);
  QObject::connect(&userInterface, &QtUserInterface::mapInfoOpened, info,
                   &MapInfoDialog::OpenMapInfo);

  QObject::connect(
      &userInterface, &QtUserInterface::errorRaised, errorDialog.get(),
      [dialog = errorDialog.get()](ErrorOwner owner, ErrorCode code, const QString& detail) {
        dialog->ShowError(owner, code, detail);
      });
  // A message box that does not wait, as the error dialog does not: it is modal to the window
  // it stands over until the user has read it.
  QObject::connect(&userInterface, &QtUserInterface::launchFailed, main,
                   [this](ErrorOwner owner, const QString& message) {
                     QWidget* over = WindowOfOwner(owner);
                     if (over == nullptr || !over->isVisible()) {
                       over = mainWindow.get();
                     }
                     ShowMessage(*over, QMessageBox::Warning, "LaunchFailure", message);
                   });
  // The maps the Trash did not take or give back, and where they are: a warning over the main
  // window, which does not wait, as the launch's does not.
  QObject::connect(&userInterface, &QtUserInterface::trashProblemShown, main,
                   [main](const QString& text) {
                     ShowMessage(*main, QMessageBox::Warning, "TrashProblem", text);
                   });
  // What the start-up finished of an operation an earlier run was stopped in.
  QObject::connect(&userInterface, &QtUserInterface::recovered, main, [main](const QString& text) {
    ShowMessage(*main, QMessageBox::Information, "RecoveryReport", text);
  });
  QObject::connect(&userInterface, &QtUserInterface::undoableShown, main,
                   &MainWindow::ShowUndoable);
  // An undo that no longer fits: what changed since, over the main window.
  QObject::connect(&userInterface, &QtUserInterface::undoRefused, main,
                   [main](const QString& text) {
                     ShowMessage(*main, QMessageBox::Warning, "UndoRefused", text);
                   });
}

// Every path from one window to another.
void Session::ConnectWindows() {
  MainWindow* main = mainWindow.get();
  QObject::connect(main, &MainWindow::startingUp, about.get(), &QWidget::hide);
  QObject::connect(main, &MainWindow::setupRequested, setup.get(), &SetupDialog::OpenSetup);
  QObject::connect(main, &MainWindow::aboutRequested, about.get(), &AboutDialog::OpenAbout);
  QObject::connect(main, &MainWindow::deleteRequested, deleteConfirmation.get(),
                   &DeleteConfirmation::RequestDelete);
  QObject::connect(main, &MainWindow::activationChanged, main,
                   [this, main] { KeepKeyboardInFront(*main); });

  QObject::connect(setup.get(), &SetupDialog::browseRequested, directoryPicker.get(),
                   &DirectoryPicker::OpenPicker);
  QObject::connect(setup.get(), &SetupDialog::backupDirectoryMissing, backupPrompt.get(),
                   &BackupPrompt::OpenBackupPrompt);
  QObject::connect(directoryPicker.get(), &DirectoryPicker::picked, setup.get(),
                   &SetupDialog::TakePickedDirectory);
  QObject::connect(backupPrompt.get(), &BackupPrompt::declined, setup.get(),
                   &SetupDialog::OpenSetup);
  errorDialog->SetOwnerWindows([this](ErrorOwner owner) { return WindowOfOwner(owner); });

  for (Dialog* dialog : std::initializer_list<Dialog*>{about.get(), setup.get(), mapInfo.get(),
                                                       deleteConfirmation.get(), errorDialog.get(),
                                                       directoryPicker.get(), backupPrompt.get()}) {
    Connect(*dialog);
  }
}

// Saving, applying, exporting and the saved sets' window.
void Session::ConnectMapSets() {
  MainWindow* main = mainWindow.get();
  mapSetFlow = std::make_unique<MapSetFlow>(*main, library, notes);
  mapSets = std::make_unique<MapSetsWindow>(*main, library);
  renameSet =
      std::make_unique<SetNameDialog>(*mapSets, "RenameSetDialog", QStringLiteral("Rename Map Set"),
                                      QStringLiteral("&Rename"), SetNameDialog::WhenTaken::kRefuse);
  KeepAbove(*mapSets, *main);
  KeepAbove(*renameSet, *mapSets);
  for (Dialog* dialog : std::initializer_list<Dialog*>{
           &mapSetFlow->SaveDialog(), &mapSetFlow->ApplyDialog(), mapSets.get(), renameSet.get()}) {
    Connect(*dialog);
  }
  MapSetFlow* flow = mapSetFlow.get();
  MapSetsWindow* sets = mapSets.get();
  SetNameDialog* rename = renameSet.get();
  QObject::connect(main, &MainWindow::startUpDone, flow, &MapSetFlow::onStartUpDone);
  QObject::connect(main, &MainWindow::saveSetRequested, flow, &MapSetFlow::SaveGameFolder);
  QObject::connect(main, &MainWindow::mapSetsRequested, sets, &MapSetsWindow::OpenMapSets);
  // A set is exported from the window that lists them: it opens on them, Export at hand.
  QObject::connect(main, &MainWindow::exportSetRequested, sets, &MapSetsWindow::OpenMapSets);
  QObject::connect(flow, &MapSetFlow::saved, main, &MainWindow::ShowNote);
  QObject::connect(flow, &MapSetFlow::exported, main, &MainWindow::ShowNote);
  // Set files given on the command line, handed over or dropped reach the install first, which
  // hands them on; so does a set a download carried, once its maps are in.
  QObject::connect(install.get(), &InstallFlow::mapSetsOffered, flow, &MapSetFlow::Offer);
  QObject::connect(install.get(), &InstallFlow::mapSetOffered, flow, &MapSetFlow::OfferSet);
  QObject::connect(sets, &MapSetsWindow::applyRequested, flow,
                   [flow](const QString& path) { flow->Offer({path}); });
  QObject::connect(sets, &MapSetsWindow::exportRequested, flow, &MapSetFlow::ExportSet);
  QObject::connect(
      sets, &MapSetsWindow::renameRequested, rename, [sets, rename](const QString& name) {
        rename->OpenWithName(name, [sets](const std::string& taken) { return sets->Taken(taken); });
      });
  QObject::connect(rename, &SetNameDialog::nameChosen, sets,
                   [sets](const QString& name) { sets->RenameSelected(name); });
  QObject::connect(sets, &MapSetsWindow::renameRefused, rename, &SetNameDialog::Refuse);
}

void Session::Connect(Dialog& dialog) {
  dialog.SetFrontWindow([this] { return FrontWindow(); });
  QObject::connect(&dialog, &Dialog::activationChanged, &dialog,
                   [this, &dialog] { KeepKeyboardInFront(dialog); });
}

void Session::Serve(InstanceServer& server) {
  QObject::connect(&server, &InstanceServer::handedOver, mainWindow.get(),
                   [this](const QStringList& files) {
                     // An open dialog keeps the keyboard; files wait for it to close, in the
                     // install's queue.
                     BringToFront();
                     if (!files.isEmpty()) {
                       install->Offer(GameSide, files);
                     }
                   });
}

Session::~Session() = default;

QWidget* Session::WindowOfOwner(ErrorOwner owner) const {
  switch (owner) {
    case ErrorOwner::kMainWindow:
      return mainWindow.get();
    case ErrorOwner::kAbout:
      return about.get();
    case ErrorOwner::kSetup:
      return setup.get();
    case ErrorOwner::kMapInfo:
      return mapInfo.get();
    case ErrorOwner::kDeleteConfirmation:
      return deleteConfirmation.get();
    case ErrorOwner::kDirectoryPicker:
      return directoryPicker.get();
    case ErrorOwner::kBackupPrompt:
      return backupPrompt.get();
    default:
      return nullptr;
  }
}

namespace {

// Whether `window` stands above `main`, directly or over another dialog (KeepAbove, or the
// parent of a message box).
bool Above(const QWidget& window, const QWidget& main) {
  const QWindow* handle = window.windowHandle();
  for (const QWindow* under = handle != nullptr ? handle->transientParent() : nullptr;
       under != nullptr; under = under->transientParent()) {
    if (under == main.windowHandle()) {
      return true;
    }
  }
  return false;
}

}  // namespace

QWidget* Session::FrontWindow() const {
  MainWindow& main = *mainWindow;
  if (QWidget* modal = QApplication::activeModalWidget();
      modal != nullptr && modal->isVisible() && Above(*modal, main)) {
    return modal;
  }
  if (main.isEnabled()) {
    return &main;
  }
  // A dialog disables the window that opened it, so of a chain of dialogs (Setup and its
  // picker, a dialog and an error over it) only the last one is enabled.
  QWidget* front = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = window->windowType();
    if (!window->isVisible() || !window->isEnabled() ||
        (type != Qt::Window && type != Qt::Dialog) || !Above(*window, main)) {
      continue;
    }
    if (window == QApplication::activeWindow()) {
      return window;
    }
    front = front != nullptr ? front : window;
  }
  return front != nullptr ? front : &main;
}

void Session::BringToFront() {
  MainWindow& main = *mainWindow;
  // The dialogs come back with the main window (KeepAbove), and go down with it.
  main.showNormal();
  main.raise();
  QWidget* front = FrontWindow();
  if (front != &main) {
    if (front->isMinimized()) {
      front->showNormal();
    }
    front->raise();
  }
  front->activateWindow();
}

void Session::KeepKeyboardInFront(QWidget& window) {
  if (!window.isActiveWindow()) {
    return;
  }
  // Looked at again once the window system is done with the change: a dialog that is being
  // opened or put away makes the same changes in passing.
  QTimer::singleShot(0, &window, [this, held = QPointer<QWidget>(&window)] {
    if (held == nullptr || !held->isActiveWindow() || !held->isVisible()) {
      return;
    }
    const bool blocked = !held->isEnabled() || QApplication::activeModalWidget() != nullptr;
    if (blocked && FrontWindow() != held) {
      BringToFront();
    }
  });
}

}  // namespace vexim
