// The walks over the frames' profile controls: each profile's records as the keyboard holds
// them, the profile the frame shows, its notice, and the backup its control saves.
#pragma once

#include <map>
#include <optional>

#include "sim_support/profile_records.h"
#include "support/fake_backup_dialogs.h"
#include "ui/controls/styled_button.h"
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {

// Each profile's records of the kinds a profile holds (key, analog, LED effect), by profile and
// command.
using EveryProfile = std::map<uint8_t, std::map<uint8_t, std::map<uint8_t, Bytes>>>;

class ProfileWalk : public WindowWalk {
 protected:
  static constexpr uint8_t kMarkedKey = 3;

  void SetUp() override {
    services.frames.saveDialog = save;
    services.frames.openDialog = open;
    WindowWalk::SetUp();
  }

  // Each profile's key 3 carries a Fn-layer value of its own (`base` + the profile), so that a
  // backup shows which profile it was made from.
  void markEveryProfile(uint8_t base) { ASSERT_TRUE(testing::markEveryProfile(keyboard(), kMarkedKey, base)); }

  EveryProfile everyProfile() const {
    EveryProfile out;
    for (uint8_t p = 0; p < kSimProfiles; ++p) {
      for (uint8_t cmd : {kProfileKeyCmd, kProfileAnalogCmd, kProfileLedEffectCmd}) {
        out[p][cmd] = profileRecordsOf(keyboard(), p, cmd);
      }
    }
    return out;
  }

  // The profile the keyboard is on, as its system record names it (-1: no record).
  int64_t keyboardProfile() const {
    const auto system = SimLibrary::get().record(keyboard(), kProfileSystemCmd, 0);
    return system && system->size() > 5 ? (system->at(5) & 0x0F) : -1;
  }

  // The profile the frame shows as the active one (0-based), none while it shows none.
  static std::optional<int64_t> shownProfile(const Frame& frame) {
    if (frame.tkl) {
      auto* field = frame.tkl->profileDropdown()->field();
      if (!field || !field->current()) return std::nullopt;
      return *field->current();
    }
    std::optional<int64_t> shown;
    const auto buttons = frame.sixty->profileButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i] && buttons[i]->active()) shown = static_cast<int64_t>(i);
    }
    return shown;
  }

  static ui::ConfirmPrompt* shownNotice(QWidget* window) {
    for (auto* e : ui::OverlayHost::of(window)->entries()) {
      auto* p = qobject_cast<ui::ConfirmPrompt*>(e);
      if (p && p->objectName() == QLatin1String("notice") && p->isVisible()) return p;
    }
    return nullptr;
  }

  // Asks the frame for profile `index` (0-based) through its profile control: the 60% frame's
  // button (its arrow, which also asks for its backup menu, when `menu`), the TKL drop-down's
  // entry.
  void askForProfile(const Frame& frame, int64_t index, bool menu = false) {
    if (frame.sixty) {
      auto* button = frame.sixty->profileButtons().at(static_cast<size_t>(index));
      pointer.click(button, QPointF(menu ? button->width() - 8 : 40, 20));
      return;
    }
    pickTklProfile(frame, index);
  }

  // The backup of `profile`, the one the frame shows, saved to `path` through its control (the
  // 60% frame's menu on the active button), offered under that profile's name: the key records
  // it holds.
  std::map<uint8_t, Bytes> savedBackup(const Frame& frame, int64_t profile, const QString& path) {
    save->answer = path.toStdString();
    save->suggested.clear();
    if (frame.sixty) {
      askForProfile(frame, profile, true);
      ui::controls::TransparentMenu* menu = nullptr;
      EXPECT_TRUE(runUntil([&] {
        return (menu = openMenu(frame.overlayWindow())) != nullptr && menu->unrolled() >= 1.0;
      })) << "the active profile's backup menu opens";
      if (menu == nullptr) return {};
      pointer.click(menu, menu->itemRect(0).center());  // "Save"
    } else {
      pointer.click(frame.tkl->profileDropdown()->saveButton());
    }
    QFile file(path);
    EXPECT_TRUE(runUntil([&] { return file.size() > 65; }, std::chrono::seconds(20))) << "the backup is saved";
    EXPECT_EQ(save->suggested, "Profile " + std::to_string(profile + 1) + ".bak");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const auto backup = model::VeyraBak::fromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(backup.has_value());
    std::map<uint8_t, Bytes> keys;
    if (!backup) return keys;
    for (const auto& s : backup->segments) {
      if (s.command() == kProfileKeyCmd) keys[s.index()] = s.data();
    }
    return keys;
  }

  std::shared_ptr<FakeSaveDialog> save = std::make_shared<FakeSaveDialog>();
  std::shared_ptr<FakeOpenDialog> open = std::make_shared<FakeOpenDialog>();
};

}  // namespace quillon::testing
