// SPDX-License-Identifier: GPL-3.0-or-later
// Whose a journal is: two windows that share one state folder never finish, remove or replay
// each other's journals, nor remove each other's install folders; and a journal whose operation
// is done is never acted on again, even where it could not be removed.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/catalogue/refresh.h"
#include "core/install/loose_files.h"
#include "core/install/map_install.h"
#include "core/operations/journal.h"
#include "core/operations/library.h"
#include "core/operations/map_files.h"
#include "core/operations/recovery.h"
#include "fake_user_interface.h"
#include "forwarding_system.h"
#include "temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vexim::testing {
namespace {

using Files = std::map<std::string, std::string>;

// A system on which one kind of step, the n-th time it is taken, waits until the test lets it
// go: the window that uses it is caught in the middle of its work. It can also refuse to remove
// journals, as a system may refuse any removal.
class PausingSystem final : public ForwardingSystem {
 public:
  enum class Step { kNone, kRename, kCreate };

  PausingSystem(Step step, int at)
      : ForwardingSystem(platform::NativeSystem()), step_(step), at_(at) {}

  std::unique_ptr<platform::Directory> OpenDirectory(const std::string& path) override;

  // Called by the directories before each step.
  void Before(Step step) {
    std::unique_lock lock(mutex_);
    if (step != step_ || ++count_ != at_) {
      return;
    }
    paused_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void WaitUntilPaused() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return paused_; });
  }
  bool refuseJournalRemoval = false;

  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  Step step_;
  int at_;
  int count_ = 0;
  bool paused_ = false;
  bool released_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

class PausingDirectory final : public platform::Directory {
 public:
  PausingDirectory(PausingSystem& system, std::unique_ptr<platform::Directory> real)
      : system_(system), real_(std::move(real)) {}
  static platform::Directory& Real(platform::Directory& directory) {
    auto* pausing = dynamic_cast<PausingDirectory*>(&directory);
    return pausing != nullptr ? *pausing->real_ : directory;
  }

  void Rewind() override { real_->Rewind(); }
  bool Next(std::string& name) override { return real_->Next(name); }
  bool ListingFailed() const override { return real_->ListingFailed(); }
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& name) override {
    return real_->OpenFile(name);
  }
  bool Contains(const std::string& name) override { return real_->Contains(name); }
  std::optional<platform::FileStamp> Stamp(const std::string& name) override {
    return real_->Stamp(name);
  }
  bool MoveEntryTo(const std::string& name, platform::Directory& target) override {
    system_.Before(PausingSystem::Step::kRename);
    return real_->MoveEntryTo(name, Real(target));
  }
  bool DeleteEntry(const std::string& name) override {
    return !(system_.refuseJournalRemoval && name.ends_with(kJournalExtension)) &&
           real_->DeleteEntry(name);
  }
  std::unique_ptr<platform::OutputFile> CreateFile(const std::string& name) override {
    system_.Before(PausingSystem::Step::kCreate);
    return real_->CreateFile(name);
  }
  std::unique_ptr<platform::HeldFile> CreateHeldFile(const std::string& name) override {
    return real_->CreateHeldFile(name);
  }
  std::unique_ptr<platform::HeldFile> HoldFile(const std::string& name) override {
    return real_->HoldFile(name);
  }
  std::string LastError() const override { return real_->LastError(); }

 private:
  PausingSystem& system_;
  std::unique_ptr<platform::Directory> real_;
};

std::unique_ptr<platform::Directory> PausingSystem::OpenDirectory(const std::string& path) {
  auto real = real_.OpenDirectory(path);
  return real ? std::make_unique<PausingDirectory>(*this, std::move(real)) : nullptr;
}

// One window of the program: its library on a system of its own, over the test's folders.
struct Window {
  Window(platform::System& system, const TempTree& tree) : library(system, userInterface) {
    library.settings.gameDirectory = tree.Path("game");
    library.settings.backupDirectory = tree.Path("backup");
    library.settings.stockLevelsListed = false;
  }
  FakeUserInterface userInterface;
  Library library;
};

class JournalOwnerTest : public ::testing::Test {
 protected:
  JournalOwnerTest() : state(tree.Path("state")) {
    tree.MakeFolder("game");
    tree.MakeFolder("backup");
    tree.MakeFolder("downloads");
  }

  // The journals in the state folder.
  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    for (const auto& [name, text] : Snapshot(tree.Path("state/vexim"))) {
      if (name.ends_with(kJournalExtension)) {
        names.push_back(name);
      }
    }
    return names;
  }

  // Runs `work` in window A on a thread until it pauses, starts window B, which recovers, and
  // lets A go on. Gives what B told, with the journals and the game folder as B left them.
  struct WhileAWorks {
    std::string told;
    std::vector<std::string> journals;
    Files game;
    // The first install folder in the game folder, as B left it.
    Files staging;
  };
  WhileAWorks StartBWhileAWorks(PausingSystem& system, const std::function<void(Window&)>& work) {
    Window a(system, tree);
    EXPECT_EQ(RefreshCatalogue(a.library), RefreshResult::kDone);
    std::thread thread([&] { work(a); });
    system.WaitUntilPaused();
    const std::vector<std::string> before = Journals();
    const Files gameBefore = Snapshot(tree.Path("game"));
    WhileAWorks seen;
    {
      // Another working folder, the same account's state folder.
      Window b(platform::NativeSystem(), tree);
      b.library.settings.backupDirectory = tree.MakeFolder("elsewhere");
      RecoverInterruptedWork(b.library);
      seen.told = b.userInterface.recovery;
    }
    seen.journals = Journals();
    seen.game = Snapshot(tree.Path("game"));
    for (const auto& [name, bytes] : seen.game) {
      if (name.starts_with(kStagingPrefix) && seen.staging.empty()) {
        seen.staging = Snapshot(tree.Path("game/" + name.substr(0, name.size() - 1)));
      }
    }
    EXPECT_EQ(seen.journals, before) << "B took A's journal for one left behind";
    EXPECT_EQ(seen.game, gameBefore) << "B changed the game folder under A";
    system.Release();
    thread.join();
    EXPECT_EQ(a.userInterface.Errors(), std::vector<std::string>{});
    return seen;
  }

  TempTree tree;
  ScopedStateFolder state;
};

TEST_F(JournalOwnerTest, ASecondWindowLeavesAMoveUnderWayToTheWindowThatMakesIt) {
  for (const char* map : {"dust", "mesa", "fort"}) {
    tree.WriteAll("game", {{std::string(map) + ".rcm", Descriptor(map)},
                           {std::string(map) + ".lab", std::string(map) + " lab"}});
  }
  PausingSystem system(PausingSystem::Step::kRename, 3);
  const WhileAWorks seen = StartBWhileAWorks(system, [](Window& a) {
    a.userInterface.game.Select({0, 1, 2});
    MoveMaps(a.library, GameSide);
  });
  EXPECT_EQ(seen.told, "");
  EXPECT_EQ(seen.journals.size(), 1u);
  // A finished normally: every map is in the backup folder, and its journal is gone.
  EXPECT_EQ(Snapshot(tree.Path("game")), Files{});
  EXPECT_EQ(Snapshot(tree.Path("backup")).size(), 6u);
  EXPECT_EQ(Journals(), std::vector<std::string>{});
}

TEST_F(JournalOwnerTest, ASecondWindowLeavesAnInstallUnderWayAndItsFolderAlone) {
  std::vector<std::string> paths;
  for (const char* name : {"fox.rcm", "fox.lab", "golf.rcm", "golf.lab"}) {
    tree.Write(std::string("downloads/") + name, std::string(name) + " bytes");
    paths.push_back(tree.Path(std::string("downloads/") + name));
  }
  // Paused before its third file is made: the temporary folder holds two of its files.
  PausingSystem system(PausingSystem::Step::kCreate, 4);
  const WhileAWorks seen = StartBWhileAWorks(system, [&](Window& a) {
    LooseFileSource planned(a.library.system, paths);
    auto plan = PlanInstall(a.library.system, planned, InstallFoldersOf(a.library, GameSide));
    ASSERT_TRUE(plan.ok());
    LooseFileSource source(a.library.system, paths);
    const auto report = InstallMaps(a.library, source, plan.value());
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report.value().installed.size(), 2u);
  });
  EXPECT_EQ(seen.told, "");
  // Only the install's folder, which B left as it was: its marker and the two files written.
  ASSERT_EQ(seen.game.size(), 1u);
  EXPECT_TRUE(seen.game.begin()->first.starts_with(kStagingPrefix));
  EXPECT_EQ(
      seen.staging,
      (Files{{".vexim-install", ""}, {"fox.lab", "fox.lab bytes"}, {"fox.rcm", "fox.rcm bytes"}}));
  EXPECT_EQ(Snapshot(tree.Path("game")), (Files{{"fox.lab", "fox.lab bytes"},
                                                {"fox.rcm", "fox.rcm bytes"},
                                                {"golf.lab", "golf.lab bytes"},
                                                {"golf.rcm", "golf.rcm bytes"}}));
  EXPECT_EQ(Journals(), std::vector<std::string>{});
}

// A journal whose operation is done and which could not be removed: refused by the system, or
// written without a write bit by an umask that takes it away.
class FinishedJournalTest : public JournalOwnerTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(FinishedJournalTest, IsNeverActedOnAgain) {
  tree.WriteAll("game", {{"lucky.rcm", Descriptor("Lucky")}, {"lucky.lab", "lucky lab"}});
  const std::string kind = GetParam();
  {
    PausingSystem system(PausingSystem::Step::kNone, 0);
    system.refuseJournalRemoval = kind == "refused";
#ifndef _WIN32
    const mode_t umask = ::umask(kind == "umask" ? 0277 : 022);
#endif
    Window first(system, tree);
    ASSERT_EQ(RefreshCatalogue(first.library), RefreshResult::kDone);
    first.userInterface.game.Select({0});
    DeleteMaps(first.library);
#ifndef _WIN32
    ::umask(umask);
#endif
    EXPECT_EQ(Snapshot(tree.Path("game")), Files{});
    EXPECT_EQ(Journals().size(), kind == "refused" ? 1u : 0u);
  }
  // The player makes a new map of the same names.
  tree.WriteAll("game", {{"lucky.rcm", Descriptor("New Lucky")}, {"lucky.lab", "new lab"}});
  for (int start = 0; start < 2; ++start) {
    Window next(platform::NativeSystem(), tree);
    RecoverInterruptedWork(next.library);
    EXPECT_EQ(next.userInterface.recovery, "");
  }
  EXPECT_EQ(Snapshot(tree.Path("game")),
            (Files{{"lucky.lab", "new lab"}, {"lucky.rcm", Descriptor("New Lucky")}}));
  EXPECT_EQ(Journals(), std::vector<std::string>{});
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Cases, FinishedJournalTest, ::testing::Values("refused"));
#else
INSTANTIATE_TEST_SUITE_P(Cases, FinishedJournalTest, ::testing::Values("refused", "umask"));
#endif

}  // namespace
}  // namespace vexim::testing
