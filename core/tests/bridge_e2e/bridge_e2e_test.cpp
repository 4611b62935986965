// The library end to end, as the application drives it: every step goes through the bridge's
// exports (calls, callbacks and their answers, handle references), the keyboards are
// simulated ones on the bus under the process's HID layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <iostream>
#include <set>
#include <string>
#include <utility>

#include "application.h"
#include "bridge_table.h"
#include "testing/eventually.h"

extern "C" {
// A call that is passed a handle uses up one reference. The tests therefore retain a handle before
// such a call when they need it afterwards, and release their own reference at the end.
void bridge_handle_retain_LedEffect(uintptr_t id);
void bridge_handle_release_LedEffect(uintptr_t id);
void bridge_handle_retain_DeviceStatus(uintptr_t id);
void bridge_handle_release_DeviceStatus(uintptr_t id);
void bridge_handle_retain_VeyraScript(uintptr_t id);
void bridge_handle_release_VeyraScript(uintptr_t id);
}

namespace quillon::e2e {
namespace {

using bridge::test::function_id;

// Runs once before the first test. World::get() installs the simulated backend as a side effect of
// its first use, and bind() then gives the library its way to post.
class Process : public ::testing::Environment {
 public:
  // The simulated bus goes under the HID layer before the first call reaches the library.
  void SetUp() override {
    World::get();
    Application::get().bind();
  }
};

// Registered while the program's static objects are initialised, before the tests run. GoogleTest
// takes ownership of the environment, so nothing deletes it here; the variable exists only to make
// the registration happen.
[[maybe_unused]] ::testing::Environment* const kProcess =
    ::testing::AddGlobalTestEnvironment(new Process);

Application& app() { return Application::get(); }

// Standard output captured from construction on; a failed assertion that leaves the test
// early still ends the capture, so gtest's own report is not swallowed.
class CapturedStdout {
 public:
  // GoogleTest allows one capture of standard output at a time, so two of these objects must not
  // be alive together.
  CapturedStdout() { testing::internal::CaptureStdout(); }
  ~CapturedStdout() {
    if (!taken_) std::cout << testing::internal::GetCapturedStdout();
  }
  std::string take() {
    // Set so that the destructor does not end the capture a second time.
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

// The answer is captured by value, because the answerer stays stored in the application after the
// caller's arguments are gone.
Answerer always(Bytes answer) {
  return [answer](const Message&) { return std::optional<Bytes>(answer); };
}

// Wraps the callable's token, sent as eight little-endian bytes, in a callback object on the
// library's side and returns that object's handle. The handle is meant to be passed on to one
// subscribing or unsubscribing call.
uint64_t connection_callback(const Callable& c) {
  return success(app().call_sync(function_id("bridge", "create_safe_callback_u128_bool"),
                                 le(static_cast<uint64_t>(c.token), 8)))
      .handle();
}

// Works as connection_callback() does, for callbacks that receive a device status.
uint64_t status_callback(const Callable& c) {
  return success(app().call_sync(function_id("bridge", "create_safe_callback_device_status"),
                                 le(static_cast<uint64_t>(c.token), 8)))
      .handle();
}

// A connection call's device id and flag.
std::pair<std::string, bool> connection_of(const Message& call) {
  // The five items are 1, the token, the call id, the device id and the flag. A call of another
  // shape fails the test and yields an empty id with false.
  EXPECT_EQ(call.items.size(), 5u);
  if (call.items.size() != 5) return {};
  return {call.items[3].text, call.items[4].boolean};
}

// The profile that a DeviceStatus handle shows; the handle is released.
std::optional<uint8_t> profile_of(uint64_t status) {
  // The accessor uses up one reference and the release below drops the caller's own. Without this
  // retain the accessor would take the last one. The handle must not be used after this function,
  // so each status can be read only once.
  bridge_handle_retain_DeviceStatus(status);
  Frame f = success(app().call_sync(function_id("DeviceStatus", "DeviceStatus_auto_accessor_get_profile"),
                                    le(status, 8)));
  bridge_handle_release_DeviceStatus(status);
  // The profile is optional: a 0 byte means none, and a 1 byte is followed by the value, so 1, 2
  // reads as profile 2.
  if (f.u8() == 0) return std::nullopt;
  return f.u8();
}

// The status handle that a status callback call carries.
uint64_t status_in(const Message& call) {
  // The items are 1, the token, the call id and the status, which is itself a pair with the
  // handle's id first. A malformed call fails the test and gives 0.
  EXPECT_EQ(call.items.size(), 4u);
  if (call.items.size() != 4 || call.items[3].items.size() != 2) return 0;
  return static_cast<uint64_t>(call.items[3].items[0].integer);
}

// The keyboard's live status as the library keeps it (a fresh snapshot handle).
std::optional<uint8_t> live_profile(const std::string& device) {
  // Each look asks for a new handle, which profile_of() releases, so this can be polled without
  // piling up references.
  return profile_of(success(app().call_sync(function_id("device", "veyra_device_get_status"), text(device))).handle());
}

// The application's start: both initialisers, its connection callback, then a TKL keyboard
// plugged in. Shared by the tests of this program, made once.
struct Session {
  // The callable stays subscribed for the whole program, so later tests can look up every
  // connection change in its calls.
  Callable connections;
  // Stays empty when the keyboard was never reported; the fixture's SetUp() checks this.
  std::string tkl;
  // Owned by the World, which is never destroyed, so the pointer stays good for every test.
  sim::SimKeyboard* keyboard = nullptr;
};

// The order matters: both initialisers run first, then the subscription, and only then is the
// keyboard plugged in, so that its arrival is heard as a change and not as something already
// there.
Session make_session() {
  Session s;
  EXPECT_EQ(app().call(function_id("hid_api", "init_app"), {}), Bytes{0});
  EXPECT_EQ(app().call(function_id("device", "init_app"), {}), Bytes{0});
  s.connections = app().callable(always(answer_true()));
  EXPECT_EQ(app().call(function_id("device", "sub_connection_changed"), le(connection_callback(s.connections), 8)),
            Bytes{0});
  // A count of 0 does not wait, so this looks only at what has arrived by now.
  EXPECT_TRUE(app().calls(s.connections.port, 0).empty()) << "no keyboard yet";
  s.keyboard = &World::get().plug(sim::Model::Tkl, "E2E-TKL");
  const auto calls = app().calls(s.connections.port, 1);
  EXPECT_EQ(calls.size(), 1u);
  // Returning early leaves tkl empty, which makes the tests of the fixture fail in SetUp() instead
  // of running against no keyboard.
  if (calls.empty()) return s;
  const auto [id, connected] = connection_of(calls[0]);
  EXPECT_TRUE(connected);
  s.tkl = id;
  return s;
}

Session& session() {
  // A function-local static is built on the first call only, so a start that went wrong is not
  // tried again for the next test.
  static Session s = make_session();
  return s;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp() makes GoogleTest skip the body of the test, so the bodies can
    // rely on id and keyboard.
    ASSERT_FALSE(session().tkl.empty()) << "the TKL keyboard never came";
    id = session().tkl;
    keyboard = session().keyboard;
  }
  std::string id;
  sim::SimKeyboard* keyboard = nullptr;
};

TEST_F(EndToEnd, TheConnectionCallbackHearsOfTheKeyboardAfterItsChannelOpened) {
  const auto calls = app().calls(session().connections.port, 1);
  ASSERT_GE(calls.size(), 1u);
  EXPECT_EQ(connection_of(calls[0]), std::make_pair(id, true));
  // Item 1 of a call is the token it was made through, which ties the call to this very callable.
  EXPECT_EQ(calls[0].items[1].integer, session().connections.token);
  EXPECT_EQ(app().call(function_id("device", "veyra_device_is_active_mode"), text(id)), (Bytes{0, 1}));
  Frame list = success(app().call(function_id("device", "get_device_list"), {}));
  // The list is a four-byte count followed by that many texts. Exactly one keyboard may be plugged
  // in at this point, and done() shows that nothing follows its id.
  ASSERT_EQ(list.u32(), 1u);
  EXPECT_EQ(list.text(), id);
  EXPECT_TRUE(list.done());
}

TEST_F(EndToEnd, AnEffectChangedThroughItsAccessorIsWrittenSavedAndStored) {
  Frame read = success(app().call(function_id("device", "veyra_device_get_led_effect"), text(id)));
  // The effect is optional, so a presence byte comes before the handle; it has to be read first or
  // the handle would be read one byte off.
  ASSERT_EQ(read.u8(), 1) << "an effect is present";
  const uint64_t effect = read.handle();

  // The references to the effect go 1, 2 with this retain, 1 after the accessor, 2 with the next
  // retain, 1 after the write, and 0 with the release at the end.
  bridge_handle_retain_LedEffect(effect);
  // Given a value, the accessor sets the mode and returns the new one: the argument bytes 1, 7
  // come back as the same two bytes.
  Frame mode = success(app().call_sync(function_id("LedEffect", "LedEffect_mode"), cat({le(effect, 8), some_u8(7)})));
  EXPECT_EQ(mode.u8(), 1);
  EXPECT_EQ(mode.u8(), 7);

  bridge_handle_retain_LedEffect(effect);
  Frame written =
      success(app().call(function_id("device", "veyra_device_set_led_effect"), cat({text(id), le(effect, 8)})));
  ASSERT_EQ(written.u8(), 1) << "the keyboard echoed the effect";
  const uint64_t echo = written.handle();
  EXPECT_NE(echo, effect) << "the echo is a new record";
  bridge_handle_retain_LedEffect(echo);
  // With kNone the accessor only reads, so the 7 seen here comes from the echoed record and not
  // from a second write.
  Frame echoed = success(app().call_sync(function_id("LedEffect", "LedEffect_mode"), cat({le(echo, 8), kNone})));
  EXPECT_EQ(echoed.u8(), 1);
  EXPECT_EQ(echoed.u8(), 7);

  // Counted relative to this value, because earlier tests may have saved on the same keyboard.
  const size_t saves = keyboard->saves();
  EXPECT_EQ(app().call(function_id("device", "veyra_device_save_all"), text(id)), (Bytes{0, 1}));
  EXPECT_EQ(keyboard->saves(), saves + 1);
  // Reads the simulated keyboard's own copy, past the library, to show that the mode really
  // reached it. The size check keeps the index 4 within the bytes.
  const auto stored = keyboard->get(0x26, 0);
  ASSERT_TRUE(stored);
  ASSERT_GE(stored->size(), 5u);
  EXPECT_EQ((*stored)[4], 7) << hex(*stored);

  bridge_handle_release_LedEffect(effect);
  bridge_handle_release_LedEffect(echo);
}

TEST_F(EndToEnd, TheStatusCallbackGetsEachBroadcastAndANewSubscriptionReplacesIt) {
  // Each callable gets a port of its own, so the calls of the first and the second subscription
  // can be counted apart.
  const Callable first = app().callable(always(answer_true()));
  EXPECT_EQ(app().call(function_id("device", "veyra_device_sub_device_status_changed"),
                       cat({text(id), le(status_callback(first), 8)})),
            Bytes{0});
  keyboard->send_broadcast(Bytes{5, 2});  // profile 2
  auto calls = app().calls(first.port, 1);
  ASSERT_EQ(calls.size(), 1u);
  // Checked before the status is read, since profile_of() releases the handle the call carries.
  EXPECT_EQ(calls[0].items[1].integer, first.token);
  EXPECT_EQ(profile_of(status_in(calls[0])), 2);

  // A second subscription for the keyboard lets go of the first callback.
  const Callable second = app().callable(always(answer_true()));
  EXPECT_EQ(app().call(function_id("device", "veyra_device_sub_device_status_changed"),
                       cat({text(id), le(status_callback(second), 8)})),
            Bytes{0});
  // Waits until the old callback is gone before the next broadcast, so that broadcast can reach
  // the second callback only.
  EXPECT_TRUE(app().released(first.port, first.token));
  keyboard->send_broadcast(Bytes{5, 3});
  calls = app().calls(second.port, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(profile_of(status_in(calls[0])), 3);
  // No need to wait: the second callback already has the broadcast, and the first must still have
  // its single earlier call.
  EXPECT_EQ(app().calls(first.port, 2, 0ms).size(), 1u);

  // Unsubscribing lets go of it; broadcasts still reach the live status.
  EXPECT_EQ(app().call(function_id("device", "veyra_device_unsub_device_status_changed"), text(id)), Bytes{0});
  EXPECT_TRUE(app().released(second.port, second.token));
  keyboard->send_broadcast(Bytes{5, 1});
  // No callback tells of this broadcast any more, so the live status is polled. Profile 1 differs
  // from the 3 set before, which makes the change visible.
  EXPECT_TRUE(test::eventually([&] { return live_profile(id) == 1; }));
  EXPECT_EQ(app().calls(second.port, 2, 0ms).size(), 1u);
}

TEST_F(EndToEnd, AScriptIsWrittenWithProgressWhileItsRecordStaysFree) {
  // The area starts as zeros, so the check at the end can tell the bytes written from those left
  // alone.
  keyboard->put_area(0x1A, 0, Bytes(4096, 0));
  Bytes script(100);
  // The bytes run 1, 4, 7 and so on and wrap at 256: the last, for i = 99, is 298 and becomes 42.
  // All hundred differ, so a shifted or repeated piece would show.
  for (size_t i = 0; i < script.size(); ++i) script[i] = static_cast<uint8_t>(3 * i + 1);
  // The bytes are preceded by their length in four bytes, here 100. The handle that results is
  // used up by the VeyraScript_new call below.
  const uint64_t bytes = success(app().call_sync(function_id("RwBytes", "RwBytes_new"), cat({le(script.size(), 4), script}))).handle();
  const uint64_t record = success(app().call_sync(function_id("VeyraScript", "VeyraScript_new"), le(bytes, 8))).handle();

  // At the first progress call the application changes the record's bytes through an
  // accessor that needs the record alone: the write copied them and let the record go.
  std::future<Bytes> accessor;
  // Atomic because the application's thread writes it while the test's thread reads it.
  std::atomic<bool> accessor_done{false};
  const Callable progress = app().callable([&](const Message&) -> std::optional<Bytes> {
    // The future is invalid until the first progress call assigns it, so the four later calls skip
    // this block and answer at once.
    if (!accessor.valid()) {
      // Runs on a thread of its own so that the wait below can have a limit. Were the record
      // locked for the transfer, calling the accessor here directly would block the thread that
      // must answer the progress call, and the test would hang.
      accessor = std::async(std::launch::async, [&] {
        const uint64_t other = success(app().call_sync(function_id("RwBytes", "RwBytes_new"), cat({le(3, 4), {9, 9, 9}}))).handle();
        // An extra reference for the accessor to use up; the test keeps its own until the end.
        bridge_handle_retain_VeyraScript(record);
        return app().call_sync(function_id("VeyraScript", "VeyraScript_auto_accessor_set_bytes"),
                               cat({le(record, 8), le(other, 8)}));
      });
      // Holds back the answer to this progress call until the accessor has returned or five
      // seconds have passed, so the accessor demonstrably ran during the transfer.
      accessor_done = accessor.wait_for(5s) == std::future_status::ready;
    }
    return answer_true();
  });

  // The write uses up this reference. The test's own one keeps the record alive for the accessor
  // and for the release at the end.
  bridge_handle_retain_VeyraScript(record);
  const Bytes frame = app().call(function_id("device", "veyra_device_set_script"),
                                 cat({text(id), {0}, le(record, 8), le(0, 8),
                                      le(static_cast<uint64_t>(progress.token), 8)}));
  EXPECT_EQ(frame, (Bytes{0, 1})) << panic_text(frame).value_or(hex(frame));
  EXPECT_TRUE(accessor_done) << "the record was locked during the transfer";
  // Calling get() on a future that was never assigned is not allowed, which would be the case if
  // no progress call had come.
  if (accessor.valid()) {
    EXPECT_EQ(accessor.get(), Bytes{0});
  }

  // 100 bytes in one page over 1024-byte reports: five packets.
  const auto calls = app().calls(progress.port, 5);
  ASSERT_EQ(calls.size(), 5u);
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(calls[i].items.size(), 4u);
    EXPECT_EQ(calls[i].items[3].kind, QUILLON_MESSAGE_DOUBLE);
    // Compared as floats because the message carries a double: 0.2f widened to a double is not
    // equal to 0.2, but narrowing it gives exactly 0.2f again.
    EXPECT_EQ(static_cast<float>(calls[i].items[3].real), expected[i]) << "call " << i;
  }
  EXPECT_TRUE(app().released(progress.port, progress.token));

  const auto area = keyboard->area(0x1A, 0);
  ASSERT_TRUE(area);
  ASSERT_EQ(area->size(), 4096u);
  // The accessor put 9, 9, 9 into the record during the transfer, so finding the original pattern
  // here proves that the write worked on a copy.
  EXPECT_TRUE(std::equal(script.begin(), script.end(), area->begin()))
      << "the bytes of the call's start reached the keyboard";
  // Everything after the hundred script bytes must still be the zeros put there at the start.
  EXPECT_TRUE(std::all_of(area->begin() + 100, area->end(), [](uint8_t b) { return b == 0; }));
  bridge_handle_release_VeyraScript(record);
}

// A record of the family whose _new function is `maker`, over `bytes`, as a handle that the
// call it is passed to uses up.
Bytes record(int32_t maker, const Bytes& bytes) {
  // The bytes first become an RwBytes handle, which the maker then uses up to build the record.
  // The result is the record's id as eight little-endian bytes, ready to be joined to other
  // arguments.
  const uint64_t view = success(app().call_sync(function_id("RwBytes", "RwBytes_new"), cat({le(bytes.size(), 4), bytes}))).handle();
  return le(success(app().call_sync(maker, le(view, 8))).handle(), 8);
}

TEST_F(EndToEnd, EachOperationSendsItsOwnCommandAndIndex) {
  // Four different values, so a payload that is reordered or cut short does not match.
  const Bytes rec{1, 2, 3, 4};
  // One operation and the request it must cause. The arguments come from a function because a
  // record handle is used up by the call, so each is made just before its own call.
  struct Case {
    const char* name;
    int32_t id;
    std::function<Bytes()> arguments;  // after the device id
    uint8_t cmd;
    uint8_t index;
    // Only this many leading bytes are compared; an empty list leaves the payload unchecked.
    Bytes payload_start;  // of the first request
  };
  const auto none = [] { return Bytes{}; };
  // Index 3 and not 0, so that an index dropped on the way is noticed.
  const auto index3 = [] { return Bytes{3}; };
  // These two build makers of arguments for operations that write a record, without and with an
  // index byte in front. The inner functions copy what they need, so they do not depend on the
  // outer call.
  const auto written = [&](int32_t maker) { return [maker, rec] { return record(maker, rec); }; };
  const auto written_at3 = [&](int32_t maker) {
    return [maker, rec] { return cat({{3}, record(maker, rec)}); };
  };
  // To read a row, take set_device_name: its arguments are the text "ab" and the number 4 in eight
  // bytes, and the first request must have command 0x01, index 0 and a payload starting with the
  // characters as two bytes each, 'a', 0, 'b', 0. An argument may end up as index or as payload:
  // get_led_status sends its 3 as the index, while get_hall_info_um sends its 6 in the payload
  // with index 1. An address such as 0x10 goes out as 10 00 00 00.
  const Case cases[] = {
      {"get_key_infos", function_id("device", "veyra_device_get_key_infos"), none, 0x10, 0, {}},
      {"set_key_info", function_id("device", "veyra_device_set_key_info"), written_at3(function_id("KeyInfo", "KeyInfo_new")), 0x10, 3, rec},
      {"get_key_phyical_status", function_id("device", "veyra_device_get_key_phyical_status"), none, 0x1E, 0, {}},
      {"set_key_phyical_status", function_id("device", "veyra_device_set_key_phyical_status"),
       [] { return cat({le(2, 4), {8, 9}}); }, 0x1E, 0, {8, 9}},
      {"get_hall_50um", function_id("device", "veyra_device_get_hall_50um"), [] { return kNone; }, 0x15, 0, {}},
      {"get_hall_info_um", function_id("device", "veyra_device_get_hall_info_um"), [] { return some_u8(6); }, 0x15, 1, {6}},
      {"get_touch_sensitivity", function_id("device", "veyra_device_get_touch_sensitivity"), index3, 0x13, 3, {}},
      {"get_touch_sensitivitys", function_id("device", "veyra_device_get_touch_sensitivitys"), none, 0x13, 0, {}},
      {"set_touch_sensitivity", function_id("device", "veyra_device_set_touch_sensitivity"),
       written_at3(function_id("TouchSensitivity", "TouchSensitivity_new")), 0x13, 3, rec},
      {"get_analog_key_info", function_id("device", "veyra_device_get_analog_key_info"), index3, 0x14, 3, {}},
      {"get_analog_key_infos", function_id("device", "veyra_device_get_analog_key_infos"), none, 0x14, 0, {}},
      {"set_analog_key_info", function_id("device", "veyra_device_set_analog_key_info"),
       written_at3(function_id("AnalogKeyInfo", "AnalogKeyInfo_new")), 0x14, 3, rec},
      {"get_analog_key_info2", function_id("device", "veyra_device_get_analog_key_info2"), index3, 0x1C, 3, {}},
      {"get_analog_key_infos2", function_id("device", "veyra_device_get_analog_key_infos2"), none, 0x1C, 0, {}},
      {"set_analog_key_info2", function_id("device", "veyra_device_set_analog_key_info2"),
       written_at3(function_id("AnalogKeyInfo2", "AnalogKeyInfo2_new")), 0x1C, 3, rec},
      {"get_advanced_key", function_id("device", "veyra_device_get_advanced_key"), index3, 0x1D, 3, {}},
      {"get_advanced_keys", function_id("device", "veyra_device_get_advanced_keys"), none, 0x1D, 0, {}},
      {"set_advanced_key", function_id("device", "veyra_device_set_advanced_key"),
       written_at3(function_id("AdvancedKeyBinding", "AdvancedKeyBinding_new")), 0x1D, 3, rec},
      {"get_gamepad_cfg", function_id("device", "veyra_device_get_gamepad_cfg"), none, 0x28, 0, {}},
      {"set_gamepad_cfg", function_id("device", "veyra_device_set_gamepad_cfg"), written(function_id("GamePadCfg", "GamePadCfg_new")), 0x28, 0, rec},
      {"get_led_infos", function_id("device", "veyra_device_get_led_infos"), none, 0x11, 0, {}},
      {"set_led_info", function_id("device", "veyra_device_set_led_info"), written_at3(function_id("LedInfo", "LedInfo_new")), 0x11, 3, rec},
      {"get_color_tables", function_id("device", "veyra_device_get_color_tables"), none, 0x12, 0, {}},
      {"set_color_table", function_id("device", "veyra_device_set_color_table"), written_at3(function_id("ColorTable", "ColorTable_new")), 0x12, 3, rec},
      {"get_led_status", function_id("device", "veyra_device_get_led_status"), [] { return some_u8(3); }, 0x27, 3, {}},
      {"get_led_index_count", function_id("device", "veyra_device_get_led_index_count"), none, 0x27, 0, {}},
      {"get_ambient_led", function_id("device", "veyra_device_get_ambient_led"), index3, 0x2A, 3, {}},
      {"get_ambient_leds", function_id("device", "veyra_device_get_ambient_leds"), none, 0x2A, 0, {}},
      {"set_ambient_led", function_id("device", "veyra_device_set_ambient_led"), written_at3(function_id("AmbientLed", "AmbientLed_new")), 0x2A, 3, rec},
      {"get_device_info", function_id("device", "veyra_device_get_device_info"), none, 0x00, 0, {}},
      {"set_device_info", function_id("device", "veyra_device_set_device_info"), written(function_id("DeviceInfo", "DeviceInfo_new")), 0x00, 0, rec},
      {"get_device_name", function_id("device", "veyra_device_get_device_name"), none, 0x01, 0, {}},
      {"set_device_name", function_id("device", "veyra_device_set_device_name"), [] { return cat({text("ab"), le(4, 8)}); },
       0x01, 0, {'a', 0, 'b', 0}},
      {"get_system_info", function_id("device", "veyra_device_get_system_info"), none, 0x02, 0, {}},
      {"set_system_info", function_id("device", "veyra_device_set_system_info"), written(function_id("SystemInfo", "SystemInfo_new")), 0x02, 0, rec},
      {"get_optional_bytes", function_id("device", "veyra_device_get_optional_bytes"), none, 0x03, 0, {}},
      {"set_optional_bytes", function_id("device", "veyra_device_set_optional_bytes"),
       written(function_id("OptionalBytes", "OptionalBytes_new")), 0x03, 0, rec},
      {"get_rf_config", function_id("device", "veyra_device_get_rf_config"), none, 0x04, 0, {}},
      {"set_rf_config", function_id("device", "veyra_device_set_rf_config"), written(function_id("RfConfig", "RfConfig_new")), 0x04, 0, rec},
      {"reboot", function_id("device", "veyra_device_reboot"), none, 0x0E, 0, {0x5A, 0xA5, 0x01}},
      {"recovery", function_id("device", "veyra_device_recovery"), none, 0x0E, 0, {0x5A, 0xA5, 0xFE}},
      {"into_bootloader", function_id("device", "veyra_device_into_bootloader"), none, 0x0E, 0, {0x5A, 0xA5, 0xFF}},
      {"get_passwords", function_id("device", "veyra_device_get_passwords"), none, 0x16, 0, {}},
      {"get_strings", function_id("device", "veyra_device_get_strings"), none, 0x17, 0, {}},
      {"get_script_names", function_id("device", "veyra_device_get_script_names"), none, 0x19, 0, {}},
      {"get_script_address_len", function_id("device", "veyra_device_get_script_address_len"), [] { return Bytes{2}; }, 0x1A, 2,
       {0xFF, 0xFF, 0xFF, 0xFF}},
      {"get_script_with_addr", function_id("device", "veyra_device_get_script_with_addr"), [] { return cat({{2}, le(0x10, 4)}); },
       0x1A, 2, {0x10, 0, 0, 0}},
      {"get_script", function_id("device", "veyra_device_get_script"), [] { return Bytes{2}; }, 0x1A, 2, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"get_all_scripts", function_id("device", "veyra_device_get_all_scripts"), none, 0x1A, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"get_display_assets_address_len", function_id("device", "veyra_device_get_display_assets_address_len"),
       [] { return Bytes{2}; }, 0x20, 2, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"get_display_assets_with_addr", function_id("device", "veyra_device_get_display_assets_with_addr"),
       [] { return cat({{2}, le(0x20, 4)}); }, 0x20, 2, {0x20, 0, 0, 0}},
      {"get_display_assets", function_id("device", "veyra_device_get_display_assets"), [] { return Bytes{2}; }, 0x20, 2,
       {0xFF, 0xFF, 0xFF, 0xFF}},
      {"get_lcd_draw_datas", function_id("device", "veyra_device_get_lcd_draw_datas"), [] { return le(1, 4); }, 0x22, 0, {}},
      {"set_lcd_draw_data", function_id("device", "veyra_device_set_lcd_draw_data"),
       [rec] { return cat({{0x23, 3}, record(function_id("LcdDrawData", "LcdDrawData_new"), rec)}); }, 0x23, 3, rec},
      {"pull_screen_buffer", function_id("device", "veyra_device_pull_screen_buffer"), [] { return le(16, 4); }, 0x25, 0, {}},
  };
  for (const auto& c : cases) {
    // Adds the operation's name to any failure below, since all the cases share the same lines.
    SCOPED_TRACE(c.name);
    // Taken before the call so that only requests made from here on are looked at.
    const size_t before = keyboard->request_count();
    const Bytes frame = app().call(c.id, cat({text(id), c.arguments()}));
    // Stops the test on an empty frame, because the next line reads its first byte.
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0], 0) << panic_text(frame).value_or(hex(frame));
    ASSERT_TRUE(keyboard->wait_for_requests(before + 1, 2000ms));
    // An operation may send several requests, and only the first is checked.
    const auto request = keyboard->requests_since(before).at(0);
    EXPECT_EQ(request.cmd, c.cmd);
    EXPECT_EQ(request.index, c.index);
    // The size has to be checked first, because std::equal reads as many payload bytes as
    // payload_start has.
    ASSERT_GE(request.payload.size(), c.payload_start.size()) << hex(request.payload);
    EXPECT_TRUE(std::equal(c.payload_start.begin(), c.payload_start.end(), request.payload.begin()))
        << hex(request.payload);
  }
}

TEST_F(EndToEnd, AStatusCallbackErrorIsPrintedAndTheReaderGoesOn) {
  // Shared ownership, because the answerer stays stored in the application after this test has
  // ended.
  auto seen = std::make_shared<std::atomic<int>>(0);
  const Callable failing = app().callable([seen](const Message&) {
    // The increment comes before the comparison, so the first call sees 1 and fails, and every
    // later one succeeds.
    return std::optional<Bytes>(++*seen == 1 ? answer_error("status view is gone") : answer_true());
  });
  EXPECT_EQ(app().call(function_id("device", "veyra_device_sub_device_status_changed"),
                       cat({text(id), le(status_callback(failing), 8)})),
            Bytes{0});
  CapturedStdout captured;
  keyboard->send_broadcast(Bytes{5, 2});
  // Waits for the failing call before sending the next broadcast, so each broadcast has its own
  // call.
  ASSERT_EQ(app().calls(failing.port, 1).size(), 1u);
  keyboard->send_broadcast(Bytes{5, 3});
  const auto calls = app().calls(failing.port, 2);
  ASSERT_EQ(calls.size(), 2u);
  // The second call shows that the error did not stop the delivery of statuses.
  EXPECT_EQ(profile_of(status_in(calls[1])), 3);
  // Requests still get their replies through the same reader.
  Frame effect = success(app().call(function_id("device", "veyra_device_get_led_effect"), text(id)));
  EXPECT_EQ(effect.u8(), 1);
  bridge_handle_release_LedEffect(effect.handle());
  EXPECT_EQ(app().call(function_id("device", "veyra_device_unsub_device_status_changed"), text(id)), Bytes{0});
  // Taken after the second call and two more requests, which gives the message of the first
  // failure time to be printed.
  const std::string out = captured.take();
  EXPECT_NE(out.find("Status callback failed: a callback was not expected to fail: status view is gone"),
            std::string::npos)
      << out;
  // The first call's status was never passed to profile_of(), which would have released it, so its
  // reference is dropped here.
  bridge_handle_release_DeviceStatus(status_in(calls[0]));
}

TEST_F(EndToEnd, AFailingConnectionCallbackLeavesTheOthersAndUnsubscribingRemovesIt) {
  // Only the addresses of these two matter. Without an object callable() uses one address shared
  // by all, and the two callbacks could not be told apart when unsubscribing.
  static const int first_object = 0;
  static const int second_object = 0;
  const Callable failing = app().callable(always(answer_error("list view is gone")), &first_object);
  const Callable healthy = app().callable(always(answer_true()), &second_object);
  // The failing callback is subscribed first. Each one is told at once of the keyboard already
  // plugged in, which is its first call.
  for (const Callable* c : {&failing, &healthy}) {
    EXPECT_EQ(app().call(function_id("device", "sub_connection_changed"), le(connection_callback(*c), 8)), Bytes{0});
    const auto calls = app().calls(c->port, 1);
    ASSERT_EQ(calls.size(), 1u) << "told of the keyboard already there";
    EXPECT_EQ(connection_of(calls[0]), std::make_pair(id, true));
  }

  // The watcher goes past the failing callback to the next one.
  CapturedStdout captured;
  // The number that the bus gives the keyboard, needed to unplug it at the end.
  size_t number = 0;
  World::get().plug(sim::Model::Sixty, "E2E-60", &number);
  const auto healthy_calls = app().calls(healthy.port, 2);
  // Taken only once the healthy callback has its second call, and before the assertions, so that
  // what they print is not captured.
  const std::string out = captured.take();
  ASSERT_EQ(healthy_calls.size(), 2u);
  const auto plugged = connection_of(healthy_calls[1]);
  const std::string sixty = plugged.first;
  EXPECT_TRUE(plugged.second);
  EXPECT_NE(sixty, id);
  ASSERT_EQ(app().calls(failing.port, 2).size(), 2u);
  EXPECT_NE(out.find("Connection listener failed: a callback was not expected to fail: list view is gone"),
            std::string::npos)
      << out;

  // A callback object made over the same application function ends the subscription: the
  // subscribed one hears of both keyboards as gone, then the library lets go of both.
  for (const Callable* c : {&failing, &healthy}) {
    // A new callable with a port and a token of its own, but over the same object address as the
    // subscribed one. That address is what has to match for the subscription to end.
    const Callable again = app().callable(always(answer_true()), c == &failing ? &first_object : &second_object);
    EXPECT_EQ(app().call(function_id("device", "unsub_connection_changed"), le(connection_callback(again), 8)), Bytes{0});
    // Four calls in all: the TKL keyboard at subscription, the second keyboard when plugged in,
    // and one call for each of the two as gone.
    const auto calls = app().calls(c->port, 4);
    ASSERT_EQ(calls.size(), 4u);
    // Compared as a set, because the order in which the two keyboards are reported as gone does
    // not matter.
    const std::set<std::pair<std::string, bool>> gone{connection_of(calls[2]), connection_of(calls[3])};
    EXPECT_EQ(gone, (std::set<std::pair<std::string, bool>>{{id, false}, {sixty, false}}));
    EXPECT_TRUE(app().released(c->port, c->token));
    // The object made just for unsubscribing has to be let go of as well, and the next check shows
    // that it was never called.
    EXPECT_TRUE(app().released(again.port, again.token));
    EXPECT_TRUE(app().calls(again.port, 1, 0ms).empty());
  }

  // The keyboard leaves: only the session's callback hears of it.
  World::get().bus->unplug(number);
  ASSERT_TRUE(test::eventually([&] {
    // With a count of 0 this takes the calls as they are now; eventually() does the repeating.
    const auto calls = app().calls(session().connections.port, 0, 0ms);
    return std::any_of(calls.begin(), calls.end(), [&](const Message& m) {
      return connection_of(m) == std::make_pair(sixty, false);
    });
  }));
  // Asks for a fifth call that must not come, so it waits out the full 100 ms; the next line needs
  // no further wait.
  EXPECT_EQ(app().calls(failing.port, 5, 100ms).size(), 4u);
  EXPECT_EQ(app().calls(healthy.port, 5, 0ms).size(), 4u);
}

// Last in this program: it shuts the application's messaging down and binds it again.
TEST_F(EndToEnd, AfterTheApplicationShutDownCallbacksFailAtOnceAndTheReaderGoesOn) {
  // Returning nothing leaves the call open, so the library keeps waiting for its answer until the
  // shutdown ends the wait.
  const Callable silent = app().callable([](const Message&) { return std::optional<Bytes>(); });
  EXPECT_EQ(app().call(function_id("device", "veyra_device_sub_device_status_changed"),
                       cat({text(id), le(status_callback(silent), 8)})),
            Bytes{0});
  CapturedStdout captured;
  keyboard->send_broadcast(Bytes{5, 2});
  const auto calls = app().calls(silent.port, 1);
  ASSERT_EQ(calls.size(), 1u) << "the reader waits for this call";

  // The export returns a function, which is then called with a null argument; that second call is
  // the shutdown itself.
  bridge_create_shutdown_callback()(nullptr);
  // The waiting call fails, and so does the call of the next broadcast, at once: the reader
  // reads on to the broadcast after it. (The status changes before its callback is called,
  // so seeing profile 4 tells that the call of profile 3 has ended.)
  keyboard->send_broadcast(Bytes{5, 3});
  EXPECT_TRUE(test::eventually([&] { return live_profile(id) == 3; }));
  keyboard->send_broadcast(Bytes{5, 4});
  EXPECT_TRUE(test::eventually([&] { return live_profile(id) == 4; }));

  // The call of profile 4 may still come after the messaging is bound again: answer it.
  app().set_answerer(silent.port, always(answer_true()));
  // Bound only after the answerer was replaced, so a call posted from now on meets one that
  // answers and does not leave the reader waiting.
  app().bind();
  Frame effect = success(app().call(function_id("device", "veyra_device_get_led_effect"), text(id)));
  EXPECT_EQ(effect.u8(), 1);
  if (effect.bytes().size() >= 13) bridge_handle_release_LedEffect(effect.handle());
  // Unsubscribed before the output is taken, so that this callback hears of no later broadcast.
  EXPECT_EQ(app().call(function_id("device", "veyra_device_unsub_device_status_changed"), text(id)), Bytes{0});
  const std::string out = captured.take();
  const std::string failed = "Status callback failed: the application shut down before it answered";
  // The message must occur twice: once for the call that was waiting at the shutdown and once for
  // a later one. The second search starts one character on, or it would find the first again.
  const size_t first = out.find(failed);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(failed, first + 1), std::string::npos) << "the later call failed too\n" << out;
  const auto after = app().calls(silent.port, 2, 0ms);
  // Starts at 1 because call 0 is the one of profile 2. There may be no later call at all, in
  // which case the loop checks nothing.
  for (size_t i = 1; i < after.size(); ++i) {
    EXPECT_EQ(profile_of(status_in(after[i])), 4) << "the call made while shut down was never posted";
  }
  // Call 0 was never read through profile_of(), so the reference to its status is still held and
  // is released here.
  bridge_handle_release_DeviceStatus(status_in(calls[0]));
}

}  // namespace
}  // namespace quillon::e2e
