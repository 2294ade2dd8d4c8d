// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/set_name_dialog.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "core/sets/map_set.h"
#include "ui/window_frame.h"

namespace vexim {

namespace {

// Only the width is fixed; the constructor takes the height from the layout's size hint.
constexpr int kWidth = 360;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SetNameDialog::SetNameDialog(QWidget& owner, const char* name, const QString& title,
                             const QString& action, WhenTaken whenTaken)
    : Dialog(&owner), whenTaken_(whenTaken) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(title);

  auto* layout = new QVBoxLayout(this);
  intro_ = new QLabel(QStringLiteral("&Name of the map set:"), this);
  intro_->setObjectName(QStringLiteral("SetNameLabel"));
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("SetNameEdit"));
  edit_->setAccessibleName(QStringLiteral("Name of the map set"));
  intro_->setBuddy(edit_);
  // The reason can quote a name the player typed, so the label takes plain text: a name such as
  // "<b>x</b>" shows as written instead of as markup. It is hidden before the size hint is taken
  // below, so the window starts without room for it.
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("SetNameProblem"));
  problem_->setWordWrap(true);
  problem_->setTextFormat(Qt::PlainText);
  problem_->hide();
  ok_ = new QPushButton(action, this);
  ok_->setObjectName(QStringLiteral("OkButton"));
  // Works on a copy, as the button's own text keeps its mnemonic: "&Save" is read out as "Save".
  ok_->setAccessibleName(QString(action).remove(QLatin1Char('&')));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setAccessibleName(cancel_->text());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addWidget(intro_);
  layout->addWidget(edit_);
  layout->addWidget(problem_);
  layout->addStretch();
  layout->addLayout(buttons);
  setTabOrder(edit_, ok_);
  setTabOrder(ok_, cancel_);

  resize(kWidth, layout->sizeHint().height());
  SetUpFrame(*this, {220, 200}, TitleButtons::kNone);
  SetEscapeButton(cancel_);
  SetCloseButton(cancel_);
  SetReturnButton(ok_);
  connect(ok_, &QPushButton::clicked, this, &SetNameDialog::onOkClicked);
  connect(cancel_, &QPushButton::clicked, this, &SetNameDialog::onCancelClicked);
  // A reason stays only as long as the name it was given for.
  connect(edit_, &QLineEdit::textEdited, problem_, &QLabel::hide);
}

// `taken` is kept until the next opening and called on each OK whose name passes the name check,
// so whatever it captures must live that long.
void SetNameDialog::OpenWithName(const QString& name,
                                 std::function<bool(const std::string&)> taken) {
  taken_ = std::move(taken);
  edit_->setText(name);
  edit_->selectAll();
  // setText does not send textEdited, so a reason left from an earlier opening has to be hidden
  // here.
  problem_->hide();
  Open();
  activateWindow();
  edit_->setFocus(Qt::OtherFocusReason);
}

// OK dismisses the window before nameChosen goes out, so a receiver's refusal can find it closed.
// Open is used rather than OpenWithName, which leaves the player's text and taken_ as they were.
void SetNameDialog::Refuse(const QString& reason) {
  if (!isVisible()) {
    Open();
  }
  ShowProblem(reason);
}

// Read out at once, as the name stays in the field to be changed.
void SetNameDialog::ShowProblem(const QString& reason) {
  problem_->setText(reason);
  problem_->setAccessibleName(reason);
  problem_->show();
  // The label now counts in the layout, so a window lower than the new minimum grows to fit the
  // reason.
  setMinimumHeight(layout()->minimumSize().height());
  activateWindow();
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->selectAll();
  QAccessibleEvent alert(problem_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

// Checks the name's form first, then whether it is taken. With "Coast" already saved, kRefuse
// shows the reason and stays open, while kAskToReplace asks, and Yes emits nameChosen("Coast",
// true).
void SetNameDialog::onOkClicked() {
  const QString name = edit_->text();
  const std::string bytes = name.toStdString();
  if (const std::optional<std::string> unsafe = UnsafeSetNameReason(bytes)) {
    ShowProblem(FromUtf8(*unsafe));
    return;
  }
  // Without a function to ask, every name counts as free; the test also keeps an empty
  // std::function from being called, which would throw.
  if (!taken_ || !taken_(bytes)) {
    // Dismissed before the signal: a receiver may call Refuse from its slot, and a later Dismiss
    // would close the window it had just opened again.
    Dismiss();
    emit nameChosen(name, false);
    return;
  }
  const QString taken = QStringLiteral("A map set named \"%1\" is already there.").arg(name);
  if (whenTaken_ == WhenTaken::kRefuse) {
    ShowProblem(taken);
    return;
  }
  auto* question =
      new QMessageBox(QMessageBox::Question, windowTitle(), taken + QStringLiteral(" Replace it?"),
                      QMessageBox::Yes | QMessageBox::No, this);
  question->setObjectName(QStringLiteral("ReplaceSetQuestion"));
  question->setDefaultButton(QMessageBox::No);
  question->setEscapeButton(QMessageBox::No);
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::WindowModal);
  // The name is captured by value, as the answer can come after this method has returned. Any
  // answer but Yes emits nothing and leaves the name in the field to be changed.
  connect(question, &QMessageBox::finished, this, [this, name](int answer) {
    if (answer == QMessageBox::Yes) {
      Dismiss();
      emit nameChosen(name, true);
    }
  });
  OpenMessage(*question);
}

void SetNameDialog::onCancelClicked() {
  Dismiss();
  emit cancelled();
}

}  // namespace vexim
