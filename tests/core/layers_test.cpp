// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of the sources: the core's folders include only their own folder, the shared basics
// at its root and the folders below them; no unit needs one that needs it back; and a system is
// asked for only in a platform folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSources = VEXIM_SOURCE_DIR;

// What each folder of the core may include besides itself, lowest first. The root holds the
// basics that everything shares and includes nothing of the folders.
const std::map<std::string, std::set<std::string>> kBelow = {
    {"", {}},
    {"platform", {""}},
    {"catalogue", {"", "platform"}},
    {"notes", {"", "platform", "catalogue"}},
    {"game", {"", "platform", "catalogue"}},
    {"operations", {"", "platform", "catalogue"}},
    {"duplicates", {"", "platform", "catalogue", "operations"}},
    {"sets", {"", "platform", "catalogue", "notes", "operations"}},
    {"install", {"", "platform", "catalogue", "notes", "operations", "sets"}},
};

struct Include {
  std::string target;  // as written, rooted at src/
  int line = 0;
};

bool IsSource(const fs::path& path) {
  return path.extension() == ".h" || path.extension() == ".cpp";
}

std::vector<fs::path> SourcesUnder(const fs::path& folder) {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && IsSource(entry.path())) {
      sources.push_back(entry.path());
    }
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

std::vector<std::string> LinesOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<Include> ProjectIncludes(const fs::path& path) {
  std::vector<Include> includes;
  int number = 0;
  for (const std::string& line : LinesOf(path)) {
    ++number;
    constexpr std::string_view kInclude = "#include \"";
    if (line.starts_with(kInclude)) {
      const std::size_t end = line.find('"', kInclude.size());
      includes.push_back({line.substr(kInclude.size(), end - kInclude.size()), number});
    }
  }
  return includes;
}

// "operations/map_files" for src/core/operations/map_files.cpp and .h: a header and its source
// are one unit.
std::string UnitOf(const std::string& pathUnderCore) {
  return fs::path(pathUnderCore).replace_extension().generic_string();
}

std::string FolderOf(const std::string& unit) {
  const std::size_t slash = unit.find('/');
  return slash == std::string::npos ? std::string() : unit.substr(0, slash);
}

TEST(LayersTest, CoreFoldersIncludeOnlyThemselvesTheRootAndBelow) {
  const fs::path core = kSources / "core";
  ASSERT_TRUE(fs::is_directory(core)) << core;
  for (const fs::path& source : SourcesUnder(core)) {
    const std::string unit = UnitOf(fs::relative(source, core).generic_string());
    const std::string folder = FolderOf(unit);
    const auto allowed = kBelow.find(folder);
    ASSERT_NE(allowed, kBelow.end()) << "a folder with no place among the core's: " << folder;
    for (const Include& include : ProjectIncludes(source)) {
      ASSERT_TRUE(include.target.starts_with("core/"))
          << source << ":" << include.line << " reaches out of the core: " << include.target;
      const std::string target = FolderOf(UnitOf(include.target.substr(5)));
      EXPECT_TRUE(target == folder || allowed->second.contains(target))
          << source << ":" << include.line << " includes " << include.target
          << ", which lies above it";
    }
  }
}

TEST(LayersTest, NoUnitOfTheCoreNeedsOneThatNeedsItBack) {
  const fs::path core = kSources / "core";
  std::map<std::string, std::set<std::string>> needs;
  for (const fs::path& source : SourcesUnder(core)) {
    const std::string unit = UnitOf(fs::relative(source, core).generic_string());
    needs[unit];
    for (const Include& include : ProjectIncludes(source)) {
      if (include.target.starts_with("core/")) {
        const std::string target = UnitOf(include.target.substr(5));
        if (target != unit) {
          needs[unit].insert(target);
        }
      }
    }
  }
  // A depth-first walk: a unit met again while it is still on the path closes a cycle.
  enum class Mark { kNone, kOnPath, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  auto visit = [&](auto& self, const std::string& unit) -> void {
    marks[unit] = Mark::kOnPath;
    path.push_back(unit);
    for (const std::string& next : needs[unit]) {
      if (!cycle.empty()) {
        return;
      }
      if (marks[next] == Mark::kOnPath) {
        cycle.assign(std::find(path.begin(), path.end(), next), path.end());
        cycle.push_back(next);
        return;
      }
      if (marks[next] == Mark::kNone) {
        self(self, next);
      }
    }
    path.pop_back();
    marks[unit] = Mark::kDone;
  };
  for (const auto& [unit, _] : needs) {
    if (cycle.empty() && marks[unit] == Mark::kNone) {
      visit(visit, unit);
    }
  }
  std::string shown;
  for (const std::string& unit : cycle) {
    shown += (shown.empty() ? "" : " -> ") + unit;
  }
  EXPECT_TRUE(cycle.empty()) << "units that need each other: " << shown;
}

// A system is told apart in a platform folder, chosen by the build, and nowhere else.
TEST(LayersTest, OnlyThePlatformFoldersAskWhichSystemThisIs) {
  for (const fs::path& source : SourcesUnder(kSources)) {
    const std::string relative = fs::relative(source, kSources).generic_string();
    if (relative.starts_with("core/platform/") || relative.starts_with("ui/platform/")) {
      continue;
    }
    int number = 0;
    for (const std::string& line : LinesOf(source)) {
      ++number;
      if (line.starts_with("#if")) {
        EXPECT_EQ(line.find("_WIN32"), std::string::npos)
            << relative << ":" << number << " asks which system this is: " << line;
      }
    }
  }
}

// A window holds its own widgets, and reaches another window's only through the wiring that
// connects them; none looks one up by name while the program runs.
TEST(LayersTest, NoWindowLooksAWidgetUpByName) {
  for (const fs::path& source : SourcesUnder(kSources / "ui")) {
    int number = 0;
    for (const std::string& line : LinesOf(source)) {
      ++number;
      EXPECT_EQ(line.find("findChild"), std::string::npos)
          << fs::relative(source, kSources).generic_string() << ":" << number;
    }
  }
}

}  // namespace
