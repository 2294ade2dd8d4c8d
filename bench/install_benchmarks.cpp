// SPDX-License-Identifier: GPL-3.0-or-later
// Installing maps from a downloaded archive: one zip of the fixture's maps, planned and installed
// into an empty game folder, beside its floor, bsdtar unpacking the same zip into an empty folder.
// The zip is made once per run, with libarchive's writer.

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "bench_support.h"
#include "core/install/map_install.h"
#include "core/platform/platform.h"

// Times two ways of filling an empty folder from the same zip: the program's own install and a
// bsdtar child process. The zip is built in memory, saved to the scratch folder and kept with its
// target folders for later calls with the same map count. Each iteration fills its folder on the
// clock, then EmptyAgain checks and clears it with the timer paused. The next iteration relies on
// that empty folder, so a failed check ends the benchmark.
extern char** environ;

namespace vexim::bench {

namespace {

struct ArchiveFixture {
  std::size_t maps = 0;
  std::string zip;
  std::string game;    // where the install puts the maps
  std::string backup;  // empty throughout
  std::string floor;   // where bsdtar unpacks them
};

// libarchive calls this with each block of output, and the pointer is the string given to
// archive_write_open. Returning the full length tells it that the whole block was taken.
la_ssize_t Append(struct archive*, void* bytes, const void* buffer, size_t length) {
  static_cast<std::string*>(bytes)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// Map k's files as the map folders hold them (see WriteMap), deflated into one zip.
std::string MakeZip(std::size_t maps) {
  struct archive* archive = archive_write_new();
  std::string bytes;
  // The order matters: the option is addressed to the zip format, so the format is set first, and
  // both precede opening. The first failure stops the chain.
  if (archive_write_set_format_zip(archive) != ARCHIVE_OK ||
      archive_write_set_options(archive, "zip:compression=deflate") != ARCHIVE_OK ||
      archive_write_open(archive, &bytes, nullptr, Append, nullptr) != ARCHIVE_OK) {
    archive_write_free(archive);
    throw std::runtime_error("cannot start the zip");
  }
  const std::string filler(64, 'x');
  bool written = true;
  for (std::size_t k = 0; k < maps && written; ++k) {
    for (const char* extension : kMapExtensions) {
      // The descriptor of map 7 becomes "[level]\r\nNAME: Level 7\r\n", 24 bytes; files with
      // another extension hold 64 bytes of filler.
      const std::string data = std::string(extension) == ".rcm"
                                   ? "[level]\r\nNAME: Level " + std::to_string(k) + "\r\n"
                                   : filler;
      struct archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, (MapBaseName(k) + extension).c_str());
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
      // Once a write has failed, the remaining files of this map are skipped by the short circuit,
      // yet each entry is still freed below. A count short of the declared size is a failure too.
      written = written && archive_write_header(archive, entry) == ARCHIVE_OK &&
                archive_write_data(archive, data.data(), data.size()) ==
                    static_cast<la_ssize_t>(data.size());
      archive_entry_free(entry);
    }
  }
  // Closing writes the zip's directory through Append, so the bytes are complete only afterwards.
  // The call stands before "&& written" so that it runs even after a failed write.
  written = archive_write_close(archive) == ARCHIVE_OK && written;
  archive_write_free(archive);
  if (!written) {
    throw std::runtime_error("cannot write the zip");
  }
  return bytes;
}

std::string MakeFolder(const std::string& path) {
  // An existing folder counts as a failure, and parents are not created, so the home folder has to
  // be made before those inside it.
  if (::mkdir(path.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot make " + path);
  }
  return path;
}

const ArchiveFixture& FixtureFor(std::size_t maps) {
  // Adding to a std::map does not move its other elements, so references handed out earlier stay
  // valid. A fixture enters the map only when complete; one that throws on the way is not kept.
  static std::map<std::size_t, ArchiveFixture> fixtures;
  if (auto found = fixtures.find(maps); found != fixtures.end()) {
    return found->second;
  }
  ArchiveFixture fixture;
  fixture.maps = maps;
  const std::string home = MakeFolder(ScratchFolder() + "/archive-" + std::to_string(maps));
  fixture.zip = home + "/maps.zip";
  const std::string bytes = MakeZip(maps);
  FILE* out = std::fopen(fixture.zip.c_str(), "wb");
  const bool saved =
      out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // The file is closed even after a short write, and the result of closing counts, because
  // buffered bytes may fail to reach the disk only then.
  if (out == nullptr || std::fclose(out) != 0 || !saved) {
    throw std::runtime_error("cannot save " + fixture.zip);
  }
  fixture.game = MakeFolder(home + "/game");
  fixture.backup = MakeFolder(home + "/backup");
  fixture.floor = MakeFolder(home + "/floor");
  return fixtures.emplace(maps, std::move(fixture)).first->second;
}

const ArchiveFixture* FixtureOrSkip(benchmark::State& state) {
  try {
    return &FixtureFor(static_cast<std::size_t>(state.range(0)));
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

// Empties a folder that an iteration filled, and tells whether it held every file of the maps.
bool EmptyAgain(const std::string& folder, std::size_t maps) {
  std::size_t files = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // The type is asked before the removal, while the file is still there. Anything that is not a
    // regular file adds nothing to the count.
    files += entry.is_regular_file() ? 1 : 0;
    std::filesystem::remove(entry.path(), error);
  }
  return !error && files == maps * std::size(kMapExtensions);
}

}  // namespace

void ArchiveMaps(benchmark::internal::Benchmark* benchmark) {
  // The argument reaches FixtureFor through state.range(0) as the number of maps.
  benchmark->Arg(1000)->Unit(benchmark::kMillisecond);
  benchmark->ComputeStatistics("min", [](const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
  });
}

void BM_InstallArchive(benchmark::State& state) {
  const ArchiveFixture* fixture = FixtureOrSkip(state);
  if (fixture == nullptr) {
    return;
  }
  platform::System& system = platform::NativeSystem();
  const InstallFolders folders{fixture->game, fixture->backup, GameSide};
  for (auto _ : state) {
    // Opening and planning are repeated in each iteration, so their cost is part of the figure
    // along with the install itself.
    auto source = OpenArchive(system, fixture->zip);
    auto plan = PlanInstall(system, *source, folders);
    if (!plan.ok() || plan.value().maps.size() != fixture->maps) {
      // The temporary string from DescribeInstallError lives until the end of this statement,
      // which keeps its c_str() valid during the call.
      state.SkipWithError(plan.ok() ? "the plan missed maps"
                                    : DescribeInstallError(plan.error()).c_str());
      return;
    }
    auto report = InstallMaps(system, *source, plan.value());

    state.PauseTiming();
    // EmptyAgain comes last: the folder is read only if the report already names the right number
    // of maps, and the files on disk must then agree with it.
    if (!report.ok() || report.value().installed.size() != fixture->maps ||
        !EmptyAgain(fixture->game, fixture->maps)) {
      state.SkipWithError("the install did not put every map in place");
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(fixture->maps));
}

void BM_RawUnpack(benchmark::State& state) {
  const ArchiveFixture* fixture = FixtureOrSkip(state);
  if (fixture == nullptr) {
    return;
  }
  std::string program = "bsdtar";
  std::string extract = "-xf";
  std::string zip = fixture->zip;
  std::string into = "-C";
  std::string folder = fixture->floor;
  // posix_spawnp wants pointers to mutable characters, hence the named strings instead of
  // literals. They are declared outside the loop and outlive every child started from this array.
  char* argv[] = {program.data(), extract.data(), zip.data(), into.data(), folder.data(), nullptr};
  for (auto _ : state) {
    pid_t child = 0;
    int status = 0;
    if (::posix_spawnp(&child, "bsdtar", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("bsdtar cannot be started (libarchive-tools)");
      return;
    }
    // The wait is inside the timed part, so the figure covers the child from start to exit. The
    // exit status has meaning only after a normal exit, which is why WIFEXITED is tested first.
    const bool unpacked =
        ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;

    state.PauseTiming();
    if (!unpacked || !EmptyAgain(fixture->floor, fixture->maps)) {
      state.SkipWithError("bsdtar did not unpack every file");
      return;
    }
    state.ResumeTiming();
  }
  // Items are maps, not files: three iterations over 1,000 maps count as 3,000.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(fixture->maps));
}

}  // namespace vexim::bench
