// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installing maps from a downloaded archive, or from files given one by one, into the game
// folder or the backup folder.
//
// First a plan: the source is read whole, its files are grouped into maps as the catalogue
// groups files on disk, and each map is checked against both folders; nothing is written. The
// windows show the plan for confirmation. Then the install of the planned maps: unpacked into a
// temporary folder inside the target, then each file put into place by a rename that never
// replaces anything. A map goes in whole or not at all; a failure or a cancel takes back
// whatever this install had put in place, and the temporary folder is always removed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/hash_cache.h"
#include "core/install/entry_source.h"
#include "core/map_side.h"
#include "core/platform/platform.h"
#include "core/sets/map_set.h"

namespace vexim {

class Library;

// Bounds on what a source may unpack to. They are counted on the bytes actually unpacked;
// what a header declares can refuse early but never allow. They hold for a download whole: the
// entries of the archives inside it count as its own, and the archives themselves, as they are
// read through, count towards the ratio.
struct InstallLimits {
  std::uint64_t maxUnpackedBytes = std::uint64_t{4} << 30;  // also never above the free space
  std::uint64_t maxRatio = 100;                             // unpacked to packed bytes ...
  std::uint64_t ratioCheckedFrom = std::uint64_t{1} << 20;  // ... once this much is unpacked
  std::size_t maxEntries = 100000;
};

struct InstallFolders {
  std::string game;
  std::string backup;
  MapSide target = GameSide;

  const std::string& Target() const { return target == GameSide ? game : backup; }
};

// The two folders as the catalogue lists them, with `target` as the one to install into.
InstallFolders InstallFoldersOf(Library& library, MapSide target);

enum class LeftOutReason {
  kNoMap,                // a file of no map: a readme, a screenshot
  kTakenInGameFolder,    // a map whose name is already in use in the game folder
  kTakenInBackupFolder,  // the same in the backup folder
  // A map whose name is in use in one folder by a map of other content: the player's version.
  // It can come in all the same, the player's version parked (InstallPlan::versions).
  kOtherVersion,
  kSameName,               // a map two of whose files would have one name
  kUnsafeName,             // an entry whose own name is empty, ".", ".." or names a drive
  kNameTooLong,            // an entry whose name no folder could hold
  kLink,                   // a symbolic or hard link
  kSpecial,                // a device, a FIFO or a socket
  kArchiveTooDeep,         // an archive inside an archive inside the download: not opened
  kArchiveReadOutOfOrder,  // an archive inside the download that is read out of order (a 7z)
};

struct LeftOut {
  LeftOutReason reason = LeftOutReason::kNoMap;
  // A left-out entry's path as the source holds it; for a map, its descriptor's file name, or
  // for kSameName the name two of its files would share.
  std::string name;
  // For a map: its key and the level name its descriptor gives (empty when it names none).
  MapKey key;
  std::string levelName;
  // For a name taken: the entry of that folder which holds it, its map's descriptor if it has
  // one there.
  std::string takenBy;
  // For another version: the folder that holds the player's version, its level name there (as
  // the catalogue reads it), and the index of the incoming version in InstallPlan::versions.
  MapSide takenIn = GameSide;
  std::string takenLevelName{};
  std::optional<std::size_t> version{};
};

// Why something was left out, in words for the confirmation: "lucky.lab is already in the game
// folder".
std::string LeftOutText(const LeftOut& leftOut);

struct PlannedMap {
  MapKey key;
  std::string levelName;   // as the catalogue will show it; empty when the descriptor names none
  std::string descriptor;  // the descriptor's file name as it will be on disk
  std::vector<std::string> files;  // every file name of the map, in the source's order
  std::uint64_t bytes = 0;
  // Another version taken while the player's is kept: the folder the install does not go into
  // may hold a map of its name, the player's parked there.
  bool besideParkedVersion = false;
};

// What the plan knows of one entry, so that the install can tell the same source from another.
// The entries of an archive inside the download follow that archive's own entry, their paths
// behind its path ("pack.zip/canyon.zip/canyon.rcm" for a file of "canyon.zip" in "pack.zip").
struct PlannedEntry {
  std::string path;
  EntryKind kind = EntryKind::kFile;
  std::uint64_t size = 0;
  std::string name;                // the file name it would be written as
  std::optional<std::size_t> map;  // the index of its map in `maps`, when it belongs to one
  EntryContent content = EntryContent::kPlain;  // what a file holds, where archives are told
  // For an entry of an archive inside the download: the index of that archive's own entry.
  std::optional<std::size_t> container;
  // The download's map set (see InstallPlan::mapSet): read, never written.
  bool mapSet = false;
  // The SHA-256 of a file of a map, taken as the plan read it.
  std::optional<Sha256Digest> sha256{};
  // The index of its map in InstallPlan::versions, when that map is another version of one the
  // player has.
  std::optional<std::size_t> version{};
};

// An incoming map whose name the player's own version of it holds, with other content.
struct OtherVersion {
  PlannedMap map;
  // Where the player's version is, and its files there, by name.
  MapSide side = GameSide;
  std::vector<std::string> playerFiles;
};

struct InstallPlan {
  std::string source;  // what the maps come from (the archive's path), for the confirmation
  InstallFolders folders;
  std::vector<PlannedMap> maps;
  std::vector<LeftOut> leftOut;
  std::uint64_t bytesToWrite = 0;
  std::vector<PlannedEntry> entries;  // every entry read, in the source's order
  // The map set an archive carries beside its maps: a NAME.vexset among its own entries, at its
  // top level, as an export of a set with its maps writes it. It is no map's file: it is read
  // here, never installed, and offered once the maps are in. Only a set that reads back sound
  // is offered; an archive that holds more than one offers none.
  std::optional<MapSet> mapSet;
  // Why the set the archive carries is not offered, for the player; empty where it carries
  // none or the set was read.
  std::string mapSetProblem;
  // The incoming maps that are other versions of the player's (left out as kOtherVersion): they
  // can come in once the player's versions are parked (TakeOtherVersions).
  std::vector<OtherVersion> versions;
};

// The plan with the other versions it offers among its maps, no longer left out: what to
// install once the player's versions are parked. `only`, where given, keeps to those versions.
void TakeOtherVersions(InstallPlan& plan, const std::vector<std::size_t>* only = nullptr);

enum class InstallErrorKind {
  kCannotRead,         // the archive, or a given file, cannot be read
  kUnknownFormat,      // not an archive of a format that can be read
  kEncrypted,          // protected by a password
  kDamaged,            // truncated or corrupt
  kTooManyEntries,     // more entries than InstallLimits::maxEntries
  kTooLarge,           // unpacks to more than InstallLimits::maxUnpackedBytes
  kBomb,               // unpacks to more than InstallLimits::maxRatio times its size
  kNoSpace,            // the maps would not fit in the target's free space
  kFolderUnavailable,  // the target, or the other folder, cannot be listed
  kChanged,            // the source is no longer what the plan read
  kCannotWrite,        // a file could not be written into the temporary folder
  kCannotPlace,        // a file could not be renamed into the target
  kCancelled,
};

struct InstallError {
  InstallErrorKind kind = InstallErrorKind::kCannotRead;
  std::string subject;  // the archive, file, entry or folder it concerns
  // The reader's own words, the system's for a write or rename it refused, or the figures.
  std::string detail;
  // For kCannotWrite and kCannotPlace: the folder written into.
  std::string folder;
  // Files this install had put in place and could not take back; empty when nothing stayed.
  std::vector<std::string> notTakenBack;
  // The temporary folder, when it could not be removed; empty otherwise.
  std::string leftoverFolder;
};

// The message for the user.
std::string DescribeInstallError(const InstallError& error);

// A value, or the error that stopped the work.
template <typename T>
class [[nodiscard]] InstallResult {
 public:
  InstallResult(T value) : value_(std::move(value)) {}
  InstallResult(InstallError error) : value_(std::move(error)) {}

  bool ok() const { return value_.index() == 0; }
  T& value() { return std::get<0>(value_); }
  const T& value() const { return std::get<0>(value_); }
  const InstallError& error() const { return std::get<1>(value_); }

 private:
  std::variant<T, InstallError> value_;
};

struct InstallReport {
  std::vector<MapKey> installed;  // in the plan's order
  // Planned maps whose name came into use in either folder after the plan; not installed.
  std::vector<LeftOut> leftOut;
  // The temporary folder, when it could not be removed; empty otherwise.
  std::string leftoverFolder;
};

// The steps of an install, in the order they run. The plan reads the source; the install reads
// it again and unpacks the maps into the temporary folder, then places them.
enum class InstallPhase { kReading, kUnpacking, kPlacing };

// Where the work stands. While reading: packed bytes read of the source's size (0 when
// unknown). While unpacking: bytes written of all to write. While placing: files put in place.
struct InstallProgress {
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
  std::size_t filesPlaced = 0;
  std::size_t filesTotal = 0;
  InstallPhase phase = InstallPhase::kReading;
};

// Called now and then; returning false cancels. A cancelled install leaves the folder as it was.
using InstallProgressFn = std::function<bool(const InstallProgress&)>;

// Reads the whole source and says what an install would put in and what it would leave out.
// Writes nothing. A map whose name is taken in one folder is told apart from the player's map
// there by content: sizes first, then SHA-256 (through `hashes`, where given) where the sizes
// agree; the incoming files are hashed as they are read.
InstallResult<InstallPlan> PlanInstall(platform::System& system, EntrySource& source,
                                       const InstallFolders& folders,
                                       const InstallProgressFn& progress = {},
                                       const InstallLimits& limits = {},
                                       HashCache* hashes = nullptr);

// Installs the plan's maps from the same source, read again. Maps whose name came into use
// since the plan are left out and reported.
InstallResult<InstallReport> InstallMaps(platform::System& system, EntrySource& source,
                                         const InstallPlan& plan,
                                         const InstallProgressFn& progress = {},
                                         const InstallLimits& limits = {});

// InstallMaps into the library's folders, as the program's own work there: the windows never
// take what it puts in for another program's doing.
InstallResult<InstallReport> InstallMaps(Library& library, EntrySource& source,
                                         const InstallPlan& plan,
                                         const InstallProgressFn& progress = {},
                                         const InstallLimits& limits = {});

// "12 maps, 36 files": what the plan would put in.
std::string TotalsText(const InstallPlan& plan);

// When installing the plan would take the game folder's list over the game's limit, the words
// that say by how much, counted as the main window counts its list: "The game folder will hold
// 104 maps, 4 over the game's limit of 100." Nothing when it stays within the limit or the
// plan installs into the backup folder.
std::optional<std::string> OverLimitText(Library& library, const InstallPlan& plan);

// Whether a file's name is an archive's (by its extension, in any case). Only a hint: what a
// file is, its content tells.
bool IsArchiveName(std::string_view path);

// The extensions (without the dot, in lower case) of the archives an install reads.
std::span<const std::string_view> ArchiveExtensions();

}  // namespace vexim
