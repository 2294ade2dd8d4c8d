// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The doubles build on the platform's own forwarding system.

#include "core/platform/forwarding_system.h"

namespace vexim::testing {

using platform::ForwardingSystem;

}  // namespace vexim::testing
