// What the user has under way on the macro page outside the page (MacroWork): a load keeps the
// macros already listed with their steps and the selection on its slot; a page made later with
// the same work (as a frame gives it after a language change or a page change) shows the
// unsaved steps again, counts them as unsaved, and saves them; a deleted macro leaves nothing
// behind for the next macro of its slot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "logic/macros/macro_page.h"
#include "logic/macros/macro_work.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace macros;
using script::MacroKeyState;

[[maybe_unused]] const bool kWorkSlotsSet = (setenv("QUILLON_SIM_SCRIPT_SLOTS", "6", 0), true);

MacroRef workMacro(int64_t slot, std::string name, std::vector<script::MacroInstr> steps = {}, int loop = 1) {
  return std::make_shared<script::Macro>(slot, std::move(name), std::move(steps), loop);
}

script::MacroInstr workKey(uint8_t code) { return script::MacroKeyboardInstr{code, MacroKeyState::pressedAndReleased, 10}; }

std::vector<int64_t> slotsOf(const MacroWork& work) {
  std::vector<int64_t> out;
  for (const auto& m : work.macros) out.push_back(m->index);
  return out;
}

// --- The work alone

struct ReloadCase {
  const char* what;
  std::vector<int64_t> listed;        // the slots listed before (each with a step of its own)
  std::optional<int64_t> selected;    // the slot selected before
  std::vector<int64_t> loaded;        // the named slots the load read
  std::optional<int64_t> selectedAfter;
};

class MacroWorkReload : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(MacroWorkReload, KeepsTheListedMacrosAndTheSelectedSlot) {
  const ReloadCase& c = GetParam();
  MacroWork work;
  for (int64_t slot : c.listed) {
    work.macros.push_back(workMacro(slot, "old " + std::to_string(slot), {workKey(static_cast<uint8_t>(4 + slot))}, 3));
  }
  if (c.selected) work.selected = work.listed(*c.selected);
  const std::vector<MacroRef> before = work.macros;
  std::vector<MacroRef> loaded;
  for (int64_t slot : c.loaded) loaded.push_back(workMacro(slot, "read " + std::to_string(slot)));

  const std::vector<int64_t> kept = work.reload(loaded);
  std::vector<int64_t> both;
  for (int64_t slot : c.loaded) {
    if (std::find(c.listed.begin(), c.listed.end(), slot) != c.listed.end()) both.push_back(slot);
  }
  EXPECT_EQ(kept, both) << "the slots that kept their macro";

  EXPECT_EQ(slotsOf(work), c.loaded) << "the list is the slots read, in their order";
  for (const auto& m : work.macros) {
    EXPECT_EQ(m->name, "read " + std::to_string(m->index)) << "the name is the keyboard's";
    const auto same = std::find_if(before.begin(), before.end(), [&](const MacroRef& b) { return b->index == m->index; });
    if (same != before.end()) {
      EXPECT_EQ(m, *same) << "slot " << m->index << " keeps its macro";
      EXPECT_EQ(m->instrs, std::vector<script::MacroInstr>{workKey(static_cast<uint8_t>(4 + m->index))});
      EXPECT_EQ(m->loop, 3);
    } else {
      EXPECT_TRUE(m->instrs.empty()) << "slot " << m->index << " gets another macro's steps";
    }
  }
  ASSERT_EQ(work.selected != nullptr, c.selectedAfter.has_value());
  if (c.selectedAfter) EXPECT_EQ(work.selected->index, *c.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroWorkReload,
    ::testing::Values(ReloadCase{"the first load", {}, std::nullopt, {0, 2, 3}, 0},
                      ReloadCase{"the same slots again", {0, 2, 3}, 2, {0, 2, 3}, 2},
                      ReloadCase{"a slot freed meanwhile", {0, 2, 3}, 3, {0, 2}, 0},
                      ReloadCase{"a slot named meanwhile", {0, 3}, 3, {0, 1, 3}, 3},
                      ReloadCase{"nothing named", {0, 1}, 1, {}, std::nullopt}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// --- Pages over a simulated keyboard, one after the other with the same work

class MacroWorkOnKeyboard : public ::testing::TestWithParam<size_t> {
 protected:
  size_t kb() const { return GetParam(); }

  // A page of the keyboard's frame over `work`, loaded.
  std::shared_ptr<MacroPageLogic> openOver(std::shared_ptr<MacroWork> work) {
    auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb())));
    auto page = MacroPageLogic::create(m, kb() == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty(),
                                       [](const std::string&) {}, model::Freshness::asLoaded, std::move(work));
    awaitValue(page->load());
    EXPECT_TRUE(page->loaded() && page->failure().empty()) << page->failure();
    return page;
  }

  // The other slots hold no script (earlier walks leave theirs behind).
  void SetUp() override {
    for (uint8_t slot = 1; slot < 6; ++slot) SimLibrary::get().putArea(kb(), model::command::kScript, slot, Bytes(4096, 0));
  }

  // Every slot but the first free again.
  void TearDown() override {
    auto page = openOver(nullptr);
    for (const auto& macro : std::vector<MacroRef>(page->macros())) {
      if (macro->index != 0) awaitValue(page->remove(macro));
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Keyboards, MacroWorkOnKeyboard, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const auto& info) { return info.param == kTklKeyboard ? "Tkl" : "Sixty"; });

TEST_P(MacroWorkOnKeyboard, ALaterPageShowsTheUnsavedStepsAndSavesThem) {
  const auto work = std::make_shared<MacroWork>();
  const std::vector<script::MacroInstr> steps = {workKey(20), workKey(26)};
  {
    auto first = openOver(work);
    ASSERT_TRUE(awaitValue(first->add()));
    ASSERT_TRUE(awaitValue(first->add()));
    ASSERT_EQ(first->macros().size(), 3u);
    first->select(first->macros()[1]);
    first->selected()->instrs = steps;
    first->selected()->loop = 5;
    ASSERT_TRUE(first->unsavedSteps(first->selected()));
  }
  // Without the work, a page shows what the keyboard holds: the steps were never saved.
  auto bare = openOver(nullptr);
  ASSERT_EQ(bare->macros().size(), 3u);
  EXPECT_EQ(bare->selected()->index, 0);
  EXPECT_TRUE(bare->macros()[1]->instrs.empty());

  auto second = openOver(work);
  ASSERT_NE(second->selected(), nullptr);
  EXPECT_EQ(second->selected()->index, 1) << "the selection went back to the first macro";
  EXPECT_EQ(second->selected()->instrs, steps);
  EXPECT_EQ(second->selected()->loop, 5);
  EXPECT_TRUE(second->unsavedSteps(second->selected())) << "a delete would not ask first";
  EXPECT_FALSE(second->unsavedSteps(second->macros()[2]));

  ASSERT_TRUE(awaitValue(second->save(second->selected())));
  auto third = openOver(work);
  EXPECT_FALSE(third->unsavedSteps(third->selected()));
  auto read = openOver(nullptr);
  ASSERT_EQ(read->macros().size(), 3u);
  EXPECT_EQ(read->macros()[1]->instrs, steps) << "the keyboard holds the steps";
  EXPECT_EQ(read->macros()[1]->loop, 5);
}

TEST_P(MacroWorkOnKeyboard, ADeletedMacroLeavesNoStepsForTheNextOfItsSlot) {
  const auto work = std::make_shared<MacroWork>();
  {
    auto first = openOver(work);
    ASSERT_TRUE(awaitValue(first->add()));
    first->selected()->instrs = {workKey(30)};
    ASSERT_TRUE(awaitValue(first->remove(first->selected())));
    ASSERT_EQ(first->macros().size(), 1u);
  }
  auto second = openOver(work);
  ASSERT_EQ(second->macros().size(), 1u);
  ASSERT_TRUE(awaitValue(second->add()));
  const int64_t slot = second->selected()->index;
  EXPECT_EQ(slot, 1);
  auto third = openOver(work);
  const MacroRef again = work->listed(slot);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->instrs.empty()) << "the new macro has the deleted one's steps";
  EXPECT_FALSE(third->unsavedSteps(again));
}

}  // namespace
}  // namespace quillon::testing
