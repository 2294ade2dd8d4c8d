#include "qt_user_interface.h"

#include <QMessageBox>
#include <QString>

#include "form1.h"
#include "form4.h"
#include "form6.h"
#include "map_list.h"
#include "session.h"
#include "text_decoding.h"

namespace vexim {

DisplayList& QtUserInterface::List(MapSide side) {
  return session_.Form1->ListBox(side);
}

// The count texts are digits and a few English words.
void QtUserInterface::ShowGameCount(const std::string& text) {
  session_.Form1->ShowGameCount(QString::fromStdString(text));
}

void QtUserInterface::ShowBackupCount(const std::string& text) {
  session_.Form1->ShowBackupCount(QString::fromStdString(text));
}

void QtUserInterface::ShowWarning(const std::string& text) {
  session_.Form1->ShowWarning(QString::fromStdString(text));
}

void QtUserInterface::HideWarning() {
  session_.Form1->HideWarning();
}

void QtUserInterface::SetMainWindowEnabled(bool enabled) {
  session_.Form1->setEnabled(enabled);
}

void QtUserInterface::SetBusyCursor(bool busy) {
  session_.Form1->SetBusyCursor(busy);
}

void QtUserInterface::CloseMainWindow() {
  session_.Form1->close();
}

void QtUserInterface::BeginLongWork() {
  session_.Form1->BeginLongWork();
}

void QtUserInterface::StillWorking() {
  session_.Form1->StillWorking();
}

void QtUserInterface::EndLongWork() {
  session_.Form1->EndLongWork();
}

void QtUserInterface::ClearMapInfoFiles() {
  session_.Form4->ClearFiles();
}

void QtUserInterface::AddMapInfoFile(const std::string& name) {
  session_.Form4->AddFile(DecodeFileName(name));
}

void QtUserInterface::OpenMapInfo(const std::string& name, bool canRun) {
  session_.Form4->OpenMapInfo(DecodeLevelName(name), canRun);
}

void QtUserInterface::ShowError(ErrorOwner owner, ErrorCode code) {
  session_.Form6->ShowError(owner, code);
}

// A message box that does not wait, as the error dialog does not: it is modal to the window it
// stands over until the user has read it.
void QtUserInterface::ShowLaunchFailure(ErrorOwner owner, const std::string& message) {
  QWidget* over = session_.WindowOfOwner(owner);
  if (over == nullptr || !over->isVisible()) {
    over = session_.Form1.get();
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Wyldrun Level Manager"),
                              QString::fromLocal8Bit(message), QMessageBox::Ok, over);
  box->setObjectName(QStringLiteral("LaunchFailure"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

}  // namespace vexim
