#include "library.h"

namespace vexim {

Library::Library(platform::System& system, UserInterface& windows)
    : system(system), windows(windows), settings(DefaultSettings(system)) {}

}  // namespace vexim
