// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_user_interface.h"

#include "ui/text_decoding.h"

namespace vexim {

// The count texts are digits and a few English words.
void QtUserInterface::ShowGameCount(const std::string& text) {
  // Beyond the main window's count, this signal restarts the timer that notes newly listed maps
  // and tells the duplicates window that the folders changed, so it must go out even when the text
  // is the same as last time.
  emit gameCountShown(QString::fromStdString(text));
}

void QtUserInterface::ShowBackupCount(const std::string& text) {
  emit backupCountShown(QString::fromStdString(text));
}

void QtUserInterface::ShowWarning(const std::string& text) {
  emit warningShown(QString::fromStdString(text));
}

void QtUserInterface::HideWarning() {
  emit warningHidden();
}

void QtUserInterface::SetMainWindowEnabled(bool enabled) {
  emit mainWindowEnabled(enabled);
}

void QtUserInterface::SetBusyCursor(bool busy) {
  emit busyCursorSet(busy);
}

void QtUserInterface::CloseMainWindow() {
  // Ends in QWidget::close on the main window, which sends a close event that the window can still
  // refuse.
  emit mainWindowClosing();
}

void QtUserInterface::BeginLongWork() {
  emit longWorkBegun();
}

void QtUserInterface::StillWorking() {
  emit stillWorking();
}

void QtUserInterface::EndLongWork() {
  emit longWorkEnded();
}

void QtUserInterface::ShowScanProgress(std::size_t read, std::size_t total) {
  // The counts travel as qulonglong, the type the signal declares, and the session's slot casts
  // them back to size_t.
  emit scanProgressed(read, total);
}

void QtUserInterface::BeginFolderWork() {
  emit folderWorkBegun();
}

void QtUserInterface::EndFolderWork() {
  emit folderWorkEnded();
}

void QtUserInterface::ClearMapInfoFiles() {
  emit mapInfoCleared();
}

void QtUserInterface::AddMapInfoFile(const std::string& name) {
  emit mapInfoFileAdded(DecodeFileName(name));
}

void QtUserInterface::OpenMapInfo(const std::string& name, bool canRun) {
  // A level's name has a decoder of its own, apart from the one for file names.
  emit mapInfoOpened(DecodeLevelName(name), canRun);
}

// The detail names files, in the bytes of their names, among plain words.
void QtUserInterface::ShowError(ErrorOwner owner, ErrorCode code, const std::string& detail) {
  emit errorRaised(owner, code, DecodeFileName(detail));
}

void QtUserInterface::ShowRecovery(const std::string& text) {
  emit recovered(DecodeFileName(text));
}

void QtUserInterface::ShowUndoable(const std::string& next) {
  // Read as UTF-8, where the refusal below goes through the file name decoder.
  emit undoableShown(QString::fromStdString(next));
}

void QtUserInterface::ShowUndoRefused(const std::string& text) {
  emit undoRefused(DecodeFileName(text));
}

void QtUserInterface::ShowTrashProblem(const std::string& text) {
  emit trashProblemShown(DecodeFileName(text));
}

void QtUserInterface::ShowLaunchFailure(ErrorOwner owner, const std::string& message) {
  // Read in the system's 8-bit encoding, unlike the other texts here: reading it as UTF-8 could
  // garble letters beyond ASCII.
  emit launchFailed(owner, QString::fromLocal8Bit(message));
}

}  // namespace vexim
