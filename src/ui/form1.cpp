#include "form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include "form2.h"
#include "form3.h"
#include "form5.h"
#include "form_window.h"
#include "map_details.h"
#include "map_files.h"
#include "map_list.h"
#include "refresh.h"
#include "session.h"
#include "settings.h"
#include "ui_form1.h"

namespace vexim {

TForm1::TForm1(Session& session)
    : session_(session), ui(std::make_unique<Ui::TForm1>()), Timer1(new QTimer(this)) {
  ui->setupUi(this);
  SetUpFormWindow(*this, {206, 124}, TitleButtons::kMinimizeAndClose);
  ui->Label5->hide();

  connect(ui->ListBox1, &MapListBox::userChangedSelection, this, &TForm1::ListBox1Click);
  connect(ui->ListBox2, &MapListBox::userChangedSelection, this, &TForm1::ListBox2Click);
  connect(ui->ListBox1, &MapListBox::rowDoubleClicked, this, &TForm1::ListBox1DblClick);
  connect(ui->ListBox2, &MapListBox::rowDoubleClicked, this, &TForm1::ListBox2DblClick);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(ui->Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

  // The start-up work waits until the window is up and the event loop runs.
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  Timer1->setInterval(kStartUpDelayMs);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();
}

TForm1::~TForm1() {
  if (busyCursorShown_) {
    QApplication::restoreOverrideCursor();
  }
  if (longWorkShown_) {
    QApplication::restoreOverrideCursor();
  }
}

MapListBox& TForm1::ListBox(MapSide side) {
  return side == GameSide ? *ui->ListBox1 : *ui->ListBox2;
}

// Each label is set back to its width after a new text, so that the centred text stays in its
// place: the counts in their frames, the warning over the game list.
void TForm1::ShowGameCount(const QString& text) {
  ui->Label2->setText(text);
  ui->Label2->resize(kCountLabelWidth, ui->Label2->height());
}

void TForm1::ShowBackupCount(const QString& text) {
  ui->Label4->setText(text);
  ui->Label4->resize(kCountLabelWidth, ui->Label4->height());
}

void TForm1::ShowWarning(const QString& text) {
  ui->Label5->setText(text);
  ui->Label5->resize(kWarningLabelWidth, ui->Label5->height());
  ui->Label5->show();
}

void TForm1::HideWarning() {
  ui->Label5->hide();
}

void TForm1::SetBusyCursor(bool busy) {
  setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
  // The window is disabled while busy, and a disabled window shows no cursor of its own: the
  // hourglass has to be the application's for as long as the work lasts.
  if (busy && !busyCursorShown_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyCursorShown_ = true;
    // Let the hourglass and the disabled window reach the screen before the work starts; the
    // user's input waits until it is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else if (!busy && busyCursorShown_) {
    QApplication::restoreOverrideCursor();
    busyCursorShown_ = false;
  }
}

void TForm1::BeginLongWork() {
  longWork_.start();
}

// Past the delay the hourglass comes up and the window's picture is held as it was, so that
// the lists change from the old ones to the new ones in one step, never showing a half-done
// refresh; in between, the window answers the window system and repaints from that picture.
// The user's input waits until the refresh is done, as it always has.
void TForm1::StillWorking() {
  if (!longWork_.isValid() || painting_) {
    return;
  }
  const qint64 elapsed = longWork_.elapsed();
  if (elapsed < hourglassDelayMs_) {
    return;
  }
  if (!longWorkShown_) {
    longWorkShown_ = true;
    setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (elapsed - lastPaint_ < paintIntervalMs_) {
    return;
  }
  lastPaint_ = elapsed;
  painting_ = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  painting_ = false;
}

void TForm1::EndLongWork() {
  longWork_.invalidate();
  if (longWorkShown_) {
    longWorkShown_ = false;
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // While a dialog or an error holds the window disabled it cannot be closed either.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  // Nothing is saved at exit.
  event->accept();
  emit closed();
}

void TForm1::Timer1Timer() {
  setEnabled(true);
  session_.Form2->hide();
  Timer1->stop();
  Library& library = session_.library;
  library.settingsPath = LoadSettings(library.system, library.settings);
  if (RefreshCatalogue(library) != RefreshResult::kDone) {
    session_.Form3->OpenSetup();
  }
}

// A map is selected on one side only: the user's first change on one side clears the other.
void TForm1::ListBox1Click() {
  if (LastClickedList != GameSide) {
    ui->ListBox2->DeselectAll();
  }
  LastClickedList = GameSide;
}

void TForm1::ListBox2Click() {
  if (LastClickedList != BackupSide) {
    ui->ListBox1->DeselectAll();
  }
  LastClickedList = BackupSide;
}

void TForm1::ListBox1DblClick() {
  OpenMapDetails(session_.library, GameSide);
}

void TForm1::ListBox2DblClick() {
  OpenMapDetails(session_.library, BackupSide);
}

void TForm1::Button1Click() {
  MoveMaps(session_.library, BackupSide);
}

void TForm1::Button2Click() {
  MoveMaps(session_.library, GameSide);
}

void TForm1::Button3Click() {
  session_.Form5->RequestDelete();
}

void TForm1::Button4Click() {
  session_.Form3->OpenSetup();
}

void TForm1::Button5Click() {
  session_.Form2->OpenAbout();
}

void TForm1::Button6Click() {
  close();
}

void TForm1::Button7Click() {
  RefreshCatalogue(session_.library);
}

void TForm1::BitBtn1Click() {
  LaunchGame(session_.library);
}

}  // namespace vexim
