// Result frames and replies: every action byte, in both reply forms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/fake_api.h"

namespace quillon::testing {
namespace {

using namespace client;

// Feeds hand-written result frames to readResultFrame and host replies to readReply, then checks
// the decoded value or the exception that comes out. A frame's first byte picks the outcome: 0 a
// value, 1 an error, 2 the end of the stream, 3 a panic, and the other bytes tried here are
// unsupported. Failing cases sit in tables and run through failureOf, which turns an exception
// into a type name and a text to compare. SetUp resets the shared fake library before it builds
// the api on it.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeCoreLibrary::get().reset();
    api = makeFakeApi();
  }
  std::shared_ptr<CoreLibApiImpl> api;
};

// The error type and message that `f` throws.
std::pair<std::string, std::string> failureOf(const std::function<void()>& f) {
  // Handlers are tried from top to bottom, so std::exception has to stay last: placed earlier, it
  // would catch the types derived from it and report them as "other".
  try {
    f();
  } catch (const HidError& e) {
    return {"HidError", e.details()};
  } catch (const PanicError& e) {
    return {"PanicError", e.what()};
  } catch (const ClosedStreamError& e) {
    return {"ClosedStreamError", e.what()};
  } catch (const UnsupportedMessageError& e) {
    return {"UnsupportedMessageError", e.what()};
  } catch (const DecodeError& e) {
    return {"DecodeError", e.what()};
  } catch (const std::exception& e) {
    return {"other", e.what()};
  }
  // Reached when `f` returns normally. No table expects "none", so a frame that is wrongly
  // accepted fails the kind comparison.
  return {"none", ""};
}

TEST_F(FrameTest, SuccessFramesCarryTheValueAndIgnoreTrailingBytes) {
  auto& r = *api;
  EXPECT_TRUE((readResultFrame<wt::Bool, wt::NoError>(Bytes{0, 1}, r)));
  EXPECT_FALSE((readResultFrame<wt::Bool, wt::NoError>(Bytes{0, 0, 0xEE}, r)));
  readResultFrame<wt::Unit, wt::NoError>(Bytes{0}, r);
  // The U16 is little-endian: bytes 04 24 give 0x04 + 0x24 * 256 = 0x2404.
  EXPECT_EQ((readResultFrame<wt::U16, wt::HidErrorValue>(Bytes{0, 0x04, 0x24}, r)), 0x2404);
}

TEST_F(FrameTest, OtherActionsBecomeTheirErrors) {
  auto& r = *api;
  struct Case {
    const char* name;
    Bytes frame;
    bool hid_error;  // the call has the HidError decoder
    std::string kind;
    std::string message_part;
  };
  // Texts are a four-byte little-endian length and then the bytes, so {1, 3, 0, 0, 0, 'a', 'b',
  // 'c'} is action 1 with "abc". {0, 1} fails because a U16 needs two bytes after the action and
  // one is there.
  const std::vector<Case> cases = {
      {"HID error", {1, 3, 0, 0, 0, 'a', 'b', 'c'}, true, "HidError", "abc"},
      {"error without decoder", {1, 3, 0, 0, 0, 'a', 'b', 'c'}, false, "DecodeError",
       "[01 03 00 00 00 61 62 63]"},
      {"end of stream", {2}, false, "ClosedStreamError", "stream"},
      {"panic", ByteBuilder().u8(3).text("boom\nat frame 1"), false, "PanicError",
       "boom\nat frame 1"},
      {"panic with malformed text", {3, 1, 0, 0, 0, 0xFF}, false, "DecodeError", "UTF-8"},
      {"panic without text", {3}, false, "DecodeError", "ends before"},
      {"action 7", {7, 1, 2}, false, "UnsupportedMessageError", "Unsupported message (action=7)"},
      {"action 255", {255}, true, "UnsupportedMessageError", "Unsupported message (action=255)"},
      {"empty frame", {}, false, "DecodeError", "action byte"},
      {"success too short", {0, 1}, false, "DecodeError", "ends before"},
  };
  for (const auto& c : cases) {
    auto [kind, message] = failureOf([&] {
      // The error decoder is a template argument, so the run-time flag has to choose between two
      // instantiations.
      if (c.hid_error) {
        readResultFrame<wt::U16, wt::HidErrorValue>(c.frame, r);
      } else {
        readResultFrame<wt::U16, wt::NoError>(c.frame, r);
      }
    });
    EXPECT_EQ(kind, c.kind) << c.name << ": " << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.name << ": " << message;
  }
}

TEST_F(FrameTest, RepliesInListFormCarryOnlyPanicsAndStreamEnds) {
  auto& r = *api;
  struct Case {
    const char* name;
    HostValue reply;
    std::string kind;
    std::string message_part;
  };
  // In list form the action is the first element, as an integer, and a panic's text is the second.
  // Actions 0 and 1 are refused here although they are valid in a byte frame.
  const std::vector<Case> cases = {
      {"panic", HostArray{int64_t{3}, std::string("lost")}, "PanicError", "lost"},
      {"end of stream", HostArray{int64_t{2}}, "ClosedStreamError", "stream"},
      {"success value", HostArray{int64_t{0}, int64_t{1}}, "DecodeError", "list form"},
      {"error value", HostArray{int64_t{1}, std::string("x")}, "DecodeError", "list form"},
      {"other action", HostArray{int64_t{9}}, "UnsupportedMessageError", "(action=9)"},
      {"no action", HostArray{}, "DecodeError", "no action"},
      {"neither bytes nor list", HostValue(int64_t{4}), "DecodeError", "neither"},
  };
  for (const auto& c : cases) {
    auto [kind, message] = failureOf([&] { readReply<wt::Bool, wt::NoError>(c.reply, r); });
    EXPECT_EQ(kind, c.kind) << c.name << ": " << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.name << ": " << message;
  }
  // A frame may arrive as copied bytes as well as external ones.
  EXPECT_TRUE((readReply<wt::Bool, wt::NoError>(HostValue(HostValue::Bytes{0, 1}), r)));
}

}  // namespace
}  // namespace quillon::testing
