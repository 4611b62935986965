// The HID layer's, the input recorder's and the report decoder's functions through the
// exports, over keyboards on the simulated bus: listeners that the application answers, also
// with errors (printed; the reader, watcher or recorder goes on), reference ownership of the
// callback objects, report writes, and the report decoder's handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api/input_recorder.h"
#include "bridge_generated/bodies_host.h"
#include "testing/eventually.h"
#include "testing/host_input/fake_input_source.h"
#include "testing/sim_keyboard/sim_keyboard.h"
#include "wire_fixture.h"

extern "C" void bridge_handle_release_SafeCallback2u128Vecu8(uintptr_t id);
extern "C" void bridge_handle_retain_SafeCallback2u128bool(uintptr_t id);

namespace quillon::bridge::test {
namespace {

using namespace std::chrono_literals;

const Bytes kYes{0, 1};
const Bytes kBoom = cat({{1}, text("boom\n\nat listener")});
constexpr std::string_view kBoomFailure = "a callback was not expected to fail: boom\\n\\nat listener";

// Standard output from construction to text(); given back also when a test fails early.
class CapturedStdout {
 public:
  CapturedStdout() { ::testing::internal::CaptureStdout(); }
  ~CapturedStdout() {
    if (!taken_) (void)::testing::internal::GetCapturedStdout();
  }
  std::string text() {
    taken_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

// Starts a primary call; its reply arrives on the answered port.
QuillonPort start_primary(int32_t id, const Bytes& args) {
  const QuillonPort port = new_port();
  bridge_dispatch_primary(id, port, library_buffer(args), static_cast<int32_t>(args.size()),
                          static_cast<int32_t>(args.size()));
  return port;
}

// The next callback call posted to `port` (release messages skipped).
std::optional<Posted> next_call(QuillonPort port, std::chrono::milliseconds limit = 5s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  static std::mutex mutex;
  static std::map<QuillonPort, std::deque<Posted>> pending;
  std::lock_guard lock(mutex);
  auto& queue = pending[port];
  while (queue.empty()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return std::nullopt;
    for (auto& p : take_posts(port, 1, std::chrono::duration_cast<std::chrono::milliseconds>(until - now))) {
      if (p.kind == QUILLON_MESSAGE_ARRAY && !p.items.empty() && p.items[0].integer == 1) {
        queue.push_back(std::move(p));
      }
    }
  }
  Posted call = std::move(queue.front());
  queue.pop_front();
  return call;
}

// Answers every callback call posted to `port` until the reply of the call started on
// `reply` arrives; answers that reply.
Bytes answer_until_reply(QuillonPort port, QuillonPort reply,
                         const std::function<Bytes(const Posted&)>& answer) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    auto frames = take_posts(reply, 1, 0ms);
    if (!frames.empty()) return frames[0].bytes;
    if (auto call = next_call(port, 20ms)) answer_call(*call, answer(*call));
  }
  ADD_FAILURE() << "no reply on port " << reply;
  return {};
}

// A callback object made through its maker over a new token for `object` on `port`.
uint64_t make_callback(const char* maker, void* object, QuillonPort port) {
  const int64_t token = bridge_host_handle_encode(object, port);
  return handle_of(call_sync(function_id(maker), le(static_cast<uint64_t>(token), 8)));
}

class HostBodies : public WireTest {
 protected:
  void SetUp() override {
    WireTest::SetUp();
    static std::once_flag started;
    std::call_once(started, [] { ASSERT_EQ(call_primary(function_id("hid_api", "init_app"), {}), success()); });
  }

  // Plugs a keyboard and waits until the HID layer lists it; answers its id.
  static std::pair<size_t, DeviceId> plug(const std::string& serial) {
    const auto before = hid_host().list_device_ids();
    const size_t n = wire_bus().plug(sim::SimKeyboard::config(sim::Model::Tkl, serial));
    DeviceId id;
    EXPECT_TRUE(::quillon::test::eventually([&] {
      for (const auto& d : hid_host().list_device_ids()) {
        if (std::find(before.begin(), before.end(), d) == before.end()) {
          id = d;
          return true;
        }
      }
      return false;
    }));
    return {n, id};
  }
};

TEST_F(HostBodies, ReportListenersRunOnTheReaderOneAfterAnotherAndOutliveTheirHandle) {
  const auto [n, device] = plug("REPORTS-1");
  const auto iface = wire_bus().interface(n, 0);
  int object_a = 0, object_b = 0;
  const QuillonPort port_a = new_port(), port_b = new_port();
  const uint64_t a = make_callback("create_safe_callback_u128_vecu8", &object_a, port_a);
  const uint64_t b = make_callback("create_safe_callback_u128_vecu8", &object_b, port_b);
  const int32_t add = function_id("hid_device_add_report_listener");
  const int32_t remove = function_id("hid_device_remove_report_listener");
  const Bytes id_text = text(device.to_decimal());
  ASSERT_EQ(call_primary(add, cat({id_text, by_ref<SafeCallback2u128Vecu8>(a)})), success());
  ASSERT_EQ(call_primary(add, cat({id_text, by_ref<SafeCallback2u128Vecu8>(b)})), success());
  // The application lets b's handle go: the library's own reference keeps the listener.
  bridge_handle_release_SafeCallback2u128Vecu8(b);
  EXPECT_EQ(handle_table<SafeCallback2u128Vecu8>().count(b), std::nullopt);
  EXPECT_EQ(handle_table<SafeCallback2u128Vecu8>().count(a), 1);

  CapturedStdout captured;
  iface->push_input({0x21, 1, 2, 3});
  iface->push_input({0x21, 4, 5, 6});
  // First report: a fails, b is still called; second report: both again.
  auto first_a = next_call(port_a);
  ASSERT_TRUE(first_a);
  EXPECT_EQ(first_a->items.at(3).text, device.to_decimal());
  EXPECT_EQ(Bytes(first_a->items.at(4).bytes.begin(), first_a->items.at(4).bytes.begin() + 4),
            (Bytes{0x21, 1, 2, 3}));
  answer_call(*first_a, kBoom);
  auto first_b = next_call(port_b);
  ASSERT_TRUE(first_b);
  answer_call(*first_b, kYes);
  auto second_a = next_call(port_a);
  ASSERT_TRUE(second_a);
  EXPECT_EQ(second_a->items.at(4).bytes.at(1), 4);
  answer_call(*second_a, kYes);
  auto second_b = next_call(port_b);
  ASSERT_TRUE(second_b);
  answer_call(*second_b, kYes);
  const std::string out = captured.text();
  EXPECT_NE(out.find("Report listener failed: " + std::string(kBoomFailure)), std::string::npos) << out;

  // Removing a drops the library's reference; the application's handle still works.
  ASSERT_EQ(call_primary(remove, cat({id_text, by_ref<SafeCallback2u128Vecu8>(a)})), success());
  EXPECT_EQ(handle_table<SafeCallback2u128Vecu8>().count(a), 1);
  iface->push_input({0x21, 7, 8, 9});
  auto third_b = next_call(port_b);
  ASSERT_TRUE(third_b);
  answer_call(*third_b, kYes);
  EXPECT_FALSE(next_call(port_a, 300ms));
  // The application's release is the last reference: the token goes back to the application.
  const int64_t token_a = first_a->items.at(1).integer;
  bridge_handle_release_SafeCallback2u128Vecu8(a);
  const auto released = take_posts(port_a, 1);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].items.at(0).integer, 0);
  EXPECT_EQ(released[0].items.at(1).integer, token_a);
  wire_bus().unplug(n);
}

TEST_F(HostBodies, ConnectionListenersHearOfEveryKeyboardAndGoOnAfterAnError) {
  const auto [first_n, first] = plug("CONNECT-1");
  int object = 0;
  const QuillonPort port = new_port();
  const size_t before = connection_subscriptions(hid_host());
  const int32_t sub = function_id("hid_api", "sub_connection_changed");
  const int32_t unsub = function_id("hid_api", "unsub_connection_changed");

  // A callback object whose handle the application duplicated cannot be taken over.
  const uint64_t shared = make_callback("create_safe_callback_u128_bool", &object, port);
  bridge_handle_retain_SafeCallback2u128bool(shared);
  const auto refused = panic_text(call_primary(sub, handle_arg(shared)));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("more than one reference"), std::string::npos) << *refused;
  EXPECT_EQ(connection_subscriptions(hid_host()), before);
  handle_table<SafeCallback2u128bool>().release(shared);

  CapturedStdout captured;
  const uint64_t cb = make_callback("create_safe_callback_u128_bool", &object, port);
  const QuillonPort reply = start_primary(sub, handle_arg(cb));
  // Every keyboard already present is announced first; an error answer does not stop it.
  std::vector<std::string> announced;
  EXPECT_EQ(answer_until_reply(port, reply, [&](const Posted& call) {
              EXPECT_TRUE(call.items.at(4).boolean);
              announced.push_back(call.items.at(3).text);
              return announced.size() == 1 ? kBoom : kYes;
            }),
            success());
  EXPECT_NE(std::find(announced.begin(), announced.end(), first.to_decimal()), announced.end());
  EXPECT_EQ(handle_table<SafeCallback2u128bool>().count(cb), std::nullopt);  // taken over
  EXPECT_EQ(connection_subscriptions(hid_host()), before + 1);

  // The watcher announces a new keyboard; its error answer does not stop the watcher, which
  // announces the next one and the removal.
  const size_t second_n = wire_bus().plug(sim::SimKeyboard::config(sim::Model::Tkl, "CONNECT-2"));
  auto added = next_call(port);
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->items.at(4).boolean);
  const std::string second = added->items.at(3).text;
  answer_call(*added, kBoom);
  wire_bus().unplug(second_n);
  auto removed = next_call(port);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->items.at(3).text, second);
  EXPECT_FALSE(removed->items.at(4).boolean);
  answer_call(*removed, kYes);
  const std::string out = captured.text();
  EXPECT_NE(out.find("Connection listener failed: " + std::string(kBoomFailure)), std::string::npos)
      << out;

  // Unsubscribing with another callback object over the same application object removes
  // the subscription (the HID layer tells it of the keyboards still present first).
  const uint64_t again = make_callback("create_safe_callback_u128_bool", &object, port);
  const QuillonPort unsub_reply = start_primary(unsub, handle_arg(again));
  EXPECT_EQ(answer_until_reply(port, unsub_reply, [](const Posted& call) {
              EXPECT_FALSE(call.items.at(4).boolean);
              return kYes;
            }),
            success());
  EXPECT_EQ(connection_subscriptions(hid_host()), before);
  const auto [third_n, third] = plug("CONNECT-3");
  EXPECT_FALSE(next_call(port, 1500ms)) << "announced after unsubscribing";
  wire_bus().unplug(third_n);
  wire_bus().unplug(first_n);
}

TEST_F(HostBodies, AnInputEventCallbackErrorIsPrintedAndTheNextEventArrives) {
  testing::FakeInputBus bus;
  InputRecorder recorder(bus.factory());
  int object = 0;
  const QuillonPort port = new_port();
  const uint64_t id = make_callback("create_safe_callback_str", &object, port);
  ASSERT_TRUE(start_input_record_on(recorder, handle_table<SafeCallbackInputEvent>().take(id)));
  ASSERT_TRUE(bus.wait_until_listening(5s));
  CapturedStdout captured;
  const std::chrono::system_clock::time_point at{std::chrono::seconds(1000)};
  bus.push({HostKeyPress{38}, at});
  bus.push({HostKeyRelease{38}, at});
  const int32_t event_type = function_id("InputEvent_auto_accessor_get_event_type");
  for (const auto& [answer, type] : {std::pair{kBoom, 2u}, std::pair{kYes, 3u}}) {
    auto call = next_call(port);
    ASSERT_TRUE(call);
    ASSERT_EQ(call->items.size(), 4u);
    const auto event = static_cast<uint64_t>(call->items[3].items.at(0).integer);
    EXPECT_EQ(call_sync(event_type, by_ref<InputEvent>(event)), cat({{0}, le(type, 4)}));
    handle_table<InputEvent>().release(event);
    answer_call(*call, answer);
  }
  ASSERT_TRUE(bus.wait_until_delivered(5s));
  const std::string out = captured.text();
  EXPECT_NE(out.find("Input event callback failed: " + std::string(kBoomFailure)), std::string::npos)
      << out;
}

TEST_F(HostBodies, ReportsAreWrittenToTheKeyboard) {
  const auto [n, device] = plug("WRITES-1");
  const auto iface = wire_bus().interface(n, 0);
  struct Case {
    const char* fn;
    Bytes bytes;
    Bytes frame;
  };
  const Case cases[] = {
      {"hid_device_send_report", {0x21, 0xAB}, success()},
      {"hid_device_send_report_slice", {0x21, 0xCD}, success()},
      {"hid_device_send_report", {}, cat({{1}, text("HidError { details: \"Data cannot be empty\" }")})},
      {"hid_device_send_report_slice", {0x99, 1}, cat({{1}, text("HidError { details: \"Report id not found\" }")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + hex(c.bytes));
    const size_t writes = iface->write_count();
    EXPECT_EQ(call_primary(function_id(c.fn), cat({text(device.to_decimal()), le(c.bytes.size(), 4), c.bytes})),
              c.frame);
    if (c.frame == success()) {
      ASSERT_TRUE(iface->wait_for_writes(writes + 1, 5s));
      const auto written = iface->written_reports().back();
      EXPECT_EQ(written.size(), 64u);  // padded to the declared report size
      EXPECT_EQ(Bytes(written.begin(), written.begin() + 2), c.bytes);
    } else {
      EXPECT_EQ(iface->write_count(), writes);
    }
  }
  // The firmware transfer is not for this platform: its line, 0, and no progress call.
  int object = 0;
  const QuillonPort port = new_port();
  const uint64_t progress = make_callback("create_safe_callback_f64", &object, port);
  CapturedStdout captured;
  EXPECT_EQ(call_primary(function_id("hid_device_send_firmware"),
                         cat({text(device.to_decimal()), le(2, 4), {1, 2}, {1, 2, 3, 4, 5, 6},
                              handle_arg(progress)})),
            cat({{0}, le(0, 8)}));
  EXPECT_NE(captured.text().find(
                "Send firmware intended for quick firmware transfer on web. This is not supposed "
                "to be called on desktop"),
            std::string::npos);
  EXPECT_FALSE(next_call(port, 200ms));
  wire_bus().unplug(n);
}

TEST_F(HostBodies, TheDeviceListAndTheFilter) {
  const auto [n, device] = plug("LIST-1");
  const Bytes list = call_primary(function_id("hid_api", "get_device_list"), {});
  ASSERT_GE(list.size(), 5u);
  EXPECT_EQ(list[0], 0);
  const Bytes listed = text(device.to_decimal());
  EXPECT_NE(std::search(list.begin(), list.end(), listed.begin(), listed.end()), list.end());
  const int32_t request = function_id("request_device");
  // A filter of vendor 0 would match every HID device of the machine: refused.
  const auto refused = call_primary(request, cat({le(1, 4), le(0, 2), {0}}));
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused[0], 1) << hex(refused);
  EXPECT_EQ(call_primary(request, cat({le(1, 4), le(0x3710, 2), {0}})), cat({{0}, le(0, 4)}));
  EXPECT_EQ(call_primary(function_id("is_supported"), {}), (Bytes{0, 1}));
  wire_bus().unplug(n);
}

// The report decoder behind its handle: broadcasts to the handler it took over, screen-buffer
// reports into its buffer, the buffer's copy and size, and its codec errors.
TEST_F(HostBodies, AReportDecoderThroughItsHandle) {
  std::mutex mutex;
  std::vector<Bytes> broadcasts;
  const uint64_t handler = new_handle(BroadCastHandler{[&](DeviceId, BroadCast& b) {
    std::lock_guard lock(mutex);
    broadcasts.push_back(b.into_vec().value());
  }});
  const Bytes made = call_primary(function_id("ReportDecoder_new"), cat({text("5"), handle_arg(handler)}));
  const uint64_t decoder = handle_of(made);
  EXPECT_EQ(handle_table<BroadCastHandler>().count(handler), std::nullopt);
  const int32_t join = function_id("ReportDecoder_join");
  const int32_t get = function_id("ReportDecoder_get_screen_buffer");
  const int32_t resize = function_id("ReportDecoder_resize_screen_buffer");
  const uint64_t buffer = new_handle(Vecu8{});
  auto join_report = [&](Bytes report) {
    const uint64_t v = new_handle(Vecu8{std::move(report)});
    const Bytes frame = call_primary(join, cat({by_ref<ReportDecoderHandle>(decoder), by_ref<Vecu8>(v)}));
    handle_table<Vecu8>().release(v);
    return frame;
  };
  auto screen = [&] {
    EXPECT_EQ(call_primary(get, cat({by_ref<ReportDecoderHandle>(decoder), by_ref<Vecu8>(buffer)})),
              success());
    return handle_table<Vecu8>().lookup(buffer)->value.bytes;
  };

  const Bytes payload{0x04, 0x37, 0x00};
  EXPECT_EQ(join_report(sim::frame(0x21, 0x00, 0xFF, 0, payload, 0, true).at(0)), success());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_EQ(Bytes(broadcasts[0].begin(), broadcasts[0].begin() + 3), payload);
  }
  EXPECT_EQ(join_report(sim::frame(0x21, 0x13, 0x25, 0, Bytes{0, 0, 0, 0, 9, 8, 7}, 0, true).at(0)),
            success());
  EXPECT_EQ(screen(), (Bytes{9, 8, 7}));
  EXPECT_EQ(call_primary(resize, cat({by_ref<ReportDecoderHandle>(decoder), le(5, 8)})), success());
  EXPECT_EQ(screen(), (Bytes{9, 8, 7, 0, 0}));
  // A size no keyboard's screen has is refused before memory runs out.
  const auto huge = panic_text(
      call_primary(resize, cat({by_ref<ReportDecoderHandle>(decoder), le(uint64_t{1} << 40, 8)})));
  ASSERT_TRUE(huge);
  EXPECT_NE(huge->find("more than the screen buffer's largest size"), std::string::npos) << *huge;
  EXPECT_EQ(screen(), (Bytes{9, 8, 7, 0, 0}));
  // Three bytes hold no header: the codec's error, tag 0 with the length.
  EXPECT_EQ(join_report({1, 2, 3}), cat({{1}, le(0, 4), le(3, 8)}));
  handle_table<Vecu8>().release(buffer);
  handle_table<ReportDecoderHandle>().release(decoder);
}

}  // namespace
}  // namespace quillon::bridge::test
