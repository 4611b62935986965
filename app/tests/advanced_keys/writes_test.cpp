// The page's loads and its create, update and remove sequences on both simulated keyboards:
// what reaches the keyboard in which order, what the keyboard then holds, and what a refused
// write or read does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/app_context.h"
#include "device/device.h"
#include "logic/advanced_keys/page_logic.h"
#include "advanced_keys/restore.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace advanced_keys;
using Requests = WriteList;


// Drives the advanced-key page against a simulated keyboard and compares what the page shows with
// the requests and records the simulator saw. A binding is made by chooseKind, setPicked and next,
// changed through done and taken off by removeFromList. The writes that next starts finish later,
// so a test notes the save or load counter first and waits for it to move before it compares.
// Where a Restore guard is used it is declared before the page, so it is destroyed after it. The
// struct also collects the log lines and overlay events that the page's callbacks append.
struct Page {
  std::shared_ptr<model::VeyraDevice> model;
  std::shared_ptr<AdvancedKeyPageLogic> page;
  std::vector<std::string> lines;
  std::vector<std::string> loads;
  int overlays = 0;
};

std::unique_ptr<Page> openPage(size_t keyboard) {
  auto p = std::make_unique<Page>();
  p->model = model::VeyraDevice::create(client::VeyraDevice(idOf(keyboard)));
  const auto reads = keyboard == kTklKeyboard ? model::Freshness::asLoaded : model::Freshness::fromKeyboard;
  // The callbacks keep this plain pointer. It stays valid when the unique_ptr is returned, because
  // the Page itself does not move on the heap.
  auto* raw = p.get();
  p->page = AdvancedKeyPageLogic::create(p->model, reads,
                                         [raw](const std::string& l) { raw->lines.push_back(l); });
  // Each load's overlay, numbered in the order they were shown.
  p->page->showOverlay = [raw]() -> std::function<void()> {
    // The number is taken when the overlay is shown and copied into the closing function, so an
    // end is logged with the number of its own beginning even if another overlay was shown in
    // between.
    const auto n = std::to_string(++raw->overlays);
    raw->loads.push_back("began " + n);
    return [raw, n] { raw->loads.push_back("ended " + n); };
  };
  return p;
}

// Keys with a plain assignment on the main layer, from key 1 on.
std::vector<int64_t> plainKeys(const AdvancedKeyPageLogic& page, size_t count) {
  std::vector<int64_t> out;
  for (size_t i = 1; i < page.keyInfos().size() && out.size() < count; ++i) {
    auto d = page.keyInfos()[i]->keyData(0);
    // Mode 0 is a plain assignment, so keys that are already bound (mode 31) are passed over, as
    // are records not marked valid. The result can be shorter than count, so callers check its
    // size before indexing.
    if (d && d->keyMode() == 0 && page.keyInfos()[i]->valid().value_or(0) != 0) {
      out.push_back(static_cast<int64_t>(i));
    }
  }
  return out;
}

// The parameter is the simulated keyboard's index; the suite runs once for each of the two.
class PageWrites : public ::testing::TestWithParam<size_t> {};

TEST_P(PageWrites, CreateEditRemoveWriteInOrderAndSaveLast) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto p = openPage(kb);
  auto& page = *p->page;
  awaitValue(page.load());
  ASSERT_TRUE(page.loaded());
  EXPECT_TRUE(page.bindings().empty());
  EXPECT_EQ(page.freeBindings().indices(), (std::vector<int64_t>{0, 1, 2, 3}));
  const auto keys = plainKeys(page, 4);
  ASSERT_EQ(keys.size(), 4u);
  // Copied before the binding is made, because the key's record is overwritten and this is the
  // former assignment to compare with.
  const Bytes before = *sim.record(kb, 0x10, static_cast<uint8_t>(keys[0]));

  // A mod tap on the first key: the key's record, the binding, then save-all.
  size_t from = sim.requestCount(kb);
  size_t saves = sim.saves(kb);
  ASSERT_TRUE(page.chooseKind(1));
  page.setPicked({keys[0]});
  auto mt = page.next();
  ASSERT_TRUE(mt);
  EXPECT_EQ(page.panel(), Panel::editor);
  // next returns before the writes have reached the keyboard. Save-all is the last of them, so one
  // more save means the records before it can be compared.
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  // The pairs are command and index: 0x10 is a key record, 0x1D an advanced-key slot and 0x0D
  // save-all.
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[0]}, {0x1D, 0}, {0x0D, 0}}));
  auto keyRecord = *sim.record(kb, 0x10, static_cast<uint8_t>(keys[0]));
  // Mode 31 marks the key as bound and the byte at 20 names its slot, here slot 0.
  EXPECT_EQ(keyRecord[16], 31);
  EXPECT_EQ(keyRecord[20], 0);
  auto slot0 = *sim.record(kb, 0x1D, 0);
  EXPECT_EQ(slot0[0], 2);
  // Byte 36 is the delay that setDelay changes further down; a new mod tap starts with 23.
  EXPECT_EQ(slot0[36], 23);
  // Bytes 12 to 19 are entry 1, the hold slot, and bytes 16 to 23 of the key record are its main
  // layer; both are 8 byte assignments that can be compared directly.
  EXPECT_EQ(Bytes(slot0.begin() + 12, slot0.begin() + 20), Bytes(before.begin() + 16, before.begin() + 24))
      << "the hold slot keeps the key's former assignment";

  // A quick tap picked high key first: the pair key's record, the key's, the binding, save-all.
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  ASSERT_TRUE(page.chooseKind(2));
  page.setPicked({keys[2]});
  // A quick tap needs two keys, so one picked key is not enough to go on.
  EXPECT_FALSE(page.nextEnabled());
  page.setPicked({keys[2], keys[1]});
  auto qt = page.next();
  ASSERT_TRUE(qt);
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from),
            (Requests{{0x10, keys[2]}, {0x10, keys[1]}, {0x1D, 1}, {0x0D, 0}}));
  auto slot1 = *sim.record(kb, 0x1D, 1);
  EXPECT_EQ(slot1[0], 3);
  // The slot stores the two key indices combined by XOR, so either key leads to the other: for
  // keys 2 and 3 the byte is 1, and 2 ^ 1 = 3.
  EXPECT_EQ(slot1[1], keys[1] ^ keys[2]);

  // A DKS.
  from = sim.requestCount(kb);
  saves = sim.saves(kb);
  ASSERT_TRUE(page.chooseKind(0));
  page.setPicked({keys[3]});
  ASSERT_TRUE(page.next());
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[3]}, {0x1D, 2}, {0x0D, 0}}));
  // The stored mode is not the menu's number: DKS is 0 in the menu and 1 in the record, as the mod
  // tap is 1 and 2 and the quick tap 2 and 3.
  EXPECT_EQ(sim.record(kb, 0x1D, 2)->at(0), 1);

  // Editing the mod tap writes only the binding, then saves.
  page.openEditor(mt, true);
  dynamic_cast<model::ModTap&>(*mt).setDelay(50);
  from = sim.requestCount(kb);
  EXPECT_TRUE(awaitValue(page.done()));
  EXPECT_EQ(page.panel(), Panel::list);
  // The key's record already points at slot 0 and does not change with the delay, so it is not
  // written again.
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x1D, 0}, {0x0D, 0}}));
  EXPECT_EQ(sim.record(kb, 0x1D, 0)->at(36), 50);

  // Removing the quick tap writes both keys' records, then saves; the slot is free again.
  from = sim.requestCount(kb);
  EXPECT_TRUE(awaitValue(page.removeFromList(qt)));
  // The slot itself is not written. Giving both keys back their assignments is what frees it, and
  // the reload below still counts slot 1 as free.
  EXPECT_EQ(writesSince(kb, from), (Requests{{0x10, keys[1]}, {0x10, keys[2]}, {0x0D, 0}}));
  EXPECT_NE(sim.record(kb, 0x10, static_cast<uint8_t>(keys[1]))->at(16), 31);
  EXPECT_NE(sim.record(kb, 0x10, static_cast<uint8_t>(keys[2]))->at(16), 31);
  // The freed slot goes to the end of the list, behind 3. A fresh load lists the free slots in
  // index order, which is why the last check expects 1 before 3.
  EXPECT_EQ(page.freeBindings().indices(), (std::vector<int64_t>{3, 1}));
  EXPECT_EQ(page.bindings().size(), 2u);

  // A fresh page reads back what the keyboard holds.
  auto again = openPage(kb);
  awaitValue(again->page->load());
  ASSERT_EQ(again->page->bindings().size(), 2u);
  EXPECT_EQ(kindOf(*again->page->bindings()[0]).has_value(), true);
  std::vector<int64_t> boundKeys;
  for (const auto& b : again->page->bindings()) boundKeys.push_back(b->keyIndex);
  EXPECT_EQ(boundKeys, (std::vector<int64_t>{keys[0], keys[3]}));
  EXPECT_EQ(again->page->freeBindings().indices(), (std::vector<int64_t>{1, 3}));
}

TEST_P(PageWrites, ARefusedWriteStopsBeforeSaveAllShowsItsTextAndReads) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto p = openPage(kb);
  auto& page = *p->page;
  awaitValue(page.load());
  const auto keys = plainKeys(page, 1);
  ASSERT_EQ(keys.size(), 1u);
  const size_t from = sim.requestCount(kb);
  const size_t saves = sim.saves(kb);
  const uint64_t loads = page.loadsEnded();
  ASSERT_TRUE(sim.setFaults(kb, 0x10, static_cast<int>(keys[0]), 1, 62));  // index cannot be written
  ASSERT_TRUE(page.chooseKind(3));
  page.setPicked({keys[0]});
  // next still succeeds, because the refusal arrives only when the write is carried out. The
  // failure has to be awaited through the reload that follows it.
  ASSERT_TRUE(page.next());
  // Both conditions are needed: the counter shows that a load ended after the fault was set, and
  // loading shows that no further one is running.
  ASSERT_TRUE(runUntil([&] { return page.loadsEnded() > loads && !page.loading(); }));
  // The failure's own text (the model's answer), not the page's generic one.
  EXPECT_EQ(page.failure(), "The keyboard did not take key record " + std::to_string(keys[0]));
  EXPECT_EQ(sim.saves(kb), saves);
  for (const auto& w : writesSince(kb, from)) EXPECT_NE(w.first, 0x0D);
  // The page read again what the keyboard holds.
  EXPECT_EQ(page.keyInfos()[static_cast<size_t>(keys[0])]->bytes()->intoVec(),
            *sim.record(kb, 0x10, static_cast<uint8_t>(keys[0])));
  EXPECT_EQ(page.panel(), Panel::list);
}

TEST_P(PageWrites, ARefusedBindingWriteShowsItsOwnText) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto p = openPage(kb);
  auto& page = *p->page;
  awaitValue(page.load());
  const auto keys = plainKeys(page, 1);
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_TRUE(page.chooseKind(4));
  page.setPicked({keys[0]});
  const size_t saves = sim.saves(kb);
  auto us = page.next();
  ASSERT_TRUE(us);
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  // Set after the create was saved, so the fault meets the write from done and not the one that
  // made the binding.
  ASSERT_TRUE(sim.setFaults(kb, 0x1D, static_cast<int>(us->index), 1, 62));  // index cannot be written
  const uint64_t loads = page.loadsEnded();
  EXPECT_FALSE(awaitValue(page.done()));
  EXPECT_EQ(page.failure(), "The keyboard did not take advanced key " + std::to_string(us->index));
  EXPECT_EQ(sim.saves(kb), saves + 1) << "no save-all after the refused write";
  EXPECT_TRUE(runUntil([&] { return page.loadsEnded() > loads && !page.loading(); }));
}

TEST_P(PageWrites, ARefusedSaveIsAFailureToo) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto p = openPage(kb);
  auto& page = *p->page;
  awaitValue(page.load());
  const auto keys = plainKeys(page, 1);
  ASSERT_TRUE(page.chooseKind(4));
  page.setPicked({keys[0]});
  const size_t saves = sim.saves(kb);
  auto us = page.next();
  ASSERT_TRUE(runUntil([&] { return sim.saves(kb) == saves + 1; }));
  // next leaves the new binding open in the editor, so done below writes it without a call to
  // openEditor.
  ASSERT_EQ(page.editing(), us);
  // The binding write goes through and just the save-all is refused, which has a text of its own
  // and also leads to a reload.
  ASSERT_TRUE(sim.setFaults(kb, 0x0D, -1, 1, 1));
  const uint64_t loads = page.loadsEnded();
  EXPECT_FALSE(awaitValue(page.done()));
  EXPECT_EQ(page.failure(), "The keyboard did not save the change");
  EXPECT_TRUE(runUntil([&] { return page.loadsEnded() > loads && !page.loading(); }));
}

TEST_P(PageWrites, LoadsRunOneAfterAnotherAndEndOnEveryPath) {
  const size_t kb = GetParam();
  auto& sim = SimLibrary::get();
  Restore restore(kb);
  auto p = openPage(kb);
  auto& page = *p->page;
  auto first = page.load();
  page.requestReload();  // the running load stops at its next check; this one waits for it
  auto third = page.load();
  // Awaiting the last load is enough, since the loads run one after another; the first must be
  // ready by then. The strict pairs of began and ended show that no two overlap.
  awaitValue(third);
  ASSERT_TRUE(first.isReady());
  EXPECT_EQ(p->loads, (std::vector<std::string>{"began 1", "ended 1", "began 2", "ended 2",
                                                 "began 3", "ended 3"}));
  EXPECT_TRUE(page.loaded());

  // A read that fails: the load still ends, with the failure text.
  ASSERT_TRUE(sim.setFaults(kb, 0x1D, -1, 0, 1));
  auto failedPage = openPage(kb);
  awaitValue(failedPage->page->load(), std::chrono::seconds(20));
  sim.clearFaults(kb);
  EXPECT_EQ(failedPage->loads, (std::vector<std::string>{"began 1", "ended 1"}));
  EXPECT_FALSE(failedPage->page->loaded());
  // rfind with position 0 can match just at the start, so this tests that the text begins with the
  // prefix.
  EXPECT_EQ(failedPage->page->failure().rfind("Failed to get ", 0), 0u)
      << failedPage->page->failure();
  EXPECT_FALSE(failedPage->page->chooseKind(0)) << "nothing to bind before a load succeeded";
}

TEST_P(PageWrites, NoFreeSlotOffersNoEntry) {
  const size_t kb = GetParam();
  Restore restore(kb);
  auto p = openPage(kb);
  auto& page = *p->page;
  awaitValue(page.load());
  const auto keys = plainKeys(page, 4);
  // The loop does not wait for saves. A slot counts as taken as soon as next returns, so the fifth
  // attempt finds none free although writes may still be under way.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(page.chooseKind(3));
    page.setPicked({keys[static_cast<size_t>(i)]});
    ASSERT_TRUE(page.next());
  }
  page.goMainMenu();
  EXPECT_FALSE(page.chooseKind(1));
  EXPECT_EQ(p->lines.back(), "no empty adv key binding");
  EXPECT_EQ(page.panel(), Panel::list);
  // Lets the writes queued by the loop finish before the test ends, so that none is still pending
  // when the Restore guard puts the old records back.
  ASSERT_TRUE(runUntil([&] { return p->model->pendingWrites() == 0; }));
}

// A page whose frame asks for it publishes its keyboard into the application's context when it
// starts, before its first load ends; one that is not asked leaves the context alone.
TEST_P(PageWrites, StartPublishesTheKeyboardOnlyWhenAsked) {
  const size_t kb = GetParam();
  for (const bool publish : {true, false}) {
    SCOPED_TRACE(publish ? "publishing" : "not publishing");
    auto p = openPage(kb);
    model::AppContext context;
    model::StateData<int64_t> profile{0};
    // Set before start, since start is what publishes. The context is new in each pass, so the
    // second pass cannot see values left by the first.
    p->page->setContext(&context, publish);
    p->page->start(profile);
    ASSERT_TRUE(runUntil([&] { return p->page->loadsEnded() > 0 && !p->page->loading(); }));
    if (publish) {
      EXPECT_EQ(context.currentModelCode, p->model->modelCode());
      EXPECT_FALSE(context.supportedApis.empty());
    } else {
      EXPECT_FALSE(context.currentModelCode.has_value());
      EXPECT_TRUE(context.supportedApis.empty());
    }
    // The page was given the address of the context, which is declared after the page and so
    // destroyed before it. Disposing here ends the page's work while the context still exists.
    p->page->dispose();
  }
}

INSTANTIATE_TEST_SUITE_P(BothKeyboards, PageWrites, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const auto& param) { return param.param == kTklKeyboard ? "Tkl" : "Sixty"; });

// fillSlots keeps a key that is still picked in its slot, empties the slots of keys no longer
// picked and puts new keys into the first free ones. Slots(2) with parentheses is two empty slots;
// with braces it would be one slot holding key 2.
TEST(SlotFilling, PickedKeysKeepTheirSlots) {
  using Slots = std::vector<std::optional<int64_t>>;
  EXPECT_EQ(fillSlots(Slots(2), {5}), (Slots{5, std::nullopt}));
  EXPECT_EQ(fillSlots(Slots{5, 9}, {9}), (Slots{std::nullopt, 9})) << "A freed, B stays in slot 2";
  EXPECT_EQ(fillSlots(Slots{std::nullopt, 9}, {9, 3}), (Slots{3, 9})) << "C fills slot 1";
  EXPECT_EQ(fillSlots(Slots(1), {5, 6}), (Slots{5})) << "no slot for a second key";
  EXPECT_EQ(fillSlots(Slots(1), {}), (Slots{std::nullopt}));
}

}  // namespace
}  // namespace quillon::testing
