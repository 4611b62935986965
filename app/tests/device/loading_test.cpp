// Loading the device model's parts from the simulated keyboards: every part of both models,
// shared loads, retries and the final text, empty reads, half-way failures, scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/model_fixture.h"

namespace quillon::testing {
namespace {

using model::VeyraDeviceApis;
using namespace std::chrono_literals;

const std::vector<VeyraDeviceApis>& kEveryPart = model::everyPart();

// Counts the requests logged as exactly this (command, index) pair. The tests ask for index 0 of a
// list command because each read of a list asks for its first record once, so the count is the
// number of times the list was read.
size_t count(const std::vector<std::pair<int, int>>& requests, int cmd, int index) {
  return static_cast<size_t>(std::count(requests.begin(), requests.end(), std::pair{cmd, index}));
}

TEST(Loading, EveryPartOfBothKeyboards) {
  struct Case {
    const char* name;
    size_t keyboard;
    int64_t model_code;
    const char* product;
    size_t records;  // key records
    size_t keys;     // valid ones: the keys of the board
    size_t zones;
  };
  // The 60% board stores 68 key records of which 61 are valid, so its key list ends with 61
  // entries while its analog list keeps all 68. Zero zones selects the branch where the ambient
  // LED part has to fail.
  const Case cases[] = {{"tkl", kTklKeyboard, kTklModelCode, "Sim TKL HE", 87, 87, 4},
                        {"sixty", kSixtyKeyboard, kSixtyModelCode, "Sim 60 HE", 68, 61, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    putExtraRecords(c.keyboard);
    auto m = freshModel(c.keyboard);
    size_t key_list_calls = 0;
    // Registered before the first load so that no call is missed. Records that are skipped as not
    // valid make no call: on the 60% board the count ends at 61, not 68.
    auto keys_sub = m->keyInfos.list.listen([&](const auto&) { ++key_list_calls; }, false);

    ::testing::internal::CaptureStdout();
    // A keyboard without a light bar has no ambient LEDs: not every part loads.
    const model::ReadyAnswer every = awaitValue(m->getReady(kEveryPart));
    EXPECT_EQ(every.ready, c.zones != 0);
    EXPECT_EQ(every.failure, c.zones != 0 ? "" : "Failed to get ambient LEDs") << "the pass names its failure";
    // The pass can finish before the LED effect is read, so it is awaited on its own. The result
    // is kept in a variable and asserted only after the capture has ended, since an assertion that
    // returned earlier would leave stdout captured for the tests that follow.
    const bool led_loaded = runUntil([&] { return m->ledEffect.data.hasValue(); });
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(led_loaded) << "the LED effect loads beside the pass";
    // The keyboard's own texts are shown, never printed.
    for (const std::string& text : {std::string(c.product), std::string("Macro 1")})
      EXPECT_EQ(printed.find(text), std::string::npos) << text;
    EXPECT_EQ(m->modelCode(), c.model_code);
    EXPECT_EQ(m->deviceInfo.ver(), 0x0883);
    EXPECT_EQ(m->deviceName.deviceName(), c.product);
    EXPECT_EQ(m->systemInfo.cfgSelection(), 0);
    EXPECT_EQ(m->systemInfo.cfgRange(), std::optional<int64_t>(4));
    EXPECT_EQ(m->deviceOptions.usbSpeed(), model::DevUsbSpeed::pr1k);
    EXPECT_EQ(m->deviceOptions.displayWidth(), 1920);
    EXPECT_EQ(m->rfOptions.rfAddr(), 0x12345678);
    EXPECT_EQ(m->keyInfos.size(), c.keys);
    EXPECT_EQ(key_list_calls, c.keys) << "the list observable is told once per entry";
    EXPECT_EQ(m->keyInfos.entries()[0]->keyDatas()[0].keyVal(), (std::vector<int64_t>{0, 0x29, 0, 0}));  // Esc
    EXPECT_EQ(m->analogKeyInfos.size(), c.records);
    EXPECT_EQ(m->ledInfos.size(), 4u);
    EXPECT_EQ(m->colorTables.entries().at(0)->colors.size(), 2u);
    EXPECT_EQ(m->touchSensitivities.size(), 2u);
    EXPECT_EQ(m->advancedKeys.size(), 2u);
    EXPECT_EQ(m->scriptNames.entries().at(0)->name(), "Macro 1");
    EXPECT_EQ(m->scripts.entries().at(0)->capacity, 4096);
    EXPECT_EQ(m->ledEffect.color(), 0xFF030402);
    EXPECT_EQ(m->ledEffect.sw(), 255);
    EXPECT_TRUE(m->gamePad.data.hasValue());
    EXPECT_EQ(m->ambientLeds.size(), c.zones);
    if (c.zones == 0) {
      EXPECT_NE(printed.find("Device Error: Failed to get ambient LEDs"), std::string::npos);
      EXPECT_FALSE(m->isReady({VeyraDeviceApis::ambientLed}));
    } else {
      EXPECT_TRUE(m->isReady(kEveryPart));
      EXPECT_EQ(m->ambientLeds.entries()[0]->brihgtness(), 100);
    }

    // A second pass reads nothing.
    const size_t before = SimLibrary::get().requestCount(c.keyboard);
    EXPECT_TRUE(ready(m, {VeyraDeviceApis::deviceInfo, VeyraDeviceApis::keyInfos}));
    // An empty list of parts is ready at once and must not cause a request either, which the count
    // below checks together with the pass above it.
    EXPECT_TRUE(ready(m, {}));
    EXPECT_EQ(SimLibrary::get().requestCount(c.keyboard), before);
  }
}

TEST(Loading, OverlappingLoadsOfAPartShareOneRead) {
  auto& sim = SimLibrary::get();
  auto m = freshModel();
  const size_t from = sim.requestCount(kTklKeyboard);
  // Both passes are started before either is awaited. Awaiting the first one here would let the
  // second find the part already loaded, and the test would no longer show two loads in progress
  // sharing one read.
  auto a = m->getReady({VeyraDeviceApis::keyInfos});
  auto b = m->getReady({VeyraDeviceApis::keyInfos});
  EXPECT_TRUE(awaitValue(a));
  EXPECT_TRUE(awaitValue(b));
  EXPECT_EQ(count(commandsSince(kTklKeyboard, from), 0x10, 0), 1u);
}

// A load that raises is repeated within the same pass: the first attempt and three more give four
// reads of the list. The failure text then carries the part's enum name, unlike the text of an
// empty read.
TEST(Loading, ALoadThatRaisesIsTriedFourTimesThenNamesThePart) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x10, 5}});
  // A key record without key data: making its entry fails.
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x10, 5, Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  // Byte 0 of the spoilt record is 1, so the key counts as valid and is not skipped; the failure
  // comes when its entry is made. Records 0 to 4 are good, which is why an empty list afterwards
  // proves that nothing was published half way.
  auto m = freshModel();
  size_t list_calls = 0;
  auto sub = m->keyInfos.list.listen([&](const auto&) { ++list_calls; }, false);
  const size_t from = sim.requestCount(kTklKeyboard);
  const model::ReadyAnswer pass = awaitValue(m->getReady({VeyraDeviceApis::keyInfos}));
  EXPECT_FALSE(pass.ready);
  EXPECT_EQ(pass.failure, "Failed to get VeyraDeviceApis.keyInfos");
  EXPECT_EQ(count(commandsSince(kTklKeyboard, from), 0x10, 0), 4u);
  EXPECT_TRUE(m->keyInfos.empty()) << "a list that failed half way is not published";
  EXPECT_EQ(list_calls, 0u);
}

TEST(Loading, FailuresCountOverTheWholePassAndRetriedPartsGoLast) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x10, 5}});
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x10, 5, Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  putExtraRecords(kTklKeyboard);
  auto m = freshModel();
  const size_t from = sim.requestCount(kTklKeyboard);
  // Replies take a little while, so that the advanced-key list (read after the failed key
  // list, before its retry) lasts long enough to mend the key record meanwhile.
  ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 2));
  auto pass = m->getReady({VeyraDeviceApis::keyInfos, VeyraDeviceApis::advancedKeys});
  // The record may be mended only once the advanced-key list has been asked for, because by then
  // the key list has failed. Mending it earlier would let the first read succeed, and the second
  // 0x10 expected below would not appear.
  ASSERT_TRUE(runUntil([&] { return count(commandsSince(kTklKeyboard, from), 0x1D, 0) == 1; }));
  sim.putRecord(kTklKeyboard, 0x10, 5, *SimLibrary::get().record(kTklKeyboard, 0x10, 4));
  EXPECT_TRUE(awaitValue(pass));
  sim.setReplyDelay(kTklKeyboard, 0);
  // Keeps only the requests for index 0, so the many per-record requests drop out and what remains
  // is the order in which lists were started: keys, advanced keys, then the retry of the keys.
  std::vector<int> list_starts;
  for (auto [cmd, index] : commandsSince(kTklKeyboard, from)) {
    if (index == 0) list_starts.push_back(cmd);
  }
  EXPECT_EQ(list_starts, (std::vector<int>{0x10, 0x1D, 0x10}));
  EXPECT_EQ(m->keyInfos.size(), 87u);
}

// An empty read is a failure but not an exception: the pass reports the part's own text, still
// loads the device information that comes after it, and leaves the key list open for a later load.
TEST(Loading, AnEmptyReadSetsThePartsTextAndThePassGoesOn) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {});
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x10, -1, 0, 16));
  auto m = freshModel();
  const model::ReadyAnswer pass = awaitValue(m->getReady({VeyraDeviceApis::keyInfos, VeyraDeviceApis::deviceInfo}));
  EXPECT_FALSE(pass.ready) << "the answer is whether the parts are loaded";
  EXPECT_EQ(pass.failure, "Failed to get key infos");
  EXPECT_FALSE(m->isReady({VeyraDeviceApis::keyInfos}));
  EXPECT_TRUE(m->isReady({VeyraDeviceApis::deviceInfo}));
  sim.clearFaults(kTklKeyboard);
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::keyInfos}));
  EXPECT_TRUE(m->isReady({VeyraDeviceApis::keyInfos})) << "an empty part is read again";
}

TEST(Loading, KeysThatAreNotValidKeepThePositionsOfTheOthers) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x10, 0}});
  auto key0 = *sim.record(kTklKeyboard, 0x10, 0);
  // Byte 0 tells whether the key is valid. Clearing it drops one entry, 87 to 86, and the first
  // entry left still carries index 1. A position in entries() is therefore not always the
  // keyboard's record number.
  key0[0] = 0;
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x10, 0, key0));
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::keyInfos}));
  ASSERT_EQ(m->keyInfos.size(), 86u);
  EXPECT_EQ(m->keyInfos.entries()[0]->index, 1);
}

TEST(Loading, AFailedLedEffectReadLetsTheNextLoadReadAgain) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {});
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x26, -1, 0, 16));
  auto m = freshModel();
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::ledEffect})) << "its failure never counts";
  // The pass is ready without regard to the LED effect, so the failure arrives on its own time and
  // is awaited through the error text. Only then is it meaningful to check that the loading flag
  // is down.
  ASSERT_TRUE(runUntil([&] { return m->error.value() == std::optional<std::string>("Failed to get LED effect"); }));
  EXPECT_FALSE(m->ledEffect.loading());
  sim.clearFaults(kTklKeyboard);
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::ledEffect}));
  EXPECT_TRUE(runUntil([&] { return m->ledEffect.data.hasValue(); }));
}

TEST(Loading, SingleParts) {
  auto& sim = SimLibrary::get();
  {
    // A system record too short for the profiles: no system information, nothing thrown.
    StoreGuard guard(kTklKeyboard, {{0x02, 0}});
    ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x02, 0, Bytes{1, 0}));
    auto m = freshModel();
    // The pass succeeds although the two-byte record gives no usable information; the gap shows
    // only in the getters, where the range is empty and the selection falls back to 0.
    EXPECT_TRUE(ready(m, {VeyraDeviceApis::systemInfo}));
    EXPECT_EQ(m->systemInfo.cfgRange(), std::nullopt);
    EXPECT_EQ(m->systemInfo.cfgSelection(), 0);
    EXPECT_EQ(m->error.value(), "Can't get config selection");
  }
  {
    // A failed read leaves the part empty and the next load reads again; a second one after a
    // success reads nothing.
    StoreGuard guard(kTklKeyboard, {});
    // The fault hits one reply only. That the pass still fails shows an empty read is not retried
    // within it, and the next pass succeeds without the fault being cleared.
    ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x03, -1, 1, 16));
    auto m = freshModel();
    const model::ReadyAnswer pass = awaitValue(m->getReady({VeyraDeviceApis::deviceOptions}));
    EXPECT_FALSE(pass.ready);
    EXPECT_EQ(pass.failure, "Failed to get optional bytes");
    // With no record the getter returns a default and puts its own text in the error, replacing
    // what the pass left there. This call has to stay ahead of the check of that text.
    EXPECT_EQ(m->deviceOptions.usbSpeed(), model::DevUsbSpeed::pr1k);
    EXPECT_EQ(m->error.value(), "Can't get USB speed") << "a getter of a part without record";
    EXPECT_TRUE(ready(m, {VeyraDeviceApis::deviceOptions}));
    EXPECT_TRUE(m->deviceOptions.data.hasValue());
    const size_t before = sim.requestCount(kTklKeyboard);
    EXPECT_TRUE(ready(m, {VeyraDeviceApis::deviceOptions}));
    EXPECT_EQ(sim.requestCount(kTklKeyboard), before);
  }
}

// Three slots, three cases: slot 0 has its script read, slot 1 is free with a 2048-byte area and
// gets a placeholder of that length, and slot 2 is free with no known length and gets capacity 0.
TEST(Loading, FreeScriptSlotsGetPlaceholdersOfTheirOwnSize) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x19, 1}, {0x19, 2}});
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x19, 1, Bytes{0, 0}));
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x19, 2, Bytes{0, 0}));
  ASSERT_TRUE(sim.putArea(kTklKeyboard, 0x1A, 1, Bytes(2048, 0)));
  // Slot 0 holds a script (a key pressed and released, once), unlike a placeholder.
  Bytes first(4096, 0);
  const Bytes script{0x6F, 0x04, 0x01, 0x11, 0x04, 0x19, 0x04, 0x76, 0x04, 0x01, 0x51, 0x04, 0x00, 0x03, 0xFF};
  std::copy(script.begin(), script.end(), first.begin());
  ASSERT_TRUE(sim.putArea(kTklKeyboard, 0x1A, 0, first));
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::script}));
  // The model already holds its own bytes, so slot 0 can be blanked now. It is done by hand, as
  // the guard lists only name records, and before the assertions, which could end the test early.
  sim.putArea(kTklKeyboard, 0x1A, 0, Bytes(4096, 0));
  ASSERT_EQ(m->scripts.size(), 3u);
  const auto& s = m->scripts.entries();
  EXPECT_EQ(s[0]->capacity, 4096);
  EXPECT_EQ(s[0]->script->intoVec().at(0), 0x6F) << "slot 0 read from the keyboard";
  EXPECT_EQ(s[1]->capacity, 2048) << "its own slot's length";
  EXPECT_EQ(s[1]->script->len(), 2048u);
  EXPECT_EQ(s[2]->capacity, 0) << "a slot whose length the keyboard does not tell";

  // A length beyond any script area is not believed: no placeholder of that size.
  ASSERT_TRUE(sim.putArea(kTklKeyboard, 0x1A, 2, Bytes(16u * 1024 * 1024 + 1, 0)));
  // A second model is needed because the first has its scripts loaded. The area is now 16,777,217
  // bytes, one more than 16 MiB, and the slot is treated like one of unknown length: capacity 0
  // and no bytes.
  auto again = freshModel();
  ASSERT_TRUE(ready(again, {VeyraDeviceApis::script}));
  ASSERT_EQ(again->scripts.size(), 3u);
  EXPECT_EQ(again->scripts.entries()[2]->capacity, 0);
  EXPECT_EQ(again->scripts.entries()[2]->script->len(), 0u);
  sim.putArea(kTklKeyboard, 0x1A, 2, Bytes{});
}

TEST(Loading, ANamedSlotWhoseScriptCannotBeReadIsSkipped) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {{0x19, 1}});
  // Slot 1 is named, but its script cannot be read (a stale name, or no script area).
  ASSERT_TRUE(sim.putTextRecord(kTklKeyboard, 0x19, 1, "Macro 2"));
  ASSERT_TRUE(sim.setFaults(kTklKeyboard, 0x1A, 1, 0, 16));
  auto m = freshModel();
  ::testing::internal::CaptureStdout();
  // Asking for the scripts alone loads the names as well, as the last check relies on. One
  // unreadable script does not fail the pass; it is only printed. An expectation rather than an
  // assertion keeps the test running to the line that ends the capture.
  EXPECT_TRUE(ready(m, {VeyraDeviceApis::script}));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Device Error: Failed to get script"), std::string::npos);
  ASSERT_FALSE(m->scripts.empty()) << "the other slots load";
  // The skipped slot leaves no empty entry behind, so the others are told apart by index, not
  // position. Its name stays in the name list, which is therefore one longer than the script list.
  for (const auto& part : m->scripts.entries()) EXPECT_NE(part->index, 1);
  EXPECT_EQ(m->scripts.size(), m->scriptNames.size() - 1);
}

}  // namespace
}  // namespace quillon::testing
