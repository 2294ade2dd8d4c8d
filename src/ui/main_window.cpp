#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include "about_dialog.h"
#include "scan_progress.h"
#include "delete_confirmation.h"
#include "map_details.h"
#include "map_files.h"
#include "map_list.h"
#include "refresh.h"
#include "session.h"
#include "settings.h"
#include "setup_dialog.h"
#include "ui_main_window.h"
#include "window_frame.h"

namespace vexim {

MainWindow::MainWindow(Session& session)
    : session_(session), ui(std::make_unique<Ui::MainWindow>()), Timer1(new QTimer(this)) {
  ui->setupUi(this);
  countPointSize_ = ui->Label2->font().pointSizeF();
  scanProgress_ = new ScanProgress(this);
  SetUpFrame(*this, {206, 124}, TitleButtons::kMinimizeAndClose);
  ui->Label5->hide();

  connect(ui->ListBox1, &MapListBox::userChangedSelection, this, &MainWindow::onGameListChanged);
  connect(ui->ListBox2, &MapListBox::userChangedSelection, this, &MainWindow::onBackupListChanged);
  connect(ui->ListBox1, &MapListBox::rowDoubleClicked, this, &MainWindow::onGameListDoubleClicked);
  connect(ui->ListBox2, &MapListBox::rowDoubleClicked, this,
          &MainWindow::onBackupListDoubleClicked);
  connect(ui->Button1, &QPushButton::clicked, this, &MainWindow::onAddClicked);
  connect(ui->Button2, &QPushButton::clicked, this, &MainWindow::onRemoveClicked);
  connect(ui->Button3, &QPushButton::clicked, this, &MainWindow::onDeleteClicked);
  connect(ui->Button4, &QPushButton::clicked, this, &MainWindow::onSetupClicked);
  connect(ui->Button5, &QPushButton::clicked, this, &MainWindow::onAboutClicked);
  connect(ui->Button6, &QPushButton::clicked, this, &MainWindow::onExitClicked);
  connect(ui->Button7, &QPushButton::clicked, this, &MainWindow::onRefreshClicked);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &MainWindow::onLaunchClicked);

  // The start-up work waits until the window is up and the event loop runs.
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  Timer1->setInterval(kStartUpDelayMs);
  connect(Timer1, &QTimer::timeout, this, &MainWindow::onStartUpTimer);
  Timer1->start();
}

MainWindow::~MainWindow() {
  if (busyCursorShown_) {
    QApplication::restoreOverrideCursor();
  }
  if (longWorkShown_) {
    QApplication::restoreOverrideCursor();
  }
}

MapListBox& MainWindow::ListBox(MapSide side) {
  return side == GameSide ? *ui->ListBox1 : *ui->ListBox2;
}

// Each label is set back to its width after a new text, so that the centred text stays in its
// place: the counts in their frames, the warning over the game list.
void MainWindow::ShowGameCount(const QString& text) {
  ShowCount(*ui->Label2, text);
}

void MainWindow::ShowBackupCount(const QString& text) {
  ShowCount(*ui->Label4, text);
}

// A count of five digits and more must still show whole inside its frame: where the platform's
// bold font is too wide for it, the count is drawn a size smaller.
void MainWindow::ShowCount(QLabel& label, const QString& text) {
  label.setText(text);
  label.resize(kCountLabelWidth, label.height());
  QFont font = label.font();
  font.setPointSizeF(countPointSize_);
  for (int step = 0; step < 4 && QFontMetrics(font).horizontalAdvance(text) > kCountLabelWidth;
       ++step) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  label.setFont(font);
}

void MainWindow::ShowWarning(const QString& text) {
  ui->Label5->setText(text);
  ui->Label5->resize(kWarningLabelWidth, ui->Label5->height());
  ui->Label5->show();
}

void MainWindow::HideWarning() {
  ui->Label5->hide();
}

void MainWindow::SetBusyCursor(bool busy) {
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

void MainWindow::BeginLongWork() {
  longWork_.start();
}

// Past the delay the hourglass comes up and the window's picture is held as it was, so that
// the lists change from the old ones to the new ones in one step, never showing a half-done
// refresh; in between, the window answers the window system and repaints from that picture.
// The user's input waits until the refresh is done, as it always has.
void MainWindow::StillWorking() {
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

void MainWindow::ShowScanProgress(std::size_t read, std::size_t total) {
  if (!longWork_.isValid() || longWork_.elapsed() < progressDelayMs_ || read >= total) {
    return;
  }
  scanProgress_->ShowOver(*ui->ListBox1, read, total);
}

void MainWindow::EndLongWork() {
  longWork_.invalidate();
  scanProgress_->hide();
  if (longWorkShown_) {
    longWorkShown_ = false;
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // While a dialog or an error holds the window disabled it cannot be closed either.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  // Nothing is saved at exit.
  event->accept();
  emit closed();
}

void MainWindow::onStartUpTimer() {
  setEnabled(true);
  session_.about->hide();
  Timer1->stop();
  Library& library = session_.library;
  library.settingsPath = LoadSettings(library.system, library.settings);
  if (RefreshCatalogue(library) != RefreshResult::kDone) {
    session_.setup->OpenSetup();
  }
}

// A map is selected on one side only: the user's first change on one side clears the other.
void MainWindow::onGameListChanged() {
  if (LastClickedList != GameSide) {
    ui->ListBox2->DeselectAll();
  }
  LastClickedList = GameSide;
}

void MainWindow::onBackupListChanged() {
  if (LastClickedList != BackupSide) {
    ui->ListBox1->DeselectAll();
  }
  LastClickedList = BackupSide;
}

void MainWindow::onGameListDoubleClicked() {
  OpenMapDetails(session_.library, GameSide);
}

void MainWindow::onBackupListDoubleClicked() {
  OpenMapDetails(session_.library, BackupSide);
}

void MainWindow::onAddClicked() {
  MoveMaps(session_.library, BackupSide);
}

void MainWindow::onRemoveClicked() {
  MoveMaps(session_.library, GameSide);
}

void MainWindow::onDeleteClicked() {
  session_.deleteConfirmation->RequestDelete();
}

void MainWindow::onSetupClicked() {
  session_.setup->OpenSetup();
}

void MainWindow::onAboutClicked() {
  session_.about->OpenAbout();
}

void MainWindow::onExitClicked() {
  close();
}

void MainWindow::onRefreshClicked() {
  RefreshCatalogue(session_.library);
}

void MainWindow::onLaunchClicked() {
  LaunchGame(session_.library);
}

}  // namespace vexim
