#include "faulty_system.h"

namespace vexim::testing {

namespace {

class FaultyDirectory final : public platform::Directory {
 public:
  FaultyDirectory(FaultySystem& system, std::unique_ptr<platform::Directory> real)
      : system_(system), real_(std::move(real)) {}

  platform::Directory& real() { return *real_; }

  void Rewind() override { real_->Rewind(); }
  bool Next(std::string& name) override {
    return system_.Allow(Operation::DirectoryRead) && real_->Next(name);
  }
  std::unique_ptr<platform::InputFile> OpenFile(const std::string& name) override {
    return system_.Allow(Operation::FileOpen) ? real_->OpenFile(name) : nullptr;
  }
  bool Contains(const std::string& name) override { return real_->Contains(name); }
  bool MoveEntryTo(const std::string& name, platform::Directory& target) override {
    auto* other = dynamic_cast<FaultyDirectory*>(&target);
    return system_.Allow(Operation::Rename) &&
           real_->MoveEntryTo(name, other != nullptr ? other->real() : target);
  }
  bool DeleteEntry(const std::string& name) override {
    return system_.Allow(Operation::Delete) && real_->DeleteEntry(name);
  }

 private:
  FaultySystem& system_;
  std::unique_ptr<platform::Directory> real_;
};

}  // namespace

bool FaultySystem::Allow(Operation kind) {
  if (kind != kind_ || failAt_ == 0) {
    return true;
  }
  return ++count_ != failAt_;
}

std::unique_ptr<platform::Directory> FaultySystem::OpenDirectory(const std::string& path) {
  if (!Allow(Operation::FileOpen)) {
    return nullptr;
  }
  auto real = real_.OpenDirectory(path);
  if (!real) {
    return nullptr;
  }
  return std::make_unique<FaultyDirectory>(*this, std::move(real));
}

std::unique_ptr<platform::InputFile> FaultySystem::OpenFile(const std::string& path) {
  return Allow(Operation::FileOpen) ? real_.OpenFile(path) : nullptr;
}

}  // namespace vexim::testing
