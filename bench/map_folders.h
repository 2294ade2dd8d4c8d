// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folders the benchmarks work on: a game folder of N maps and a backup folder of N/10,
// made once per size under one temporary root and removed with it when the program ends.
//
// Map k is three files: mapKKKKK.rcm (a descriptor naming the level "Level k"), mapKKKKK.lab
// and mapKKKKK.itm (64 bytes each). Game maps are numbered 0 to N-1, backup maps from N on,
// so that a move never meets a name that is already taken.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexim::bench {

inline constexpr const char* kMapExtensions[] = {".rcm", ".lab", ".itm"};

struct MapFolders {
  std::size_t maps = 0;  // in the game folder
  std::string game;
  std::string backup;

  // Game maps 0, 10, 20 ...: the ones the move and delete benchmarks select.
  std::vector<std::size_t> EveryTenthGameMap() const;
  // The file names of those maps, in the order they are made.
  std::vector<std::string> FilesOfEveryTenthGameMap() const;
};

// The base name of map k, in the case its files have on disk.
std::string MapBaseName(std::size_t k);
// The key the catalogue gives map k.
std::string MapKeyOf(std::size_t k);
// Map k's number from its key, or -1 for a key that is not one of ours (a stock level).
long MapNumberOfKey(const std::string& key);

// The folders for N maps, made on first use.
const MapFolders& FoldersFor(std::size_t maps);

// Deletes and writes again the maps the move and delete benchmarks select, so that every
// delete that is timed meets files written moments before. A file the system has written back
// frees blocks when it is deleted, and on a file system mounted with "discard" that waits for
// the disk, for seconds per thousand files: whether it had happened yet would decide the figure.
bool RenewEveryTenthGameMap(const MapFolders& folders);

// Writes map k's three files into `folder` (they must not exist). False on any failure.
bool WriteMap(const std::string& folder, std::size_t k);

// The folders of a switch to a map set among `maps` maps: the game folder holds maps 0 to 99,
// which the set does not name; the backup folder holds the set's maps, 100 to 199, and maps 200
// to maps-1 besides. The maps of the switch are about 1 MB each (a .lab of 1,000,000 bytes and
// an .itm of 48,576, bytes of their own); the others are small, as WriteMap makes them.
struct SetFolders {
  std::string game;
  std::string backup;
  // The 200 maps' files, by the folder they start in.
  std::vector<std::string> gameFiles;
  std::vector<std::string> backupFiles;
};
inline constexpr std::size_t kSwitchedMaps = 100;
const SetFolders& SetFoldersFor(std::size_t maps);
// Writes a map of the switch, k, into `folder`. False on any failure.
bool WriteLargeMap(const std::string& folder, std::size_t k);
// The bytes of a large map's .lab and .itm.
std::string LargeMapBytes(std::size_t k, std::size_t size);

// The folders of the search for duplicates: a game folder of `maps` maps and a backup folder of
// maps/10, numbered as FoldersFor numbers them, with files of sizes a player's maps have. Each
// map is a descriptor of a few hundred bytes, a .lab of 8 KiB to 64 KiB (one in 37 larger, up to
// 4 MiB) and an .itm of 1 KiB to 16 KiB, all of bytes of its own. A few hundred of them are
// duplicates or versions of others (see DuplicateFoldersFor); the rest differ from every other.
// About 2.6 GB at 50,000 maps, made once per run, or kept for the next where VEXIM_BENCH_CACHE
// names a folder.
struct DuplicateFolders {
  std::size_t maps = 0;
  std::string game;
  std::string backup;
  std::uint64_t bytes = 0;  // of every file in both folders
  // How many groups the search is to find of each kind.
  std::size_t duplicateGroups = 0;
  std::size_t versionGroups = 0;
};
const DuplicateFolders& DuplicateFoldersFor(std::size_t maps);

// A folder of our own under the temporary root, empty, made on first use; for the window
// benchmark's working directory.
const std::string& ScratchFolder();

// The state folder the benchmarks give the program (XDG_STATE_HOME), under the temporary root,
// empty, made on first use: the journals of the moves, deletes and installs they time go there,
// never into the user's own.
const std::string& StateFolder();

// A data folder (XDG_DATA_HOME) under the temporary root, new and empty at each call: the
// library of notes a window opens there is the benchmark's, never the user's, and knows only
// the maps that benchmark shows it.
std::string NewDataFolder();

// Removes everything the benchmarks made. Called at exit; safe to call twice.
void RemoveBenchmarkFolders();

// Waits, for up to ten seconds, until neither folder's entries changed in the last moments, as
// the system marks them: a player's folders are listed a while after they last changed, and only
// lists read then are told current later (and their entries kept by the scan). False where a
// folder cannot be opened or does not settle.
bool WaitForSettledFolders(const std::string& game, const std::string& backup);

}  // namespace vexim::bench
