#include "library.h"

namespace vexim {

Library::Library(platform::System& system, Windows& windows)
    : system(system), windows(windows), settings(DefaultSettings(system)) {}

}  // namespace vexim
