// The HID, input-recording, gamepad and utility calls of the application against the
// simulated build: raw report traffic with a simulated keyboard, the private X server's input
// and monitors, and SDL's virtual game controllers (the library and this program share one
// SDL).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim_support/sim_fixture.h"
#include "testing/host_input/virtual_gamepad.h"

namespace quillon::testing {
namespace {

using namespace client;
using namespace std::chrono_literals;

TEST(HidCalls, HidIsSupported) { EXPECT_TRUE(awaitValue(hid_api::isSupported())); }

// A device-information request as the keyboard's framing has it, written by hand: report id,
// echo 0 (the keyboard checks no checksum then), checksum 0, length 4 with status 0, command
// 0, index 0, padded to the 64 bytes of report 0x21. The low 8 bits of each value are sent.
std::vector<uint8_t> deviceInfoRequest() {
  std::vector<uint8_t> report(64, 0);
  report[0] = 0x21;
  report[4] = 4;
  return report;
}

TEST(HidCalls, RawReportsReachTheListenerUntilItIsRemoved) {
  const DeviceId id = tklId();
  const HidDevice hid(id);
  EXPECT_EQ(hid.pid(), kTklPid);
  EXPECT_TRUE(hid.hasReportId(0x21));
  EXPECT_TRUE(hid.hasReportId(0x22));
  EXPECT_FALSE(hid.hasReportId(0x02));

  struct Seen {
    DeviceId id;
    Bytes report;
    bool on_loop;
  };
  std::vector<Seen> seen;
  auto listener = utility::createSafeCallbackU128Vecu8([&](DeviceId from, Bytes report) {
    seen.push_back({from, std::move(report), onLoopThread()});
    return true;
  });
  ASSERT_NE(listener, nullptr);
  awaitValue(hid.addReportListener(*listener));
  EXPECT_FALSE(listener->opaque().isDisposed()) << "passed by reference";

  awaitValue(hid.sendReport(deviceInfoRequest()));
  ASSERT_TRUE(runUntil([&] {
    return std::any_of(seen.begin(), seen.end(),
                       [](const Seen& s) { return s.report.size() > 8 && s.report[6] == 0x00; });
  }));
  const auto reply = std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
    return s.report.size() > 8 && s.report[6] == 0x00;
  });
  EXPECT_EQ(reply->id, id);
  EXPECT_TRUE(reply->on_loop);
  EXPECT_EQ(reply->report[0], 0x21);
  EXPECT_EQ(reply->report[8], kTklModelCode) << "the TKL's model code, first byte of the payload";
  EXPECT_EQ(reply->report[10], 0x83) << "firmware 1.2.3";

  awaitValue(hid.removeReportListener(*listener));
  seen.clear();
  awaitValue(hid.sendReport(deviceInfoRequest()));
  processFor(200ms);
  EXPECT_TRUE(seen.empty()) << "a removed listener hears nothing";
}

TEST(HidCalls, FailuresAreHidErrors) {
  const HidDevice unknown(DeviceId{0, 0x1234});
  EXPECT_THROW(unknown.pid(), HidError);
  EXPECT_FALSE(unknown.hasReportId(0x21)) << "answers false instead of failing";
  EXPECT_EQ(VeyraDevice(unknown.id()).pid(), 0) << "the device handle answers 0 instead";
  auto sent = unknown.sendReport(deviceInfoRequest());
  ASSERT_TRUE(runUntil([&] { return sent.isReady(); }));
  EXPECT_THROW(sent.get(), HidError);

  const HidDevice tkl(tklId());
  auto empty = tkl.sendReport({});
  ASSERT_TRUE(runUntil([&] { return empty.isReady(); }));
  EXPECT_THROW(empty.get(), HidError) << "an empty report";
}

// --- input recording on the private X server

struct SeenInput {
  InputEventType type;
  std::optional<int32_t> key_code;
  std::optional<double> x, y;
  std::optional<int64_t> scroll_x, scroll_y;
  friend bool operator==(const SeenInput&, const SeenInput&) = default;
};

std::ostream& operator<<(std::ostream& os, const SeenInput& s) {
  os << "{" << toString(s.type);
  if (s.key_code) os << " code " << *s.key_code;
  if (s.x) os << " at " << *s.x << "," << s.y.value_or(-1);
  if (s.scroll_x) os << " scroll " << *s.scroll_x << "," << s.scroll_y.value_or(-1);
  return os << "}";
}

TEST(InputRecording, EventsOfTheDisplayReachTheCallbackOnTheEventLoop) {
  auto& sim = SimLibrary::get();
  // The library answers once the capture is up: true on the private display, false without one.
  const bool display = sim.xvfb() != nullptr;
  struct Recorded {
    SeenInput what;
    uint64_t time;
    bool on_loop;
  };
  std::vector<Recorded> events;
  auto callback = input_recorder::createSafeCallbackStr([&](std::shared_ptr<InputEvent> e) {
    events.push_back({{e->eventType(), e->keyCode(), e->mouseX(), e->mouseY(), e->scrollX(),
                       e->scrollY()},
                      e->timeNanosec(),
                      onLoopThread()});
    return true;
  });
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(awaitValue(input_recorder::startInputRecord(*callback)), display);
  EXPECT_TRUE(callback->opaque().isDisposed()) << "passed by value";
  QUILLON_REQUIRE_DISPLAY();

  XClient& x = *sim.xclient();
  const auto moved_to = [&](double px, double py) {
    return std::any_of(events.begin(), events.end(), [&](const Recorded& r) {
      return r.what.type == InputEventType::mouseMove && r.what.x == px && r.what.y == py;
    });
  };
  // The capture starts on a thread of its own: move until a move arrives.
  bool live = false;
  for (int i = 0; i < 200 && !live; ++i) {
    x.move_pointer(1 + i % 2, 1);
    live = runUntil([&] { return moved_to(1 + i % 2, 1); }, 20ms);
  }
  ASSERT_TRUE(live) << "the recording did not start";
  events.clear();

  x.key(38, true);  // A
  x.key(38, false);
  x.move_pointer(300, 200);
  x.button(4, true);  // wheel up
  x.button(4, false);
  x.button(1, true);
  x.button(1, false);
  x.move_pointer(7, 7);  // the end marker
  ASSERT_TRUE(runUntil([&] { return moved_to(7, 7); }));

  std::vector<SeenInput> seen;
  for (const auto& r : events) {
    EXPECT_TRUE(r.on_loop);
    EXPECT_GT(r.time, 0u);
    if (r.what.type == InputEventType::mouseMove && r.what.x == 7.0) break;
    seen.push_back(r.what);
  }
  using T = InputEventType;
  const std::vector<SeenInput> expected = {
      {T::keyPress, 4, {}, {}, {}, {}},
      {T::keyRelease, 4, {}, {}, {}, {}},
      {T::mouseMove, {}, 300.0, 200.0, {}, {}},
      {T::mouseWheel, {}, {}, {}, 0, 1},
      {T::buttonPress, 1, {}, {}, {}, {}},
      {T::buttonRelease, 1, {}, {}, {}, {}},
  };
  EXPECT_EQ(seen, expected);
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].time, events[i - 1].time);
}

TEST(Screens, TheRectangleSpansEveryMonitor) {
  QUILLON_REQUIRE_DISPLAY();
  // One screen of 3840 by 1080, then a monitor left of and above the origin beside one of
  // 1920 by 1080 at the origin.
  EXPECT_EQ(utility::getScreensRect(), (std::vector<int32_t>{0, 3840, 0, 1080}));
  ASSERT_TRUE(SimLibrary::get().xclient()->set_monitors(
      {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}}));
  EXPECT_EQ(utility::getScreensRect(), (std::vector<int32_t>{-1280, 1920, -200, 1080}));
}

// --- gamepads

using Polled = std::vector<std::pair<uint32_t, double>>;

Polled poll(bool classic) {
  const auto events = classic ? gamepad::getGamepadEventsClassic() : gamepad::getGamepadEvents();
  Polled out;
  for (const auto& e : events) out.emplace_back(e->id(), e->value());
  return out;
}

TEST(Gamepad, BothPollsReadTheVirtualController) {
  auto pad = VirtualGamepad::attach_controller();
  ASSERT_TRUE(pad.ok()) << pad.error();
  poll(false);  // the attachment
  poll(true);

  ASSERT_TRUE((*pad)->set_button(kButtonA, true));
  EXPECT_EQ(poll(false), (Polled{{14, 1.0}})) << "A is code 14 of the standard poll";
  EXPECT_EQ(poll(false), Polled{}) << "nothing new";
  ASSERT_TRUE((*pad)->set_button(kButtonA, false));
  EXPECT_EQ(poll(false), (Polled{{14, 0.0}}));

  ASSERT_TRUE((*pad)->set_axis(kAxisRightX, -16384));
  const auto axis = poll(false);
  ASSERT_EQ(axis.size(), 1u);
  EXPECT_EQ(axis[0].first, 2u);
  EXPECT_DOUBLE_EQ(axis[0].second, static_cast<double>(-16384.0F / 32767.0F))
      << "a 32-bit real, widened";

  ASSERT_TRUE((*pad)->set_button(kButtonB, true));
  EXPECT_EQ(poll(true), (Polled{{1, 1.0}})) << "the classic poll names raw button 1";
  EXPECT_EQ(poll(false), Polled{}) << "taken by the classic poll";
}

}  // namespace
}  // namespace quillon::testing
