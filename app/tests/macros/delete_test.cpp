// Deleting a macro on both simulated keyboards (four profiles each): the macro's keys go from
// every profile before its name does, the delete ends on the profile it started on, and one
// that cannot finish (a key write or a profile switch refused, a replug) keeps the macro named,
// so that no key of any profile is left on a free slot. Checked on every profile's key records,
// the name the keyboard holds and the order of the requests it was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/app_context.h"
#include "device/device.h"
#include "logic/macros/macro_page.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing::macro_delete {
namespace {

using namespace std::chrono_literals;
using namespace macros;
using model::command::kKeyInfo;
using model::command::kSaveAll;
using model::command::kScriptName;
using model::command::kSystemInfo;

constexpr uint8_t kProfiles = 4;
constexpr uint8_t kSlot = 1;
constexpr uint8_t kMacroMode = 64 + kSlot;
constexpr size_t kNameRoom = 64;
// The profile the user is on when the delete starts (shown as Profile 2).
constexpr uint8_t kUserProfile = 1;

uint8_t selectionOf(const Bytes& system) { return system.size() > 5 ? system[5] & 0x0F : 0xFF; }

// The profile the keyboard is on.
uint8_t activeProfile(size_t kb) { return selectionOf(SimLibrary::get().record(kb, kSystemInfo, 0).value_or(Bytes{})); }

bool putActiveProfile(size_t kb, uint8_t profile) {
  auto system = SimLibrary::get().record(kb, kSystemInfo, 0);
  if (!system || system->size() <= 5) return false;
  (*system)[5] = static_cast<uint8_t>(((*system)[5] & 0xF0) | profile);
  return SimLibrary::get().putRecord(kb, kSystemInfo, 0, *system);
}

// Whether key `key` of `profile` plays the macro on any layer.
bool onMacro(size_t kb, uint8_t profile, uint8_t key) {
  const Bytes r = SimLibrary::get().profileRecord(kb, profile, kKeyInfo, key).value_or(Bytes{});
  for (size_t at = 16; at < r.size(); at += 8) {
    if (r[at] == kMacroMode) return true;
  }
  return false;
}

// The keys of every profile that play the macro, as (profile, key).
std::vector<std::pair<int, int>> keysOnMacro(size_t kb) {
  std::vector<std::pair<int, int>> out;
  for (uint8_t p = 0; p < kProfiles; ++p) {
    for (int key = 0; key < 128; ++key) {
      if (onMacro(kb, p, static_cast<uint8_t>(key))) out.emplace_back(p, key);
    }
  }
  return out;
}

// The name the keyboard holds for the macro's slot, as a page that opens now reads it.
std::string storedName(size_t kb) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  auto ready = m->getReady({model::VeyraDeviceApis::scriptNames});
  if (!awaitValue(ready)) return "(unread)";
  for (const auto& part : m->scriptNames.entries()) {
    if (part && part->index == kSlot) return part->name();
  }
  return "(none)";
}

// The profiles that the system record writes since request `from` switched to, in order.
std::vector<int> switchesSince(size_t kb, size_t from) {
  std::vector<int> out;
  for (const auto& r : SimLibrary::get().requests(kb, from)) {
    if (r.cmd == kSystemInfo && !r.payload.empty()) out.push_back(selectionOf(r.payload));
  }
  return out;
}

class MacroDelete : public ::testing::TestWithParam<size_t> {
 protected:
  size_t kb() const { return GetParam(); }

  void SetUp() override {
    auto& sim = SimLibrary::get();
    system_ = sim.record(kb(), kSystemInfo, 0).value_or(Bytes{});
    for (uint8_t p = 0; p < kProfiles; ++p) {
      for (uint8_t key = 0; key < 128; ++key) {
        if (auto r = sim.profileRecord(kb(), p, kKeyInfo, key)) keys_.push_back({p, key, *r});
      }
    }
    ASSERT_FALSE(keys_.empty());
    // The macro "Boss" in slot 1: on key 12 of Profile 1, on keys 12 and 20 (Fn layer) of
    // Profile 3; the user is on Profile 2, where no key plays it.
    ASSERT_TRUE(sim.putTextRecord(kb(), kScriptName, kSlot, "Boss", kNameRoom));
    bind(0, 12, 0);
    bind(2, 12, 0);
    bind(2, 20, 1);
    ASSERT_TRUE(putActiveProfile(kb(), kUserProfile));
    model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb())));
    page = MacroPageLogic::create(model, kb() == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty(),
                                  [this](const std::string& l) { lines.push_back(l); });
    page->setContext(&context);
    context.activeProfile.set(kUserProfile);
    holds = context.profileHolds.listen([this](const std::optional<int64_t>& n) {
      if (n.value_or(0) > 0) ++held;
    });
    awaitValue(page->load());
    ASSERT_TRUE(page->loaded() && page->failure().empty()) << page->failure();
    ASSERT_EQ(page->macros().size(), 2u);
    page->select(page->macros()[1]);
    ASSERT_EQ(page->selected()->index, kSlot);
  }

  void TearDown() override {
    auto& sim = SimLibrary::get();
    sim.clearFaults(kb());
    if (!system_.empty()) sim.putRecord(kb(), kSystemInfo, 0, system_);
    for (const auto& k : keys_) sim.putProfileRecord(kb(), k.profile, kKeyInfo, k.key, k.bytes);
    for (uint8_t slot = 1; slot < 6; ++slot) sim.putTextRecord(kb(), kScriptName, slot, "", kNameRoom);
  }

  void bind(uint8_t profile, uint8_t key, size_t layer) {
    auto& sim = SimLibrary::get();
    Bytes r = sim.profileRecord(kb(), profile, kKeyInfo, key).value_or(Bytes{});
    ASSERT_GT(r.size(), 16 + layer * 8 + 4);
    r[16 + layer * 8] = kMacroMode;
    r[16 + layer * 8 + 4] = 1;
    ASSERT_TRUE(sim.putProfileRecord(kb(), profile, kKeyInfo, key, r));
  }

  MacroRef boss() const {
    for (const auto& m : page->macros()) {
      if (m->index == kSlot) return m;
    }
    return nullptr;
  }

  // After a delete that did not finish: the macro is listed, selected and named, its slot
  // is the macro's on the keyboard and on the page (the next add takes another), the page's
  // failure begins with `failure`, and the keyboard and the pages are on profile `endsOn` (the
  // user's, unless the keyboard did not go back) with nothing held.
  void expectKept(const std::string& failure, uint8_t endsOn = kUserProfile) {
    ASSERT_NE(boss(), nullptr) << "the macro stays listed";
    EXPECT_EQ(page->selected(), boss());
    EXPECT_EQ(boss()->name, "Boss");
    EXPECT_EQ(storedName(kb()), "Boss") << "the keyboard keeps the name";
    EXPECT_FALSE(page->slots().freeSlots().count(kSlot));
    EXPECT_EQ(page->failure().rfind(failure, 0), 0u) << page->failure();
    EXPECT_EQ(activeProfile(kb()), endsOn);
    EXPECT_EQ(context.activeProfile.value(), endsOn);
    EXPECT_FALSE(context.profileHeld());
    EXPECT_GT(held, 0) << "the profile was held while the delete ran";
    ASSERT_TRUE(awaitValue(page->add()));
    EXPECT_NE(page->selected()->index, kSlot) << "the next add does not take the macro's slot";
  }

  std::shared_ptr<model::VeyraDevice> model;
  std::shared_ptr<MacroPageLogic> page;
  model::AppContext context;
  std::optional<model::Subscription<int64_t>> holds;
  int held = 0;
  std::vector<std::string> lines;

 private:
  struct Key {
    uint8_t profile;
    uint8_t key;
    Bytes bytes;
  };
  Bytes system_;
  std::vector<Key> keys_;
};

// The macro goes from the keys of Profiles 1 and 3 while the user is on Profile 2: every
// profile visited once, each one's keys saved there, back on Profile 2 and only then the empty
// name. The model's key parts are Profile 2's again afterwards.
TEST_P(MacroDelete, AMacroBoundInOtherProfilesGoesFromEveryProfile) {
  auto& sim = SimLibrary::get();
  // The model holds Profile 2's keys and follows the profile, as the TKL frame's does.
  ASSERT_TRUE(awaitValue(model->getReady({model::VeyraDeviceApis::systemInfo, model::VeyraDeviceApis::keyInfos})));
  Bytes own = *sim.profileRecord(kb(), kUserProfile, kKeyInfo, 5);
  own[16 + 4] = 0x1D;  // Z on key 5 of Profile 2 alone
  ASSERT_TRUE(sim.putProfileRecord(kb(), kUserProfile, kKeyInfo, 5, own));
  const size_t from = sim.requestCount(kb());
  const size_t saves = sim.saves(kb());

  ASSERT_TRUE(awaitValue(page->remove(boss()), 20s)) << page->failure();
  EXPECT_TRUE(page->failure().empty()) << page->failure();
  EXPECT_TRUE(keysOnMacro(kb()).empty()) << "a key of a profile still plays the macro";
  EXPECT_EQ(storedName(kb()), "");
  EXPECT_EQ(boss(), nullptr);
  EXPECT_TRUE(page->slots().freeSlots().count(kSlot));
  // Keys first, each profile's saved while the keyboard is on it; the name last.
  EXPECT_EQ(writesSince(kb(), from), (WriteList{{kSystemInfo, 0},
                                                {kKeyInfo, 12},
                                                {kSaveAll, 0},
                                                {kSystemInfo, 0},
                                                {kKeyInfo, 12},
                                                {kKeyInfo, 20},
                                                {kSaveAll, 0},
                                                {kSystemInfo, 0},
                                                {kSystemInfo, 0},
                                                {kScriptName, kSlot},
                                                {kSaveAll, 0}}));
  EXPECT_EQ(switchesSince(kb(), from), (std::vector<int>{0, 2, 3, kUserProfile}));
  EXPECT_EQ(sim.saves(kb()), saves + 3);
  EXPECT_EQ(activeProfile(kb()), kUserProfile);
  EXPECT_EQ(context.activeProfile.value(), kUserProfile);
  EXPECT_GT(held, 0);
  EXPECT_FALSE(context.profileHeld());
  // The model's key parts are the user's profile's.
  const auto records = awaitValue(model->profileRecords(model::Freshness::asLoaded));
  ASSERT_GT(records.keyInfos.size(), 5u);
  ASSERT_TRUE(records.keyInfos[5]);
  const auto layers = records.keyInfos[5]->keyFn().value_or(std::vector<std::shared_ptr<client::KeyData>>{});
  ASSERT_FALSE(layers.empty());
  EXPECT_EQ(layers[0]->keyVal().value_or(std::vector<uint8_t>{}).at(0), 0x1D);
}

// A step of the delete that fails: the keys cleared so far stay cleared, the macro keeps its
// name and its slot (no key is left on a free slot), the page names the profile whose keys are
// left, and the keyboard is back on the user's profile (when it does not go back, the page says
// so and the pages follow it where it stays). Once nothing fails, the same delete goes through.
TEST_P(MacroDelete, ADeleteThatCannotFinishKeepsTheMacroAndNamesTheProfile) {
  auto& sim = SimLibrary::get();
  struct Case {
    const char* what;
    int cmd;
    int index;
    size_t pass;  // matching writes taken before the refused one
    std::string failure;
    std::vector<std::pair<int, int>> left;  // keys that still play the macro
    uint8_t endsOn = kUserProfile;
  };
  const std::vector<Case> cases = {
      {"a key write refused in Profile 3", kKeyInfo, 20, 0,
       "Profile 3: This macro's keys could not be cleared here. The macro stays. (The keyboard did not take key "
       "record 20)",
       {{2, 20}}},
      {"the switch to Profile 3 refused", kSystemInfo, -1, 1,
       "Profile 3: This macro's keys could not be cleared here. The macro stays.", {{2, 12}, {2, 20}}},
      {"a key write refused in the user's profile", kKeyInfo, 9, 0,
       "Profile 2: This macro's keys could not be cleared here. The macro stays.", {{kUserProfile, 9}}},
      {"the name write refused", kScriptName, kSlot, 0, "The keyboard did not take script name 1", {}},
      // The frame and the pages follow the keyboard where it stays.
      {"the switch back refused", kSystemInfo, -1, 3,
       "Profile 4: The keyboard did not switch back to your profile and stays on this one.", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.index == 9) bind(kUserProfile, 9, 0);
    ASSERT_TRUE(sim.setWriteFaults(kb(), c.cmd, c.index, c.pass, 1, 5));
    const size_t from = sim.requestCount(kb());
    held = 0;
    EXPECT_FALSE(awaitValue(page->remove(boss()), 20s));
    EXPECT_EQ(keysOnMacro(kb()), c.left);
    if (c.cmd != kScriptName) {
      const auto writes = writesSince(kb(), from);
      EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{kScriptName, kSlot}), 0)
          << "no name is written before every key was cleared";
    }
    expectKept(c.failure, c.endsOn);
    ASSERT_TRUE(sim.clearFaults(kb()));
    ASSERT_TRUE(putActiveProfile(kb(), kUserProfile));
    context.activeProfile.set(kUserProfile);
    // The macro added meanwhile goes again; the failed delete's keys are put back.
    ASSERT_TRUE(awaitValue(page->remove(page->selected()), 20s));
    page->select(boss());
    bind(0, 12, 0);
    bind(2, 12, 0);
    bind(2, 20, 1);
  }
  ASSERT_TRUE(awaitValue(page->remove(boss()), 20s)) << page->failure();
  EXPECT_TRUE(keysOnMacro(kb()).empty());
  EXPECT_EQ(storedName(kb()), "");
  EXPECT_EQ(activeProfile(kb()), kUserProfile);
}

// The answer to the switch back to the user's profile is lost, but the keyboard did switch: the
// delete reads where the keyboard is, finds it back on the user's profile and finishes there.
TEST_P(MacroDelete, ASwitchBackWhoseAnswerIsLostFollowsTheProfileTheKeyboardIsOn) {
  auto& sim = SimLibrary::get();
  ASSERT_TRUE(sim.setWriteFaults(kb(), kSystemInfo, -1, 3, 1, -1));
  const size_t from = sim.requestCount(kb());
  EXPECT_TRUE(awaitValue(page->remove(boss()), 20s)) << page->failure();
  EXPECT_TRUE(page->failure().empty()) << page->failure();
  EXPECT_EQ(switchesSince(kb(), from), (std::vector<int>{0, 2, 3, kUserProfile}));
  EXPECT_TRUE(keysOnMacro(kb()).empty()) << "a key of a profile still plays the macro";
  EXPECT_EQ(storedName(kb()), "");
  EXPECT_EQ(boss(), nullptr);
  EXPECT_EQ(activeProfile(kb()), kUserProfile);
  EXPECT_EQ(context.activeProfile.value(), kUserProfile);
  EXPECT_FALSE(context.profileHeld());
}

// The keyboard is unplugged while the delete waits for the answer to its first key write, or
// to its name write: the delete ends unanswered, the page keeps the macro, and the keyboard
// that comes back has no key on a free slot: its slot is still named, or no key plays it.
TEST_P(MacroDelete, AReplugMidDeleteLeavesNoKeyOnAFreeSlot) {
  auto& sim = SimLibrary::get();
  const uint16_t pid = kb() == kTklKeyboard ? kTklPid : kSixtyPid;
  bind(kUserProfile, 12, 0);
  struct Case {
    const char* what;
    uint8_t cmd;
    uint8_t index;
    bool keysLeft;
  };
  for (const Case& c : {Case{"at the first key write", kKeyInfo, 12, true},
                        Case{"at the name write", kScriptName, kSlot, false}}) {
    SCOPED_TRACE(c.what);
    const client::DeviceId before = idOf(kb());
    ASSERT_TRUE(sim.setWriteFaults(kb(), c.cmd, c.index, 0, 1, -1));
    const size_t from = sim.requestCount(kb());
    auto removing = page->remove(boss());
    ASSERT_TRUE(runUntil([&] {
      for (const auto& r : sim.requests(kb(), from)) {
        if (r.cmd == c.cmd && r.index == c.index && !r.payload.empty()) return true;
      }
      return false;
    }, 10s));
    ASSERT_TRUE(sim.replug(kb()));
    EXPECT_FALSE(awaitValue(removing, 20s));
    ASSERT_TRUE(sim.waitForConnections(
        [&](const auto&) { return sim.connected(pid).value_or(before) != before; }, 20s))
        << "the keyboard comes back";
    ASSERT_NE(boss(), nullptr) << "the page keeps the macro";
    EXPECT_FALSE(page->slots().freeSlots().count(kSlot));
    EXPECT_FALSE(context.profileHeld());
    if (c.keysLeft) {
      EXPECT_EQ(storedName(kb()), "Boss");
      EXPECT_FALSE(keysOnMacro(kb()).empty());
    } else {
      EXPECT_TRUE(keysOnMacro(kb()).empty()) << "every key was cleared before the name";
    }
    const auto writes = writesSince(kb(), from);
    const auto name = std::find(writes.begin(), writes.end(), std::pair<int, int>{kScriptName, kSlot});
    EXPECT_EQ(std::find(name, writes.end(), std::pair<int, int>{kKeyInfo, 12}), writes.end())
        << "no key write follows the name";
    // A page of the keyboard as it came back.
    sim.clearFaults(kb());
    ASSERT_TRUE(putActiveProfile(kb(), kUserProfile));
    sim.putTextRecord(kb(), kScriptName, kSlot, "Boss", kNameRoom);
    bind(0, 12, 0);
    bind(kUserProfile, 12, 0);
    model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb())));
    page = MacroPageLogic::create(model, kb() == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty(),
                                  [](const std::string&) {});
    page->setContext(&context);
    awaitValue(page->load());
    ASSERT_NE(boss(), nullptr);
  }
}

// Every profile's key records as they should be after the macro's keys of `cleared` went: the
// records before, with each entry on the macro given key mode 0 and value 0.
std::map<uint8_t, std::map<uint8_t, Bytes>> withMacroCleared(std::map<uint8_t, std::map<uint8_t, Bytes>> keys,
                                                             const std::set<uint8_t>& cleared) {
  for (auto& [profile, records] : keys) {
    if (!cleared.count(profile)) continue;
    for (auto& [key, r] : records) {
      for (size_t at = 16; at + 8 <= r.size(); at += 8) {
        if (r[at] != kMacroMode) continue;
        r[at] = 0;
        std::fill(r.begin() + static_cast<std::ptrdiff_t>(at + 4), r.begin() + static_cast<std::ptrdiff_t>(at + 8), 0);
      }
    }
  }
  return keys;
}

std::map<uint8_t, std::map<uint8_t, Bytes>> keysOfEveryProfile(size_t kb) {
  std::map<uint8_t, std::map<uint8_t, Bytes>> out;
  for (uint8_t p = 0; p < kProfiles; ++p) {
    for (uint8_t key = 0; key < 128; ++key) {
      if (auto r = SimLibrary::get().profileRecord(kb, p, kKeyInfo, key)) out[p][key] = *r;
    }
  }
  return out;
}

// The keyboard's own profile key while the delete walks over the profiles: the walk's switch
// is answered late and the user presses the key meanwhile (the keyboard reports it before the
// answer comes). The walk finds the keyboard elsewhere and visits that profile again; when the
// keyboard leaves it on the second visit too, the macro is kept and the profile named. Moved
// right after the walk's switch back, the keyboard is followed where it went, and the pages
// with it.
TEST_P(MacroDelete, TheKeyboardsOwnProfileKeyDuringTheWalkLeavesNoProfileUncleared) {
  auto& sim = SimLibrary::get();
  struct Case {
    const char* what;
    size_t pass;                  // switches answered at once before the late ones
    std::vector<uint8_t> presses;  // the profile key, once during each late answer
    std::vector<int> switches;
    std::set<uint8_t> cleared;    // the profiles whose keys go
    std::string failure;          // empty: the delete goes through
    uint8_t endsOn = kUserProfile;
  };
  const std::vector<Case> cases = {
      {"once, during the visit of Profile 3", 1, {3}, {0, 2, 2, 3, kUserProfile}, {0, 1, 2, 3}, ""},
      {"on both visits of Profile 3", 1, {3, 0}, {0, 2, 2, kUserProfile}, {0}, "Profile 3: This macro's keys could not be cleared here. The macro stays. (the keyboard went to another profile)"},
      {"right after the switch back", 3, {2}, {0, 2, 3, kUserProfile}, {0, 2, 3},
       "Profile 3: The keyboard did not switch back to your profile and stays on this one.", 2},
  };
  const auto bound = keysOfEveryProfile(kb());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    held = 0;
    ASSERT_TRUE(sim.delayWriteReplies(kb(), kSystemInfo, 0, c.pass, c.presses.size(), 500ms));
    const size_t from = sim.requestCount(kb());
    auto removing = page->remove(boss());
    for (size_t i = 0; i < c.presses.size(); ++i) {
      ASSERT_TRUE(runUntil([&] { return switchesSince(kb(), from).size() == c.pass + 1 + i; }, 20s))
          << "the walk's switch " << c.pass + 1 + i;
      ASSERT_TRUE(sim.switchProfileOnKeyboard(kb(), c.presses[i]));
    }
    const bool removed = awaitValue(removing, 30s);
    sim.clearFaults(kb());
    EXPECT_EQ(switchesSince(kb(), from), c.switches);
    EXPECT_EQ(keysOfEveryProfile(kb()), withMacroCleared(bound, c.cleared)) << "every profile's keys";
    if (c.failure.empty()) {
      EXPECT_TRUE(removed) << page->failure();
      EXPECT_TRUE(page->failure().empty()) << page->failure();
      EXPECT_EQ(boss(), nullptr);
      EXPECT_EQ(storedName(kb()), "");
      EXPECT_TRUE(page->slots().freeSlots().count(kSlot));
      EXPECT_EQ(activeProfile(kb()), c.endsOn);
      EXPECT_EQ(context.activeProfile.value(), c.endsOn);
      EXPECT_EQ(model->keyboardProfile(), c.endsOn);
      EXPECT_FALSE(context.profileHeld());
    } else {
      EXPECT_FALSE(removed);
      expectKept(c.failure, c.endsOn);
      EXPECT_EQ(model->keyboardProfile(), c.endsOn) << "the model follows the keyboard";
      ASSERT_TRUE(awaitValue(page->remove(page->selected()), 20s));  // the macro added by expectKept
      page->select(boss());
    }
    // The next case starts as the first did.
    for (const auto& [profile, records] : bound) {
      for (const auto& [key, r] : records) sim.putProfileRecord(kb(), profile, kKeyInfo, key, r);
    }
    // Put back by the profile key: every case's presses name profiles the keyboard did not
    // broadcast last (a report naming the last one tells nothing).
    ASSERT_TRUE(pressProfileKey(kb(), kUserProfile));
    ASSERT_TRUE(sim.putTextRecord(kb(), kScriptName, kSlot, "Boss", kNameRoom));
    context.activeProfile.set(kUserProfile);
    model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb())));
    page = MacroPageLogic::create(model, kb() == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty(),
                                  [this](const std::string& l) { lines.push_back(l); });
    page->setContext(&context);
    awaitValue(page->load());
    ASSERT_NE(boss(), nullptr);
    page->select(boss());
  }
}

// A system record whose count of profiles leaves out the profile the keyboard is on (or is 0)
// tells nothing of the profiles the macro's keys may be on: the delete writes nothing, keeps
// the macro and its slot, and says so.
TEST_P(MacroDelete, ACountOfProfilesWithoutTheKeyboardsProfileIsNoCount) {
  auto& sim = SimLibrary::get();
  const auto bound = keysOfEveryProfile(kb());
  const Bytes system = *sim.record(kb(), kSystemInfo, 0);
  for (const uint8_t count : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE("a count of " + std::to_string(count));
    Bytes lying = system;
    lying.at(5) = static_cast<uint8_t>(count << 4 | kUserProfile);
    ASSERT_TRUE(sim.putRecord(kb(), kSystemInfo, 0, lying));
    held = 0;
    const auto knew = model->keyboardProfile();
    const size_t from = sim.requestCount(kb());
    EXPECT_FALSE(awaitValue(page->remove(boss()), 20s));
    EXPECT_EQ(writesSince(kb(), from), WriteList{}) << "nothing is written";
    EXPECT_EQ(keysOfEveryProfile(kb()), bound);
    expectKept("The keyboard did not tell how many profiles it has, so this macro's keys could not all be cleared. "
               "The macro stays. (Profile 2, " + std::to_string(count) + ")");
    // The record read names a profile past its own count: the model takes no profile from it.
    EXPECT_EQ(model->keyboardProfile(), knew);
    EXPECT_FALSE(model->profileInDoubt());
    EXPECT_EQ(context.activeProfile.value(), kUserProfile);
    ASSERT_TRUE(sim.putRecord(kb(), kSystemInfo, 0, system));
    ASSERT_TRUE(awaitValue(page->remove(page->selected()), 20s));  // the macro added by expectKept
    page->select(boss());
  }
}

INSTANTIATE_TEST_SUITE_P(BothModels, MacroDelete, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return p.param == kTklKeyboard ? "tkl" : "sixty";
                         });

}  // namespace
}  // namespace quillon::testing::macro_delete
