#pragma once

// Everything the program keeps for the whole run: the core's state, the windows' side of the
// core's interface and the eight forms. The start-up makes one; each window test makes its own.

#include <memory>

#include "errors.h"
#include "library.h"
#include "qt_user_interface.h"

class QWidget;

namespace vexim {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;

class Session {
 public:
  // Creates the eight forms in order and shows the main window, whose start-up timer begins to
  // run at once.
  explicit Session(platform::System& system);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The window an error owner code names, or none.
  QWidget* WindowOfOwner(ErrorOwner owner) const;

  // Declared before the library, which keeps a reference to it.
  QtUserInterface windows;
  Library library;

  std::unique_ptr<TForm1> Form1;  // main window
  std::unique_ptr<TForm2> Form2;  // About
  std::unique_ptr<TForm3> Form3;  // Setup
  std::unique_ptr<TForm4> Form4;  // Map Info
  std::unique_ptr<TForm5> Form5;  // delete confirmation
  std::unique_ptr<TForm6> Form6;  // error dialog
  std::unique_ptr<TForm7> Form7;  // directory picker
  std::unique_ptr<TForm8> Form8;  // backup directory prompt
};

}  // namespace vexim
