// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the windows ask of the operating system beyond the core's platform: the desktop's
// Trash as Qt reaches it, news of a folder watch in the event loop, the command line, and where
// the running window listens. One implementation per system (platform_posix.cpp,
// platform_win32.cpp), chosen by the build, as the core's are.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <variant>

#include "core/platform/platform.h"

class QObject;

namespace vexim::ui_platform {

// The Trash's refusal where the system gave no words of its own.
inline constexpr const char* kNoTrash = "no Trash takes files from this folder";

// Where the Trash put a file, or the words of its refusal.
using TrashOutcome = std::variant<platform::TrashedFile, std::string>;

// Takes the file at `path` (`name` as Qt's text, which spells the same bytes) to the desktop's
// Trash with Qt, looking at files through `system`: on POSIX systems the freedesktop.org Trash,
// its home Trash made first where it is missing; on Windows the Recycle Bin, or the shell's
// older call, which tells no place.
TrashOutcome MoveToTrash(platform::System& system, const QString& name, const std::string& path);

// A notifier, owned by `parent`, that calls `noticed` in `parent`'s thread whenever `writes`
// has news: a QSocketNotifier on the watch's descriptor; on Windows a QWinEventNotifier on its
// event.
QObject* NotifyOfWrites(const platform::WriteWatch& writes, QObject& parent,
                        std::function<void()> noticed);

// The arguments given after the program's name, as text; Qt's own options are already gone.
QStringList ArgumentsOf(int argc, char* argv[]);

// The name the running window listens under, `folderHash` standing for its working folder: a
// socket in a private folder of this user's, empty where there is none (the windows then do not
// meet); on Windows a pipe name, with this user's name in it.
QString InstanceServerName(const QString& folderHash);

}  // namespace vexim::ui_platform
