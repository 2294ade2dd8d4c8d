/*
 * Passes the core's requests on to the windows the session holds, as direct calls on Form1, Form4
 * and Form6. Byte strings become QString on the way, by a decoder that depends on what the text
 * holds. No state is kept here, and the forms are used without a null check, so the session must
 * have created them before the core calls in.
 */
#include "qt_windows.h"

#include <QMessageBox>
#include <QString>

#include "form1.h"
#include "form4.h"
#include "form6.h"
#include "map_list.h"
#include "session.h"
#include "text_decoding.h"

namespace vexim {

DisplayList& QtWindows::List(MapSide side) {
  return session_.Form1->ListBox(side);
}

// The count texts are digits and a few English words.
void QtWindows::ShowGameCount(const std::string& text) {
  session_.Form1->ShowGameCount(QString::fromStdString(text));
}

void QtWindows::ShowBackupCount(const std::string& text) {
  session_.Form1->ShowBackupCount(QString::fromStdString(text));
}

void QtWindows::ShowWarning(const std::string& text) {
  session_.Form1->ShowWarning(QString::fromStdString(text));
}

void QtWindows::HideWarning() {
  session_.Form1->HideWarning();
}

void QtWindows::SetMainWindowEnabled(bool enabled) {
  // Qt disables the child widgets along with the window; enabling it again leaves those disabled
  // that were disabled in their own right.
  session_.Form1->setEnabled(enabled);
}

void QtWindows::SetBusyCursor(bool busy) {
  session_.Form1->SetBusyCursor(busy);
}

void QtWindows::CloseMainWindow() {
  session_.Form1->close();
}

void QtWindows::BeginLongWork() {
  session_.Form1->BeginLongWork();
}

void QtWindows::StillWorking() {
  session_.Form1->StillWorking();
}

void QtWindows::EndLongWork() {
  session_.Form1->EndLongWork();
}

void QtWindows::ClearMapInfoFiles() {
  session_.Form4->ClearFiles();
}

void QtWindows::AddMapInfoFile(const std::string& name) {
  session_.Form4->AddFile(DecodeFileName(name));
}

void QtWindows::OpenMapInfo(const std::string& name, bool canRun) {
  session_.Form4->OpenMapInfo(DecodeLevelName(name), canRun);
}

void QtWindows::ShowError(ErrorOwner owner, ErrorCode code) {
  session_.Form6->ShowError(owner, code);
}

// A message box that does not wait, as the error dialog does not: it is modal to the window it
// stands over until the user has read it.
void QtWindows::ShowLaunchFailure(ErrorOwner owner, const std::string& message) {
  QWidget* over = session_.WindowOfOwner(owner);
  // An owner without a window, or one whose window is hidden, falls back to the main window, so
  // that the box does not hang on a parent the user can't see.
  if (over == nullptr || !over->isVisible()) {
    over = session_.Form1.get();
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Wyldrun Level Manager"),
                              QString::fromLocal8Bit(message), QMessageBox::Ok, over);
  box->setObjectName(QStringLiteral("LaunchFailure"));
  // open() returns at once, so the box has to outlive this call: it deletes itself when closed, or
  // goes with its parent if that is destroyed first.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

}  // namespace vexim
