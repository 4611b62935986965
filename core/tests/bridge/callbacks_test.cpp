// Calls into the application: tokens of application objects, callback objects, call ids,
// answers (also those that nobody waits for), token release and the host API table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "bridge_fixture.h"
#include "bridge_generated/host.h"

extern "C" void bridge_handle_release_SafeCallback2u128bool(uintptr_t id);

namespace quillon::bridge::test {
namespace {

using namespace std::chrono_literals;

// Counts the host API's calls.
std::atomic<int> retained{0};
std::atomic<int> released{0};
// Hands back the same pointer, which is why the tests can compare a decoded token with the address
// of their own object.
QuillonHostObject count_retain(QuillonHostObject o) {
  ++retained;
  return o;
}
void count_release(QuillonHostObject) { ++released; }

// Plays the application's side. A test starts a callback call on a second thread, picks the
// invocation off the handler port with answer_next, and delivers the answer that lets the call
// return.
class Callbacks : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    const QuillonHostApi api{QUILLON_HOST_API_VERSION, sizeof(QuillonHostApi), &count_retain,
                             &count_release};
    ASSERT_EQ(bridge_init_host_api(&api), 0);
  }
  // Runs after each test, also after the one that runs a shutdown callback, so the post function
  // is stored again even if the next test does not derive from BridgeTest.
  void TearDown() override { bridge_store_post_function(&collect_post); }

  // A SafeCallback2u128bool over a new token for `object` with handler port `port`.
  uint64_t make_callback(void* object, QuillonPort port, int64_t* token_out = nullptr) {
    const int64_t token = bridge_host_handle_encode(object, port);
    EXPECT_NE(token, 0);
    if (token_out) *token_out = token;
    // The token travels as an 8-byte argument, and the reply frame holds the new handle. The
    // caller owns that one reference and has to release it.
    return handle_of(call_sync(function_id("create_safe_callback_u128_bool"),
                               le(static_cast<uint64_t>(token), 8)));
  }

  static const SafeCallback2u128bool& callback(uint64_t id) {
    // The pointer from lookup ends with this statement, so the reference is good only while the
    // table still holds the handle. Release the handle after the last use of the callback.
    return handle_table<SafeCallback2u128bool>().lookup(id)->value;
  }

  // Answers the one invocation posted to `port` with `answer`; gives the message.
  static Posted answer_next(QuillonPort port, const Bytes& answer) {
    auto posts = take_posts(port, 1);
    EXPECT_EQ(posts.size(), 1u);
    if (posts.empty()) return {};
    const Posted call = posts[0];
    // Item 2 of the invocation is the call id, by which the library matches the answer to the
    // waiting call. With fewer than three items at() throws.
    const auto call_id = static_cast<int32_t>(call.items.at(2).integer);
    bridge_deliver_callback_output(call_id, library_buffer(answer),
                                   static_cast<int32_t>(answer.size()),
                                   static_cast<int32_t>(answer.size()));
    return call;
  }
};

TEST_F(Callbacks, TokensWrapApplicationObjects) {
  int object = 0;
  const int before = retained;
  const int64_t token = bridge_host_handle_encode(&object, 77);
  EXPECT_EQ(retained, before + 1);
  EXPECT_EQ(bridge_host_handle_decode(token), &object);
  // Encoding the same object with the same port again still gives a token of its own, so each
  // token is dropped separately.
  const int64_t other = bridge_host_handle_encode(&object, 77);
  EXPECT_NE(token, other);
  const int dropped = released;
  bridge_host_handle_drop(token);
  // Dropping a token calls the host's release once. The repeated drop further down must leave the
  // counter where it is.
  EXPECT_EQ(released, dropped + 1);
  EXPECT_EQ(bridge_host_handle_decode(token), nullptr);
  bridge_host_handle_drop(token);  // unknown now: ignored
  EXPECT_EQ(released, dropped + 1);
  bridge_host_handle_drop(other);
}

TEST_F(Callbacks, TheHostApiTableIsChecked) {
  // The results tell the causes apart: 1 for a missing table, 2 for a table whose version or size
  // does not fit.
  EXPECT_EQ(bridge_init_host_api(nullptr), 1);
  const QuillonHostApi other_version{QUILLON_HOST_API_VERSION + 1, sizeof(QuillonHostApi),
                                     &count_retain, &count_release};
  EXPECT_EQ(bridge_init_host_api(&other_version), 2);
  const QuillonHostApi short_table{QUILLON_HOST_API_VERSION, 4, &count_retain, &count_release};
  EXPECT_EQ(bridge_init_host_api(&short_table), 2);
}

TEST_F(Callbacks, ACallWaitsForTheApplicationsAnswer) {
  int object = 0;
  const QuillonPort port = new_port();
  int64_t token = 0;
  const uint64_t cb = make_callback(&object, port, &token);
  // Reading the next id does not use it up, so the value read before the call is the one that the
  // call will carry.
  const int32_t first_id = pending::next_call_id();

  // call() blocks until an answer is delivered, so it needs its own thread while this one answers.
  // launch::async rules out a deferred start, which would run only at get(), after answer_next had
  // waited in vain.
  auto result = std::async(std::launch::async, [&] { return callback(cb).call(DeviceId{0, 5}, true); });
  const Posted call = answer_next(port, {0, 1});
  EXPECT_TRUE(result.get());
  ASSERT_EQ(call.kind, QUILLON_MESSAGE_ARRAY);
  // An invocation is the marker 1, the token, the call id and then the two arguments. The device
  // id arrives as decimal text, so DeviceId{0, 5} becomes "5".
  ASSERT_EQ(call.items.size(), 5u);
  EXPECT_EQ(call.items[0].integer, 1);
  EXPECT_EQ(call.items[1].kind, QUILLON_MESSAGE_HOST_OBJECT);
  EXPECT_EQ(call.items[1].integer, token);
  EXPECT_EQ(call.items[2].integer, first_id);
  EXPECT_EQ(call.items[3].text, "5");
  EXPECT_EQ(call.items[4].kind, QUILLON_MESSAGE_BOOL);
  EXPECT_TRUE(call.items[4].boolean);
  // The token survives the call, since the callback object keeps it until its own release.
  EXPECT_EQ(bridge_host_handle_decode(token), &object);

  // The next call draws the next id; a false answer comes back as false.
  auto second = std::async(std::launch::async, [&] { return callback(cb).call(DeviceId{0, 6}, false); });
  EXPECT_EQ(answer_next(port, {0, 0}).items.at(2).integer, first_id + 1);
  EXPECT_FALSE(second.get());
  // Both answers were consumed, so no entry of a finished call may stay behind.
  EXPECT_EQ(pending::waiting(), 0u);

  // Releasing the last reference posts (0, token) to the handler port and drops the token.
  const int before = released;
  // make_callback left exactly one reference, so this single release is the last one.
  bridge_handle_release_SafeCallback2u128bool(cb);
  auto posts = take_posts(port, 1);
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_EQ(posts[0].items.size(), 2u);
  EXPECT_EQ(posts[0].items[0].integer, 0);
  EXPECT_EQ(posts[0].items[1].integer, token);
  EXPECT_EQ(bridge_host_handle_decode(token), nullptr);
  EXPECT_EQ(released, before + 1);
}

TEST_F(Callbacks, AnswersThatAreNotASuccessFailTheWaitingCall) {
  int object = 0;
  const QuillonPort port = new_port();
  const uint64_t cb = make_callback(&object, port);
  struct Case {
    const char* what;
    Bytes answer;
    const char* message;
  };
  // An answer starts with its action: 0 for success, 1 for an error with text. For {0, 1, 0} the
  // boolean is read from the second byte and the third is left over, which fails the call. A null
  // message means that only the failure itself is checked, not its wording.
  const Case cases[] = {
      {"an error", cat({{1}, text("boom\n\nat main")}), "a callback was not expected to fail: boom\n\nat main"},
      {"an unknown action", {2}, "a callback answered with the unknown action 2"},
      {"an empty answer", {}, "a callback answered with an empty buffer"},
      {"bytes after the boolean", {0, 1, 0}, nullptr},
      {"no boolean", {0}, nullptr},
  };
  // All cases share one callback object, so each round also shows that the failure before it left
  // the object usable.
  for (const auto& c : cases) {
    auto result = std::async(std::launch::async, [&] {
      try {
        callback(cb).call(DeviceId{}, true);
        return std::string("no failure");
      } catch (const Panic& p) {
        return std::string(p.what());
      }
    });
    // Has to come before result.get(), because the call on the other thread returns only once its
    // answer is delivered.
    answer_next(port, c.answer);
    const std::string failure = result.get();
    if (c.message) {
      EXPECT_EQ(failure, c.message) << c.what;
    } else {
      EXPECT_NE(failure, "no failure") << c.what;
    }
  }
  bridge_handle_release_SafeCallback2u128bool(cb);
}

TEST_F(Callbacks, AnswersThatNobodyWaitsForAreFreed) {
  // Both values are taken before the stray answers, so the checks below show that such answers
  // neither remove a waiting entry nor use up a call id.
  const size_t waiting = pending::waiting();
  const int32_t next = pending::next_call_id();
  // An id not drawn yet, a negative one and zero: none of them belongs to a waiting call.
  for (const int32_t id : {next + 1000, -1, 0}) {
    const Bytes answer{0, 1};
    bridge_deliver_callback_output(id, library_buffer(answer), 2, 2);
  }
  bridge_deliver_callback_output(next + 1000, nullptr, 0, 0);
  bridge_deliver_callback_output(next + 1000, library_buffer({0, 1}), 2, 7);  // length > capacity
  EXPECT_EQ(pending::waiting(), waiting);
  EXPECT_EQ(pending::next_call_id(), next);

  // An answer for a call that was answered already.
  int object = 0;
  const QuillonPort port = new_port();
  const uint64_t cb = make_callback(&object, port);
  auto result = std::async(std::launch::async, [&] { return callback(cb).call(DeviceId{}, true); });
  const auto call_id = static_cast<int32_t>(answer_next(port, {0, 1}).items.at(2).integer);
  EXPECT_TRUE(result.get());
  // The call has already returned true; this late false answer carries its old id and must find
  // nobody waiting.
  bridge_deliver_callback_output(call_id, library_buffer({0, 0}), 2, 2);
  EXPECT_EQ(pending::waiting(), waiting);
  bridge_handle_release_SafeCallback2u128bool(cb);
}

TEST_F(Callbacks, ATokenBelongsToOneCall) {
  int object = 0;
  const QuillonPort port = new_port();
  int64_t token = 0;
  const uint64_t cb = make_callback(&object, port, &token);
  // make_callback already turned this token into a callback object, so a second one over it is
  // refused with a panic frame. The token itself stays valid, as the decode below shows.
  EXPECT_EQ(call_sync(function_id("create_safe_callback_u128_bool"), le(static_cast<uint64_t>(token), 8)),
            panic_of("the application object with token " + std::to_string(token) +
                     " is already held by another call"));
  EXPECT_EQ(call_sync(function_id("create_safe_callback_u128_bool"), le(987654321, 8)),
            panic_of("no application object with token 987654321"));
  // The application cannot drop a token that a call holds.
  bridge_host_handle_drop(token);
  EXPECT_EQ(bridge_host_handle_decode(token), &object);
  // The callback object holds the token, so this release is what finally gives it up.
  bridge_handle_release_SafeCallback2u128bool(cb);
}

TEST_F(Callbacks, AWaitingCallEndsWhenTheApplicationShutsDown) {
  int object = 0;
  const QuillonPort port = new_port();
  const uint64_t cb = make_callback(&object, port);
  QuillonShutdownCallback shutdown = bridge_create_shutdown_callback();
  auto result = std::async(std::launch::async, [&] {
    try {
      callback(cb).call(DeviceId{}, true);
      return std::string("answered");
    } catch (const Panic& p) {
      return std::string(p.what());
    }
  });
  // Taking the invocation proves that the call has posted and is under way. Without this step the
  // shutdown could come first, and the test would exercise a call made after it instead.
  ASSERT_EQ(take_posts(port, 1).size(), 1u);  // the invocation, never answered
  shutdown(nullptr);
  // The wait is bounded, so get() below is reached only when the shutdown has really ended the
  // call.
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_NE(result.get().find("shut down before it answered"), std::string::npos);
  // Calls made after the shutdown fail at once.
  EXPECT_THROW(callback(cb).call(DeviceId{}, true), Panic);
  bridge_handle_release_SafeCallback2u128bool(cb);
}

}  // namespace
}  // namespace quillon::bridge::test
