#include "session.h"

#include <QWidget>
#include <QWindow>

#include "form1.h"
#include "form2.h"
#include "form3.h"
#include "form4.h"
#include "form5.h"
#include "form6.h"
#include "form7.h"
#include "form8.h"
#include "form_window.h"

namespace vexim {

Session::Session(platform::System& system) : windows(*this), library(system, windows) {
  LoadFormResources();
  Form1 = std::make_unique<TForm1>(*this);
  Form2 = std::make_unique<TForm2>(*this);
  Form3 = std::make_unique<TForm3>(*this);
  Form4 = std::make_unique<TForm4>(*this);
  Form5 = std::make_unique<TForm5>(*this);
  Form6 = std::make_unique<TForm6>(*this);
  Form7 = std::make_unique<TForm7>(*this);
  Form8 = std::make_unique<TForm8>(*this);

  // The dialogs stay above the main window, so that one cannot hide behind the window it
  // holds disabled. The picker belongs to Setup, which opens it.
  KeepAbove(*Form2, *Form1);
  KeepAbove(*Form3, *Form1);
  KeepAbove(*Form4, *Form1);
  KeepAbove(*Form5, *Form1);
  KeepAbove(*Form6, *Form1);
  KeepAbove(*Form7, *Form3);
  KeepAbove(*Form8, *Form1);

  Form1->show();
}

Session::~Session() = default;

QWidget* Session::WindowOfOwner(ErrorOwner owner) const {
  switch (owner) {
    case ErrorOwner::kMainWindow:
      return Form1.get();
    case ErrorOwner::kAbout:
      return Form2.get();
    case ErrorOwner::kSetup:
      return Form3.get();
    case ErrorOwner::kMapInfo:
      return Form4.get();
    case ErrorOwner::kDeleteConfirmation:
      return Form5.get();
    case ErrorOwner::kDirectoryPicker:
      return Form7.get();
    case ErrorOwner::kBackupPrompt:
      return Form8.get();
    default:
      return nullptr;
  }
}

}  // namespace vexim
