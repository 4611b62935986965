// The input recorder on a real X server: XTest input injected into a private Xvfb comes back
// as InputEvents through the RECORD capture.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "api/host/x11_record_source.h"
#include "api/input_recorder.h"
#include "host_input/xvfb_fixture.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

class Collected {
 public:
  InputEventCallback callback() {
    return [this](const InputEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    };
  }
  // Waits for an event that matches; true when one arrived within `limit`.
  bool wait_for(const std::function<bool(const InputEvent&)>& match,
                std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : events_) {
        if (match(e)) return true;
      }
      return false;
    });
  }
  std::vector<InputEvent> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<InputEvent> events_;
};

bool is_move_to(const InputEvent& e, double x, double y) {
  return e.auto_accessor_get_event_type() == InputEventType::mouseMove &&
         e.auto_accessor_get_mouse_x() == x && e.auto_accessor_get_mouse_y() == y;
}

// A description without the time, for comparing lists.
struct Seen {
  InputEventType type;
  std::optional<int32_t> key_code;
  std::optional<double> x, y;
  std::optional<int64_t> scroll_x, scroll_y;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << "{type " << static_cast<int>(s.type);
  if (s.key_code) os << " code " << *s.key_code;
  if (s.x) os << " x " << *s.x << " y " << s.y.value_or(-1);
  if (s.scroll_x) os << " scroll " << *s.scroll_x << "," << s.scroll_y.value_or(-1);
  return os << "}";
}

Seen seen(const InputEvent& e) {
  return {e.auto_accessor_get_event_type(), e.auto_accessor_get_key_code(),
          e.auto_accessor_get_mouse_x(),    e.auto_accessor_get_mouse_y(),
          e.auto_accessor_get_scroll_x(),   e.auto_accessor_get_scroll_y()};
}

Seen key(InputEventType type, int32_t code) { return {type, code, {}, {}, {}, {}}; }
Seen wheel(int64_t dx, int64_t dy) {
  return {InputEventType::mouseWheel, {}, {}, {}, dx, dy};
}
Seen moved(double x, double y) { return {InputEventType::mouseMove, {}, x, y, {}, {}}; }

class X11Recording : public testing::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string display = server_->display_name();
    recorder_ = std::make_unique<InputRecorder>(
        [display] { return make_x11_record_source(display); });
    ASSERT_TRUE(recorder_->start_input_record(collected_.callback()));
    // The server has started the recording; it is live once a pointer move comes back.
    bool live = false;
    for (int i = 0; i < 500 && !live; ++i) {
      client_->move_pointer(1 + i % 2, 1);
      live = collected_.wait_for([&](const InputEvent& e) { return is_move_to(e, 1 + i % 2, 1); },
                                 10ms);
    }
    ASSERT_TRUE(live) << "the recording did not start";
    collected_.take();
  }

  void TearDown() override {
    recorder_.reset();
    XvfbTest::TearDown();
  }

  // Everything up to a final pointer move to (7, 7), which is not returned.
  std::vector<Seen> until_marker() {
    client_->move_pointer(7, 7);
    EXPECT_TRUE(collected_.wait_for([](const InputEvent& e) { return is_move_to(e, 7, 7); }));
    std::vector<Seen> all;
    for (const InputEvent& e : collected_.take()) {
      if (is_move_to(e, 7, 7)) break;
      all.push_back(seen(e));
    }
    return all;
  }

  Collected collected_;
  std::unique_ptr<InputRecorder> recorder_;
};

TEST_F(X11Recording, KeysButtonsMovesAndWheelArriveInOrder) {
  client_->key(38, true);  // A
  client_->key(38, false);
  client_->move_pointer(300, 200);
  client_->button(4, true);  // wheel up, then down, left, right
  client_->button(4, false);
  client_->button(5, true);
  client_->button(5, false);
  client_->button(6, true);
  client_->button(6, false);
  client_->button(7, true);
  client_->button(7, false);
  client_->button(1, true);
  client_->button(1, false);
  client_->button(3, true);
  client_->button(3, false);
  client_->button(2, true);
  client_->button(2, false);
  client_->button(8, true);  // first extra button
  client_->button(8, false);
  client_->move_pointer(1919, 1079);
  client_->key(50, true);  // left Shift
  client_->key(108, true);  // right Alt
  client_->key(108, false);
  client_->key(50, false);

  EXPECT_EQ(until_marker(),
            (std::vector<Seen>{
                key(InputEventType::keyPress, 4),     key(InputEventType::keyRelease, 4),
                moved(300, 200),                      wheel(0, 1),
                wheel(0, -1),                         wheel(-1, 0),
                wheel(1, 0),                          key(InputEventType::buttonPress, 1),
                key(InputEventType::buttonRelease, 1), key(InputEventType::buttonPress, 2),
                key(InputEventType::buttonRelease, 2), key(InputEventType::buttonPress, 4),
                key(InputEventType::buttonRelease, 4), key(InputEventType::buttonPress, 8),
                key(InputEventType::buttonRelease, 8), moved(1919, 1079),
                key(InputEventType::keyPress, 225),   key(InputEventType::keyPress, 230),
                key(InputEventType::keyRelease, 230), key(InputEventType::keyRelease, 225),
            }));
}

TEST_F(X11Recording, TimesAreWallClockAndNeverDecrease) {
  // The wall clock within the server's millisecond: an event's time is the server's time of
  // it, placed on the wall clock by the first event read.
  const uint64_t before = time_nanosec(std::chrono::system_clock::now()) - 1'000'000;
  for (int i = 0; i < 20; ++i) client_->move_pointer(100 + i, 100);
  client_->move_pointer(7, 7);
  ASSERT_TRUE(collected_.wait_for([](const InputEvent& e) { return is_move_to(e, 7, 7); }));
  const uint64_t after = time_nanosec(std::chrono::system_clock::now());
  const auto events = collected_.take();
  ASSERT_EQ(events.size(), 21u);
  uint64_t last = before;
  for (const auto& e : events) {
    EXPECT_GE(e.auto_accessor_get_time_nanosec(), last);
    last = e.auto_accessor_get_time_nanosec();
  }
  // However late the first event was read, the events take no longer than the input did.
  EXPECT_LE(last - events.front().auto_accessor_get_time_nanosec(), after - before);
}

// The times between events are the X server's own, also when the application takes the
// events late: a sweep paced by the server while the callable is held up.
TEST_F(X11Recording, TimesBetweenEventsAreTheServersWhileTheCallableIsHeldUp) {
  auto watch = testing::XClient::connect(server_->display_name());
  ASSERT_TRUE(watch.ok()) << watch.error();
  ASSERT_TRUE((*watch)->watch_pointer_motion());
  std::mutex mutex;
  std::condition_variable changed;
  bool held = true;
  Collected late;
  recorder_->start_input_record([&, deliver = late.callback()](const InputEvent& event) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !held; });
    deliver(event);
  });
  std::vector<std::pair<int, int>> sweep;
  for (int i = 0; i < 60; ++i) sweep.emplace_back(200 + 5 * i, 300 + i);
  sweep.emplace_back(7, 7);
  client_->sweep_pointer(sweep, 4ms);
  const auto motions = (*watch)->motions_until(7, 7, 20s);
  {
    std::lock_guard lock(mutex);
    held = false;
  }
  changed.notify_all();
  ASSERT_EQ(motions.size(), sweep.size());
  ASSERT_TRUE(late.wait_for([](const InputEvent& e) { return is_move_to(e, 7, 7); }, 20s));
  const auto events = late.take();
  ASSERT_EQ(events.size(), motions.size());
  const auto ms_since_first = [&](size_t i) {
    return static_cast<int64_t>(events[i].auto_accessor_get_time_nanosec() / 1'000'000) -
           static_cast<int64_t>(events[0].auto_accessor_get_time_nanosec() / 1'000'000);
  };
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].auto_accessor_get_mouse_x(), motions[i].x) << i;
    EXPECT_EQ(ms_since_first(i), static_cast<int64_t>(motions[i].server_ms - motions[0].server_ms)) << i;
  }
  // The server paced the sweep: it lasted at least its gaps.
  EXPECT_GE(motions.back().server_ms - motions.front().server_ms, 60u * 4u);
}

TEST_F(X11Recording, HeldKeyRepeatsAreDropped) {
  ASSERT_TRUE(client_->set_auto_repeat(20ms, 10ms));
  client_->key(38, true);
  std::this_thread::sleep_for(200ms);  // some fifteen repeats
  client_->key(38, false);
  EXPECT_EQ(until_marker(), (std::vector<Seen>{key(InputEventType::keyPress, 4),
                                               key(InputEventType::keyRelease, 4)}));
}

TEST_F(X11Recording, ServerKeymapAgreesWithTheKeyTable) {
  // The key codes come from the server's own keymap, so this checks the table against the
  // X server rather than against itself.
  const std::pair<const char*, int32_t> keys[] = {
      {"a", 4},          {"m", 16},         {"z", 29},          {"1", 30},
      {"0", 39},         {"Return", 40},    {"Escape", 41},     {"BackSpace", 42},
      {"Tab", 43},       {"space", 44},     {"minus", 45},      {"bracketright", 48},
      {"backslash", 49}, {"semicolon", 51}, {"apostrophe", 52}, {"grave", 53},
      {"slash", 56},     {"Caps_Lock", 57}, {"F1", 58},         {"F11", 68},
      {"F12", 69},       {"Print", 70},     {"Scroll_Lock", 71}, {"Pause", 72},
      {"Insert", 73},    {"Prior", 75},     {"Next", 78},       {"Right", 79},
      {"Up", 82},        {"Num_Lock", 83},  {"KP_Divide", 84},  {"KP_Multiply", 85},
      {"KP_Subtract", 86}, {"KP_Add", 87},  {"KP_Enter", 88},   {"KP_End", 89},
      {"KP_Up", 96},     {"KP_Insert", 98}, {"KP_Delete", 99},  {"less", 100},
      {"Menu", 101},     {"Control_L", 224}, {"Shift_L", 225},  {"Alt_L", 226},
      {"Super_L", 227},  {"Control_R", 228}, {"Shift_R", 229},  {"Super_R", 231},
  };
  std::vector<Seen> expected;
  for (const auto& [name, usage] : keys) {
    const unsigned code = client_->key_code_of(name);
    ASSERT_NE(code, 0u) << name << " is not in the server's keymap";
    client_->key(code, true);
    client_->key(code, false);
    expected.push_back(key(InputEventType::keyPress, usage));
    expected.push_back(key(InputEventType::keyRelease, usage));
  }
  EXPECT_EQ(until_marker(), expected);
}

// A client that does without the keyboard extension (XKB_DISABLE, as some programs set it for
// the whole process) is sent MappingNotify events on its recording connection: when XTest's
// keyboard types for the first time (the server switches keyboards) and at each keymap change.
// The recording goes on past them; it once stalled at the first one, spinning on the unread
// connection.
class X11RecordingWithoutKeyboardExtension : public testing::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const char* before = std::getenv("XKB_DISABLE");
    if (before != nullptr) before_ = before;
    setenv("XKB_DISABLE", "1", 1);  // read by Xlib when the recording opens its connections
  }
  void TearDown() override {
    if (before_) {
      setenv("XKB_DISABLE", before_->c_str(), 1);
    } else {
      unsetenv("XKB_DISABLE");
    }
    XvfbTest::TearDown();
  }
  std::optional<std::string> before_;
};

TEST_F(X11RecordingWithoutKeyboardExtension, KeyboardSwitchAndKeymapChangesDoNotStopIt) {
  const std::string display = server_->display_name();
  InputRecorder recorder([display] { return make_x11_record_source(display); });
  Collected collected;
  ASSERT_TRUE(recorder.start_input_record(collected.callback()));
  const auto key_a_comes_back = [&](const char* when) {
    client_->key(38, true);
    client_->key(38, false);
    EXPECT_TRUE(collected.wait_for([](const InputEvent& e) {
      return e.auto_accessor_get_event_type() == InputEventType::keyRelease &&
             e.auto_accessor_get_key_code() == 4;
    })) << "no key came back " << when;
    collected.take();
  };
  key_a_comes_back("at XTest's first key");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(client_->renew_key_mapping(38));
    key_a_comes_back("after a keymap change");
  }
}

TEST_F(X11Recording, LostServerEndsTheListenerWithAnError) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "after a lost connection libX11 unlocks its display lock twice, which "
                  "ThreadSanitizer reports";
#endif
#endif
  ::testing::internal::CaptureStderr();
  server_->kill_now();
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = !recorder_->listening();
    std::this_thread::sleep_for(10ms);
  }
  recorder_.reset();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended);
  EXPECT_NE(err.find("Error: lost the connection to the X display \"" +
                     server_->display_name() + "\"\n"),
            std::string::npos)
      << err;
}

// Without a display the recorder says so, its start answers false and nothing is delivered;
// nothing hangs or crashes.
bool ends_with_error(InputRecorder& recorder, std::string& err) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(
      recorder.start_input_record([](const InputEvent&) { ADD_FAILURE() << "an event arrived"; }));
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = !recorder.listening();
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  err = ::testing::internal::GetCapturedStderr();
  return ended;
}

TEST(X11RecordingWithoutDisplay, DisplayThatIsNotThere) {
  InputRecorder recorder([] { return make_x11_record_source(":65000"); });
  std::string err;
  ASSERT_TRUE(ends_with_error(recorder, err));
  EXPECT_EQ(err, "Error: cannot record input: cannot open the X display \":65000\"\n");
}

TEST(X11RecordingWithoutDisplay, DisplayNotSet) {
  const char* saved = std::getenv("DISPLAY");
  const std::optional<std::string> display =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("DISPLAY");
  InputRecorder recorder([] { return make_x11_record_source(std::nullopt); });
  std::string err;
  const bool ended = ends_with_error(recorder, err);
  if (display) setenv("DISPLAY", display->c_str(), 1);
  ASSERT_TRUE(ended);
  EXPECT_EQ(err, "Error: cannot record input: no X display: DISPLAY is not set\n");
}

TEST(X11RecordingWithoutRecordExtension, StartAnswersFalseAndSaysWhy) {
  if (!testing::xvfb_available()) {
    if (testing::running_in_ci()) FAIL() << "Xvfb is not installed (tools/install-deps.sh installs it)";
    GTEST_SKIP() << "Xvfb is not installed";
  }
  // Without RECORD the server offers no XTest either, so no client of the fixture.
  auto server = testing::XvfbServer::start(640, 480, {"-extension", "RECORD"});
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string display = (*server)->display_name();
  InputRecorder recorder([display] { return make_x11_record_source(display); });
  std::string err;
  ASSERT_TRUE(ends_with_error(recorder, err));
  // Xlib writes a line of its own before ours.
  const std::string ours =
      "Error: cannot record input: the X display \"" + display + "\" has no RECORD extension\n";
  EXPECT_TRUE(err.ends_with(ours)) << err;
}

}  // namespace
}  // namespace quillon
