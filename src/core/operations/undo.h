// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Taking back the player's last step, and doing again one taken back.

namespace vexim {

class Library;

// Takes back the last step, or does again the last one taken back: only where every file of it
// is still as the step left it and no name it needs is taken; otherwise the user is told what
// changed and nothing moves. A step that never can be taken any more (a file of it gone or
// replaced, its folders no longer the ones listed) leaves the history then, and the next undo
// reaches the step before it; one refused for what may pass stays. Each map goes whole or not at
// all, journaled as any move.
void UndoLastStep(Library& library);
void RedoLastStep(Library& library);

}  // namespace vexim
