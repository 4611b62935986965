// Both frames' profile controls while a long action holds the open keyboard's profile (any
// model::ProfileHold: a calibration, a macro delete): no switch reaches the keyboard, no backup
// is saved or restored, and each works again once the last hold is given back.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/app_context.h"
#include "device/model_fixture.h"
#include "logic/shell/sixty_frame.h"
#include "logic/shell/tkl_frame.h"
#include "support/fake_backup_dialogs.h"

namespace quillon::testing::profile_hold {
namespace {

constexpr uint8_t kSystem = 0x02;

// Reads through a device object of its own, so the answer doesn't lean on what the frame believes.
// No system info gives -1 and info without a selection gives 255, so neither can pass for the 0 or
// 2 the test expects.
int64_t storedSelection(size_t keyboard) {
  auto info = awaitValue(client::VeyraDevice(keyboardId(keyboard)).getSystemInfo());
  return info ? info->cfgSelection().value_or(255) : -1;
}

// One frame's logic, driven the same way for both models.
class FrameUnderTest {
 public:
  // Exactly one of tkl_ and sixty_ gets built, and the other methods pick their branch by whether
  // tkl_ is set. Both branches wait for their frame to load before the test uses it.
  FrameUnderTest(size_t keyboard, model::AppContext& context) {
    model_ = freshModel(keyboard);
    if (keyboard == kTklKeyboard) {
      tkl_ = std::make_unique<shell::TklFrame>(model_, shell::TklLook::tkl, nullptr, context);
      EXPECT_TRUE(ready(model_, {model::VeyraDeviceApis::systemInfo}));
    } else {
      shell::SixtyFrameHooks hooks;
      hooks.screensRect = [] { return std::vector<int32_t>{0, 1920, 0, 1080}; };
      hooks.applyKeyLayout = [](int64_t) {};
      sixty_ = std::make_unique<shell::SixtyFrame>(model_, hooks, context);
      awaitValue(sixty_->open());
    }
  }
  bool held() const { return tkl_ ? tkl_->profilesHeld() : sixty_->profilesHeld(); }
  void switchTo(int64_t index) {
    if (tkl_) {
      awaitValue(tkl_->setCurrentProfile(index));
    } else {
      awaitValue(sixty_->switchProfile(index));
    }
  }
  // -1 stands for a sixty frame that has no profile value yet.
  int64_t shown() const { return tkl_ ? tkl_->currentProfile() : sixty_->profile().value().value_or(-1); }
  shell::BackupSave save(FakeSaveDialog& dialog) {
    return tkl_ ? awaitValue(tkl_->saveBackup(dialog, "Profile"))
                : awaitValue(sixty_->saveBackup(dialog, "Profile"));
  }
  shell::BackupRestore restore(FakeOpenDialog& dialog) {
    return tkl_ ? awaitValue(tkl_->restoreBackup(dialog)) : awaitValue(sixty_->restoreBackup(dialog));
  }

 private:
  // Declared first so that this reference is dropped last, after both frames are destroyed.
  std::shared_ptr<model::VeyraDevice> model_;
  std::unique_ptr<shell::TklFrame> tkl_;
  std::unique_ptr<shell::SixtyFrame> sixty_;
};

class ProfileHoldTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    putExtraRecords(kb());
    ASSERT_TRUE(SimLibrary::get().switchProfileOnKeyboard(kb(), 0));
  }
  // The test ends on profile 2, so the keyboard is put back on 0. This runs before the guard
  // member is destroyed.
  void TearDown() override { SimLibrary::get().switchProfileOnKeyboard(kb(), 0); }
  size_t kb() const { return GetParam(); }

  // Built before SetUp runs, so it is in place before the extra records are written.
  StoreGuard guard{GetParam(), {{kSystem, 0}, {0x10, 0}, {0x26, 0}}};
  model::AppContext context;
};

TEST_P(ProfileHoldTest, WhileHeldTheProfileControlsTakeNoPressAndWorkAgainAfter) {
  auto& sim = SimLibrary::get();
  FrameUnderTest frame(kb(), context);
  ASSERT_EQ(frame.shown(), 0);
  QTemporaryDir dir;
  FakeSaveDialog save;
  // A real backup is made before any hold, so the later restore has a valid file to open and can't
  // be cancelled for want of one.
  save.answer = QDir(dir.path()).filePath("held.bak").toStdString();
  ASSERT_EQ(frame.save(save), shell::BackupSave::saved);
  FakeOpenDialog open;
  open.path = *save.answer;

  // On the heap so that it can be given back halfway through the loop while the second stays.
  auto first = std::make_unique<model::ProfileHold>(context);
  model::ProfileHold second(context);  // two long actions at once
  EXPECT_TRUE(frame.held());
  // Both baselines are taken after the first backup, so its traffic isn't counted.
  const size_t from = sim.requestCount(kb());
  const size_t saves = sim.saves(kb());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "two holds" : "one hold left");
    frame.switchTo(2);
    EXPECT_EQ(storedSelection(kb()), 0) << "the keyboard stays on its profile";
    EXPECT_EQ(frame.shown(), 0);
    // Cleared so that a name left by the earlier save can't be mistaken for a new dialog. The
    // cancelled result alone would look the same as a dialog the user dismissed.
    save.suggested.clear();
    EXPECT_EQ(frame.save(save), shell::BackupSave::cancelled);
    EXPECT_TRUE(save.suggested.empty()) << "no save dialog";
    open.extension.clear();
    EXPECT_EQ(frame.restore(open).kind, shell::BackupRestore::Kind::cancelled);
    EXPECT_TRUE(open.extension.empty()) << "no open dialog";
    // Round 0 runs with two holds and round 1 with one; the second reset does nothing.
    first.reset();
  }
  EXPECT_TRUE(writesSince(kb(), from).empty()) << "nothing was written while held";
  EXPECT_EQ(sim.saves(kb()), saves);

  second.release();
  EXPECT_FALSE(frame.held());
  EXPECT_EQ(context.profileHolds.value(), 0);
  // The same dialog and file that were refused above now go through.
  EXPECT_EQ(frame.restore(open).kind, shell::BackupRestore::Kind::restored);
  frame.switchTo(2);
  EXPECT_EQ(storedSelection(kb()), 2);
  // Polled because the frame's own index may follow the keyboard's a little later.
  EXPECT_TRUE(runUntil([&] { return frame.shown() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(BothFrames, ProfileHoldTest, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return param.param == kTklKeyboard ? "Tkl" : "Sixty";
                         });

}  // namespace
}  // namespace quillon::testing::profile_hold
