// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_user_interface.h"

#include <QMessageBox>
#include <QString>

#include "dialog.h"
#include "error_dialog.h"
#include "main_window.h"
#include "map_info_dialog.h"
#include "map_list.h"
#include "session.h"
#include "text_decoding.h"

namespace vexim {

DisplayList& QtUserInterface::List(MapSide side) {
  return session_.mainWindow->ListBox(side);
}

// The count texts are digits and a few English words.
void QtUserInterface::ShowGameCount(const std::string& text) {
  session_.mainWindow->ShowGameCount(QString::fromStdString(text));
}

void QtUserInterface::ShowBackupCount(const std::string& text) {
  session_.mainWindow->ShowBackupCount(QString::fromStdString(text));
}

void QtUserInterface::ShowWarning(const std::string& text) {
  session_.mainWindow->ShowWarning(QString::fromStdString(text));
}

void QtUserInterface::HideWarning() {
  session_.mainWindow->HideWarning();
}

void QtUserInterface::SetMainWindowEnabled(bool enabled) {
  SetWindowEnabled(*session_.mainWindow, enabled);
}

void QtUserInterface::SetBusyCursor(bool busy) {
  session_.mainWindow->SetBusyCursor(busy);
}

void QtUserInterface::CloseMainWindow() {
  session_.mainWindow->close();
}

void QtUserInterface::BeginLongWork() {
  session_.mainWindow->BeginLongWork();
}

void QtUserInterface::StillWorking() {
  session_.mainWindow->StillWorking();
}

void QtUserInterface::EndLongWork() {
  session_.mainWindow->EndLongWork();
}

void QtUserInterface::ShowScanProgress(std::size_t read, std::size_t total) {
  session_.mainWindow->ShowScanProgress(read, total);
}

void QtUserInterface::BeginFolderWork() {
  session_.mainWindow->BeginFolderWork();
}

void QtUserInterface::EndFolderWork() {
  session_.mainWindow->EndFolderWork();
}

void QtUserInterface::ClearMapInfoFiles() {
  session_.mapInfo->ClearFiles();
}

void QtUserInterface::AddMapInfoFile(const std::string& name) {
  session_.mapInfo->AddFile(DecodeFileName(name));
}

void QtUserInterface::OpenMapInfo(const std::string& name, bool canRun) {
  session_.mapInfo->OpenMapInfo(DecodeLevelName(name), canRun);
}

// The detail names files, in the bytes of their names, among plain words.
void QtUserInterface::ShowError(ErrorOwner owner, ErrorCode code, const std::string& detail) {
  session_.errorDialog->ShowError(owner, code, DecodeFileName(detail));
}

// A message box that does not wait, as the error dialog does not: it is modal to the window it
// stands over until the user has read it.
void QtUserInterface::ShowLaunchFailure(ErrorOwner owner, const std::string& message) {
  QWidget* over = session_.WindowOfOwner(owner);
  if (over == nullptr || !over->isVisible()) {
    over = session_.mainWindow.get();
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Wyldrun Level Manager"),
                              QString::fromLocal8Bit(message), QMessageBox::Ok, over);
  box->setObjectName(QStringLiteral("LaunchFailure"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  OpenMessage(*box);
}

}  // namespace vexim
