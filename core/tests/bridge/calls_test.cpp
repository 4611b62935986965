// Calls through the exports: argument messages, synchronous and primary calls, replies on
// ports, the hand-written bodies, and the shutdown of the application's messaging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/utility.h"
#include "bridge_fixture.h"
#include "testing/eventually.h"
#include "bridge_generated/pools.h"

extern "C" void bridge_handle_release_LedData(uintptr_t id);

namespace quillon::bridge::test {
namespace {

using namespace std::chrono_literals;

TEST(Pools, HaveAtLeastFourThreadsAndOnePerProcessor) {
  struct Case {
    unsigned reported;
    size_t threads;
  };
  // The reported count is used from 4 upwards: 3 gives 4 and 6 gives 6. Zero is a real input,
  // since the standard library may report 0 when the number of processors is unknown.
  const Case cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {6, 6}, {64, 64}};
  for (const auto& c : cases) EXPECT_EQ(pool_threads(c.reported), c.threads) << c.reported;
  EXPECT_GE(worker_pool().threads(), 4u);
  EXPECT_GE(async_runtime().threads(), 4u);
  // Two separate pools, so bodies that block one do not take threads from the other.
  EXPECT_NE(&worker_pool(), &async_runtime());
}

class SyncCalls : public BridgeTest {};

// The argument message: its lengths are checked, its bytes must be read exactly, and the
// buffer is freed in every case (the sanitizer build checks that).
TEST_F(SyncCalls, ArgumentMessagesAreCheckedAndAlwaysFreed) {
  const int32_t lib_name = function_id("get_lib_name");
  const int32_t from_uuid = function_id("veyra_device_from_uuid");
  const Bytes name = success(text("quillon_core"));
  struct Case {
    const char* what;
    int32_t id;
    Bytes data;
    int32_t capacity;
    int32_t length;
    std::optional<Bytes> frame;  // absent: a panic frame
  };
  // text() puts a 4-byte length in front, so "+007" fills 8 bytes and comes back as plain "7".
  // With "17" the message has 6 bytes but only 5 are announced, which cuts off the last digit. The
  // 16 bytes of 0xEE lie beyond data length 0 and must not be read as arguments.
  const Case cases[] = {
      {"no arguments", lib_name, {}, 0, 0, name},
      {"capacity beyond the data", lib_name, Bytes(16, 0xEE), 16, 0, name},
      {"one byte too many", lib_name, {0}, 1, 1, std::nullopt},
      {"a device id", from_uuid, text("+007"), 8, 8, success(text("7"))},
      {"one byte too few", from_uuid, text("17"), 6, 5, std::nullopt},
      {"one byte too many after the id", from_uuid, cat({text("1"), {0}}), 6, 6, std::nullopt},
      {"data length above capacity", from_uuid, text("1"), 5, 6, std::nullopt},
      {"negative data length", from_uuid, text("1"), 5, -1, std::nullopt},
      {"negative capacity", lib_name, {}, -4, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    Bytes sized = c.data;
    // A negative capacity cannot size a vector, so the buffer is empty then; the export still
    // receives the negative number itself.
    sized.resize(static_cast<size_t>(std::max(c.capacity, 0)));
    const QuillonSyncResult r = bridge_dispatch_sync(c.id, library_buffer(sized), c.capacity, c.length);
    // Copied before the result is freed, since the checks below still need the bytes.
    const Bytes frame(r.data, r.data + r.length);
    bridge_free_sync_result_bytes(r);
    if (c.frame) {
      EXPECT_EQ(frame, *c.frame) << c.what << ": " << hex(frame);
    } else {
      EXPECT_TRUE(panic_text(frame)) << c.what << ": " << hex(frame);
    }
  }
  // A null buffer without data is an empty argument message.
  const QuillonSyncResult r = bridge_dispatch_sync(lib_name, nullptr, 0, 0);
  EXPECT_EQ(Bytes(r.data, r.data + r.length), name);
  bridge_free_sync_result_bytes(r);
}

TEST_F(SyncCalls, APanicLeavesTheNextCallUnaffected) {
  const int32_t from_uuid = function_id("veyra_device_from_uuid");
  // Failing and succeeding calls alternate, so every failure but the last is followed by a success
  // and then another failure.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call_sync(from_uuid, text("1e3")),
              panic_of("invalid device id \"1e3\": not a decimal number below 2^128"));
    EXPECT_EQ(call_sync(from_uuid, text("12")), success(text("12")));
  }
}

TEST_F(SyncCalls, BodiesOfTheLibrarysOwnQuestions) {
  const std::string max = "340282366920938463463374607431768211455";
  const Bytes unknown = text("1");  // no such keyboard is connected
  struct Case {
    const char* name;
    Bytes arguments;
    Bytes frame;
  };
  // The largest id, 2^128 - 1, must come back digit for digit. For a keyboard that is not
  // connected these functions answer with defaults, such as 0 for both ids and 0x21 as the report
  // id, and not with an error.
  const Case cases[] = {
      {"get_lib_name", {}, success(text("quillon_core"))},
      {"debug_log", text("a line from the application"), success()},
      {"veyra_device_get_uuid", text(max), success(text(max))},
      {"veyra_device_pid", unknown, success(le(0, 2))},
      {"veyra_device_vid", unknown, success(le(0, 2))},
      {"veyra_device_has_report_id", cat({unknown, {0x22}}), success({0})},
      {"veyra_device_is_hispeed", unknown, success({0})},
      {"veyra_device_get_report_id", unknown, success({0x21})},
      {"veyra_device_get_product_name", unknown, success({0})},
      {"hid_device_available", unknown, success({0})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_sync(function_id(c.name), c.arguments), c.frame) << c.name;
  }
  const Bytes version = call_sync(function_id("get_lib_version"), {});
  // Only the success action is checked, so a new version number does not break the test.
  EXPECT_EQ(version.at(0), 0);
  const auto pid = call_sync(function_id("hid_device_pid"), unknown);
  ASSERT_FALSE(pid.empty());
  // Unlike veyra_device_pid above, which answers 0 for the same unknown device, this function
  // reports an error with action 1.
  EXPECT_EQ(pid[0], 1) << "a HidError result: " << hex(pid);
}

TEST_F(SyncCalls, EveryStatusSnapshotIsANewHandle) {
  const int32_t get_status = function_id("veyra_device_get_status");
  // by_ref adds a reference for each call below and the call drops it, so the one reference from
  // here stays until the release at the end.
  const uint64_t a = handle_of(call_sync(get_status, text("1")));
  const uint64_t b = handle_of(call_sync(get_status, text("1")));
  EXPECT_NE(a, b);
  // A fresh record: 1600 levels, refreshed.
  const Bytes levels = call_sync(function_id("DeviceStatus_auto_accessor_get_levels"),
                                 by_ref<DeviceStatus>(a));
  // One action byte, a 4-byte count and 1600 levels of 2 bytes each: 3205 bytes.
  EXPECT_EQ(levels.size(), 1u + 4 + 1600 * 2);
  EXPECT_EQ(call_sync(function_id("DeviceStatus_auto_accessor_get_levels_refreshed"),
                      by_ref<DeviceStatus>(b)),
            success({1}));
  // A setter takes a boolean byte 2 as true.
  EXPECT_EQ(call_sync(function_id("DeviceStatus_auto_accessor_set_levels_refreshed"),
                      cat({by_ref<DeviceStatus>(b), {0}})),
            success());
  // Setter and getter are separate calls, so the value must have been stored in the shared record
  // and not in a copy.
  EXPECT_EQ(call_sync(function_id("DeviceStatus_auto_accessor_get_levels_refreshed"),
                      by_ref<DeviceStatus>(b)),
            success({0}));
  EXPECT_EQ(call_sync(function_id("DeviceStatus_auto_accessor_set_levels_refreshed"),
                      cat({by_ref<DeviceStatus>(b), {2}})),
            success());
  EXPECT_EQ(call_sync(function_id("DeviceStatus_auto_accessor_get_levels_refreshed"),
                      by_ref<DeviceStatus>(b)),
            success({1}));
  for (const uint64_t h : {a, b}) handle_table<DeviceStatus>().release(h);
}

// Members whose C++ types differ from the bridge's (points and colours as structs and arrays)
// are reached through their bodies.
TEST_F(SyncCalls, PairsAndTriplesReachTheirRecords) {
  const uint64_t cfg = new_handle(GamePadCfg(RwBytes::new_(Bytes(56, 0))));
  // The arguments are the handle, the index 1 as 8 bytes, and an optional pair: 1 for present,
  // then 9 and 200. The reply has the same optional form.
  EXPECT_EQ(call_sync(function_id("GamePadCfg_point"),
                      cat({by_ref<GamePadCfg>(cfg), le(1, 8), {1, 9, 200}})),
            success({1, 9, 200}));
  // The single 0 marks the optional argument as absent, so this call only reads the points.
  const Bytes points = call_sync(function_id("GamePadCfg_points"), cat({by_ref<GamePadCfg>(cfg), {0}}));
  // Action, presence byte, 4-byte count and 8 points of 2 bytes: 22 bytes.
  ASSERT_EQ(points.size(), 1u + 1 + 4 + 8 * 2) << hex(points);
  // The points start at byte 6. Point 0 is still 0, 0 and point 1 holds the 9, 200 set above, so
  // the index counts from zero.
  EXPECT_EQ(Bytes(points.begin() + 6, points.begin() + 10), (Bytes{0, 0, 9, 200}));
  const uint64_t led = new_handle(LedData(RwBytes::new_(Bytes(8, 0))));
  EXPECT_EQ(call_sync(function_id("LedData_color"), cat({by_ref<LedData>(led), {1, 10, 20, 30}})),
            success({1, 10, 20, 30}));
  // Reads the raw record to show where the colour went: bytes 4 to 6 of the 8, with the others
  // untouched.
  EXPECT_EQ(handle_table<LedData>().lookup(led)->value.auto_accessor_get_bytes().into_vec().value(),
            (Bytes{0, 0, 0, 0, 10, 20, 30, 0}));
  handle_table<GamePadCfg>().release(cfg);
  handle_table<LedData>().release(led);
}

class PrimaryCalls : public BridgeTest {};

TEST_F(PrimaryCalls, WorkerPoolBodies) {
  const std::string invalid = "UTF-8转换失败: invalid utf-8 sequence of 1 bytes from index 0";
  const std::string wrong_length = "data 数据长度错误: 期望 4, 实际 3";
  struct Case {
    const char* name;
    Bytes arguments;
    Bytes frame;
  };
  // An error frame is the action 1, a 4-byte error number and the text. In the bytes C3 28 the
  // first opens a two-byte sequence that 28 cannot continue, hence one invalid byte at index 0.
  // The length check gets 3 bytes of data and expects 3 in one case and 4 in the other.
  const Case cases[] = {
      {"hid_error_new", text("abc"), success(text("abc"))},
      {"hid_report_descriptor_new", {}, success(Bytes(12, 0))},
      {"hid_device_new", text("+05"), success(text("5"))},
      {"safe_string_from_utf8", le(0, 4), success(text(""))},
      {"safe_string_from_utf8", cat({le(2, 4), {0xC3, 0x28}}), cat({{1}, le(5, 4), text(invalid)})},
      {"validate_data_length", cat({le(3, 4), {1, 2, 3}, le(3, 8), text("data")}), success()},
      {"validate_data_length", cat({le(3, 4), {1, 2, 3}, le(4, 8), text("data")}),
       cat({{1}, le(6, 4), text(wrong_length)})},
      {"log_performance", cat({text("quick"), le(5, 8)}), success()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_primary(function_id(c.name), c.arguments), c.frame) << c.name;
  }
  const Bytes now = call_primary(function_id("now_millis"), {});
  // The action and an 8-byte count of milliseconds; the reader below starts after the action.
  ASSERT_EQ(now.size(), 9u);
  Reader r(now.data() + 1, 8);
  EXPECT_GT(r.u64(), uint64_t{1'600'000'000'000});  // after September 2020
  const uint64_t empty = handle_of(call_primary(function_id("KeyData_empty"), {}));
  EXPECT_EQ(call_sync(function_id("KeyData_key_mode"), cat({by_ref<KeyData>(empty), {0}})),
            success({0}));  // every field of an empty record is absent
  handle_table<KeyData>().release(empty);
}

TEST(Utility, MillisecondsSinceTheEpoch) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(millis_since_epoch(epoch), 0u);
  // A time before the epoch gives 0 and does not wrap round to a huge unsigned number.
  EXPECT_EQ(millis_since_epoch(epoch - 1s), 0u);
  // 90 s and 1999 µs are 90001.999 ms; the fraction is cut off, not rounded.
  EXPECT_EQ(millis_since_epoch(epoch + 90s + 1999us), 90'001u);
}

TEST_F(PrimaryCalls, ArgumentsThatDoNotDecodeAreAnsweredOnThePort) {
  const int32_t led_effect = function_id("veyra_device_get_led_effect");
  // The arguments fail to decode before there is any result, yet the caller waits on its port, so
  // the panic has to be posted there too.
  EXPECT_EQ(call_primary(led_effect, text("not a number")),
            panic_of("invalid device id \"not a number\": not a decimal number below 2^128"));
  // text("5") takes 5 bytes and the extra 0 makes 6, the two numbers that the message names.
  const auto extra = panic_text(call_primary(led_effect, cat({text("5"), {0}})));
  ASSERT_TRUE(extra);
  EXPECT_NE(extra->find("arguments end at 5 but the message holds 6 bytes"), std::string::npos);
  const QuillonPort port = new_port();
  // A null buffer that claims 3 bytes of data must be answered with a panic, not read.
  bridge_dispatch_primary(led_effect, port, nullptr, 0, 3);
  EXPECT_TRUE(panic_text(take_frame(port)));
}

// A held record lock shows when the body runs: the export returns before it, and a later
// call overtakes the blocked one.
TEST_F(PrimaryCalls, ReturnBeforeTheBodyRunsAndReplyInAnyOrder) {
  const uint64_t led = new_handle(LedData(RwBytes::new_(Bytes(8, 0))));
  auto object = handle_table<LedData>().lookup(led);
  // The body needs this lock, so it stays blocked until the unlock below. The dispatch must still
  // return, since this same thread does the unlocking.
  object->lock().lock();
  const QuillonPort slow = new_port();
  const Bytes arguments = cat({by_ref<LedData>(led), {1, 2, 1, 3}});
  bridge_dispatch_primary(function_id("LedData_led_color_speed"), slow, library_buffer(arguments),
                          static_cast<int32_t>(arguments.size()), static_cast<int32_t>(arguments.size()));
  const QuillonPort quick = new_port();
  bridge_dispatch_primary(function_id("now_millis"), quick, nullptr, 0, 0);
  // The pool has at least 4 threads, so one blocked body leaves room for this call to finish
  // first.
  EXPECT_EQ(take_frame(quick).size(), 9u);
  EXPECT_TRUE(nothing_posted(slow, 50ms));
  // Has to come before the wait on the slow port; with the lock still held no reply would arrive
  // there.
  object->lock().unlock();
  // Two optional values, 2 and 3, each behind a presence byte; the first of them is what
  // led_mode() gives below.
  EXPECT_EQ(take_frame(slow), success({1, 2, 1, 3}));
  EXPECT_EQ(object->value.led_mode(), 2);
  // Read straight after the reply without polling, so the call has to drop its reference before it
  // posts.
  EXPECT_EQ(handle_table<LedData>().count(led), 1);  // the call's reference is gone
  // Lets go of the test's own pointer first, so that the release below is not outlived by it.
  object.reset();
  bridge_handle_release_LedData(led);
}

// A port that refuses the reply: the library frees the frame itself (sanitizer build).
TEST_F(PrimaryCalls, ARefusedReplyIsFreed) {
  ::testing::internal::CaptureStdout();
  // collect_post returns false for a port below 0, which is how the refusal comes about. text("x")
  // is 4 length bytes and one character, hence 5.
  bridge_dispatch_primary(function_id("hid_error_new"), -5, library_buffer(text("x")), 5, 5);
  // Nothing is ever queued for this port, so the full 200 ms pass. That gives the pool thread time
  // to run the body and write its line before the capture ends.
  EXPECT_TRUE(nothing_posted(-5, 200ms));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("port -5 did not take a call's result"), std::string::npos) << out;
}

class Shutdown : public BridgeTest {
 protected:
  // The test leaves posting switched off, so the post function is stored again for whatever runs
  // next.
  void TearDown() override { bridge_store_post_function(&collect_post); }
};

TEST_F(Shutdown, PostsAreDroppedOnceTheLastCallbackRan) {
  QuillonShutdownCallback first = bridge_create_shutdown_callback();
  QuillonShutdownCallback second = bridge_create_shutdown_callback();
  ASSERT_NE(first, nullptr);
  first(nullptr);
  // One of the two callbacks is still outstanding, so replies keep arriving after the first has
  // run.
  EXPECT_EQ(call_primary(function_id("hid_error_new"), text("still")), success(text("still")));

  // A call still running when the host ends completes without posting.
  const uint64_t led = new_handle(LedData(RwBytes::new_(Bytes(8, 0))));
  auto object = handle_table<LedData>().lookup(led);
  object->lock().lock();
  const QuillonPort port = new_port();
  const Bytes arguments = cat({by_ref<LedData>(led), {0}});
  bridge_dispatch_primary(function_id("LedData_led_color_speed"), port, library_buffer(arguments),
                          static_cast<int32_t>(arguments.size()), static_cast<int32_t>(arguments.size()));
  // Runs while the body is still blocked on the lock, so the body finishes only after posting has
  // ended. The callback must not wait for running calls, because this thread unlocks only after it
  // returns.
  second(nullptr);
  object->lock().unlock();
  const QuillonPort later = new_port();
  // text("gone") is 4 length bytes and 4 characters, hence 8. This call starts after the shutdown,
  // the other one before it.
  bridge_dispatch_primary(function_id("hid_error_new"), later, library_buffer(text("gone")), 8, 8);
  EXPECT_TRUE(nothing_posted(port, 200ms));
  EXPECT_TRUE(nothing_posted(later, 50ms));
  // With no reply to wait for, the end of the blocked call shows only in its dropped reference:
  // the count falls from 2 to 1 on a pool thread, so it has to be polled.
  EXPECT_TRUE(::quillon::test::eventually([&] { return handle_table<LedData>().count(led) == 1; }));

  // One call more than were handed out changes nothing.
  ::testing::internal::CaptureStdout();
  second(nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("called more often"), std::string::npos);
  object.reset();
  bridge_handle_release_LedData(led);
}

}  // namespace
}  // namespace quillon::bridge::test
