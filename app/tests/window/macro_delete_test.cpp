// Deleting a macro through both frames' windows with real pointer input: the macro dragged onto
// a key of Profile 1 on the key-map page, the frame switched to Profile 2, the macro deleted on
// the macro page (with unsaved steps: confirmed). No key of any profile plays it afterwards, its
// keys went before its name, and the keyboard and the frame are on Profile 2 again.
#include "ui/controls/styled_button.h"
#include "ui/overlay/confirm_prompt.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

constexpr uint8_t kNames = 0x19;
constexpr uint8_t kSlot = 1;
constexpr uint8_t kMacroMode = 64 + kSlot;
constexpr uint8_t kProfiles = 4;

// Every profile's key records and the macro's name, put back when the walk ends.
class ProfilesOfTheMacro {
 public:
  explicit ProfilesOfTheMacro(size_t keyboard) : keyboard_(keyboard) {
    auto& sim = SimLibrary::get();
    for (uint8_t p = 0; p < kProfiles; ++p) {
      for (uint8_t key = 0; key < 128; ++key) {
        if (auto r = sim.profileRecord(keyboard, p, kKeyInfo, key)) kept_.push_back({p, key, *r});
      }
    }
  }
  ~ProfilesOfTheMacro() {
    auto& sim = SimLibrary::get();
    for (const auto& k : kept_) sim.putProfileRecord(keyboard_, k.profile, kKeyInfo, k.key, k.bytes);
    sim.putTextRecord(keyboard_, kNames, kSlot, "", 64);
  }
  ProfilesOfTheMacro(const ProfilesOfTheMacro&) = delete;
  ProfilesOfTheMacro& operator=(const ProfilesOfTheMacro&) = delete;

  // The keys of every profile that play the macro, as (profile, key).
  std::vector<std::pair<int, int>> onMacro() const {
    std::vector<std::pair<int, int>> out;
    for (uint8_t p = 0; p < kProfiles; ++p) {
      for (int key = 0; key < 128; ++key) {
        const Bytes r =
            SimLibrary::get().profileRecord(keyboard_, p, kKeyInfo, static_cast<uint8_t>(key)).value_or(Bytes{});
        for (size_t at = 16; at < r.size(); at += 8) {
          if (r[at] == kMacroMode) {
            out.emplace_back(p, key);
            break;
          }
        }
      }
    }
    return out;
  }

 private:
  struct Key {
    uint8_t profile;
    uint8_t key;
    Bytes bytes;
  };
  size_t keyboard_;
  std::vector<Key> kept_;
};

class MacroDeleteWalk : public WindowWalk {
 protected:
  // Switches the frame to profile `index` as a user does: the TKL's drop-down, the 60%'s
  // button; waits until the keyboard and the frame show it.
  void switchTo(const Frame& frame, int64_t index) {
    if (frame.tkl) {
      pickTklProfile(frame, index);
    } else {
      const auto buttons = frame.sixty->profileButtons();
      ASSERT_GT(buttons.size(), static_cast<size_t>(index));
      pointer.click(buttons[static_cast<size_t>(index)], QPointF(40, 20));
    }
    ASSERT_TRUE(runUntil([&] { return storedSelection(keyboard()) == index && shows(frame, index); }))
        << "the keyboard and the frame are on profile " << index + 1;
  }

  static bool shows(const Frame& frame, int64_t index) {
    if (frame.tkl) {
      auto* field = frame.tkl->profileDropdown()->field();
      return field && field->current() == index && !field->isOpen();
    }
    const auto buttons = frame.sixty->profileButtons();
    return buttons.size() > static_cast<size_t>(index) && buttons[static_cast<size_t>(index)]->active();
  }
};

INSTANTIATE_TEST_SUITE_P(Frames, MacroDeleteWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

TEST_P(MacroDeleteWalk, AMacroDeletedOnAnotherProfileLeavesNoKeyOfAnyProfileOnIt) {
  auto& sim = SimLibrary::get();
  ProfilesOfTheMacro profiles(keyboard());
  ASSERT_TRUE(sim.putTextRecord(keyboard(), kNames, kSlot, "Boss", 64));
  // A window tall enough to show the palette's last section, the macros, whole.
  root->resize(1400, 1030);
  ASSERT_TRUE(runUntil([&] { return root->height() == 1030; }, 5s)) << "the X server resizes the window";
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  if (storedSelection(keyboard()) != 0) switchTo(frame, 0);

  // Profile 1: the palette's Boss dragged onto a key. The palette lists the macros of the
  // application's context, and the walk's frames have a context of their own: the application's
  // is given the keyboard's names, as the key-map page reads them in the application.
  model::AppContext::instance().availableMacros = {{0, "Macro 1"}, {kSlot, "Boss"}};
  clickTab(frame, PageKind::keymap);
  screens::KeymapPage* keymap = nullptr;
  ASSERT_TRUE(runUntil([&] {
    keymap = qobject_cast<screens::KeymapPage*>(frame.pages()->page());
    return keymap && keymap->isVisible() && keymap->logic().handler() && !keymap->logic().passes()->running() &&
           keymap->keyboard() != nullptr && keymap->keyboard()->isVisible() &&
           keymap->palette()->findKey("Boss") != nullptr;
  }, 20s)) << "the key-map page loads and offers the macro";
  int64_t index = -1;
  for (const auto& entry : keymap->logic().keys()) {
    const auto& k = *entry->value();
    if (k->valid && k->code > 2) {
      index = k->code;
      break;
    }
  }
  ASSERT_GE(index, 0);
  const auto boss = keymap->palette()->findKey("Boss");
  const QRect source = keymap->palette()->keyRect(boss.get());
  ASSERT_FALSE(source.isEmpty());
  // Well inside the area: the lower edge of the palette area lies under the page's panels.
  keymap->paletteArea()->ensureVisible(source.center().x(), source.center().y(), 10, 150);
  processFor(50ms);
  const QPoint from = screenPoint(keymap->palette(), QRectF(keymap->palette()->keyRect(boss.get())).center());
  const QPoint to = screenPoint(keymap->keyboard(), keymap->keyboard()->keyRect(index).center());
  const QRect window(root->mapToGlobal(QPoint(0, 0)), root->size());
  ASSERT_TRUE(window.contains(from) && window.contains(to))
      << "both ends are in the window: " << from.x() << "," << from.y() << " " << to.x() << "," << to.y();
  const size_t saves = sim.saves(keyboard());
  pointer.drag(from, to);
  ASSERT_TRUE(runUntil([&] { return sim.saves(keyboard()) > saves; }, 10s)) << "the drop is saved";
  ASSERT_EQ(profiles.onMacro(), (std::vector<std::pair<int, int>>{{0, static_cast<int>(index)}}));

  // Profile 2, the macro page: Boss, a delay step not saved, Delete, confirmed.
  switchTo(frame, 1);
  clickTab(frame, PageKind::macro);
  screens::macro::MacroPage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::macro::MacroPage*>(frame.pages()->page());
    return page && page->isVisible() && page->logic()->loaded() && page->logic()->macros().size() == 2;
  }, 20s)) << "the macro page shows both macros";
  auto& logic = *page->logic();
  pointer.click(page->listPanel(), QRectF(page->macroRowRect(1)).center());
  ASSERT_TRUE(runUntil([&] { return logic.selected() && logic.selected()->index == kSlot; }));
  pointer.click(page->button("addDelay"));
  ASSERT_TRUE(runUntil([&] { return logic.unsavedSteps(logic.selected()); }));
  const size_t before = sim.requestCount(keyboard());
  pointer.click(page->button("delete"));
  ui::ConfirmPrompt* prompt = nullptr;
  ASSERT_TRUE(runUntil([&] {
    for (auto* e : ui::OverlayHost::of(page)->entries()) {
      if ((prompt = qobject_cast<ui::ConfirmPrompt*>(e)) != nullptr && prompt->isVisible()) return true;
    }
    return false;
  })) << "the delete asks first";
  pointer.click(prompt->okButton());
  ASSERT_TRUE(runUntil([&] {
    return logic.macros().size() == 1 && logic.busy() == 0 &&
           model::VeyraDevice::wrapperCache().at(id())->pendingWrites() == 0;
  }, 20s)) << "the delete ends";

  EXPECT_TRUE(profiles.onMacro().empty()) << "a key of a profile still plays the macro";
  EXPECT_TRUE(logic.failure().empty()) << logic.failure();
  EXPECT_EQ(storedSelection(keyboard()), 1) << "the keyboard is on Profile 2 again";
  EXPECT_TRUE(shows(frame, 1)) << "the frame shows Profile 2";
  EXPECT_FALSE(context.profileHeld());
  // Keys first (the one of Profile 1, visited), the name last.
  const auto requests = sim.requests(keyboard(), before);
  std::vector<int> visits;
  std::optional<size_t> lastKey;
  std::optional<size_t> name;
  for (size_t i = 0; i < requests.size(); ++i) {
    const auto& r = requests[i];
    if (r.payload.empty()) continue;
    if (r.cmd == kSystem) visits.push_back(r.payload.size() > 5 ? r.payload[5] & 0x0F : -1);
    if (r.cmd == kKeyInfo) lastKey = i;
    if (r.cmd == kNames && r.index == kSlot) name = i;
  }
  EXPECT_EQ(visits, (std::vector<int>{0, 2, 3, 1}));
  ASSERT_TRUE(lastKey.has_value());
  ASSERT_TRUE(name.has_value()) << "the empty name was written";
  EXPECT_LT(*lastKey, *name);
  EXPECT_EQ(requests[*name].payload.size() >= 2 ? requests[*name].payload[0] | requests[*name].payload[1] : -1, 0)
      << "the name written is empty";
}

}  // namespace
}  // namespace quillon::testing
