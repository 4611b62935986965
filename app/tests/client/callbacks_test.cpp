// Callbacks: the library's calls of an application function arrive on the handler port, run
// on the event loop, and are answered through bridge_deliver_callback_output.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <stdexcept>
#include <thread>

#include "client/client_fixture.h"

namespace quillon::testing {
namespace {

using namespace client;

// Runs application functions as library callbacks against the fake library. Each test first
// registers a function, which hands the library a 64-bit token, then calls invoke (or releases the
// token) and lets the event loop run until the outcome is recorded. Answers are compared as raw
// bytes: a status byte, 0 for a result and 1 for a failure, then the payload. Replies for
// synchronous calls must be set in on_sync before a maker runs, because registering is itself such
// a call. The last test skips the port and hands malformed messages straight to the handler.
class CallbacksTest : public ClientTest {
 protected:
  // Registers `f` through a maker; answers the token the library received.
  int64_t connectionCallback(std::function<Future<bool>(DeviceId, bool)> f) {
    fake().on_sync = [](int32_t, const Bytes&) { return Bytes(ByteBuilder().u8(0).handle(30)); };
    holder = utility::createSafeCallbackU128Bool(std::move(f));
    const auto& args = onlySyncCall().args;
    EXPECT_EQ(args.size(), 8u);
    int64_t token = 0;
    // The token is written lowest byte first, so bytes 2C 01 followed by zeros give 300. Each byte
    // is widened to 64 bits before the shift, since shifting a plain int by 32 or more is
    // undefined. The size is tested again because a failed EXPECT_EQ does not stop the function.
    for (size_t i = 0; i < 8 && i < args.size(); ++i) token |= int64_t{args[i]} << (8 * i);
    EXPECT_EQ(fake().tokens.count(token), 1u);
    return token;
  }
  // `count` is the total number of answers since the test began, so a second call waits for 2, not
  // 1. The newest answer is returned, or an empty pair after a timeout, because back() on an empty
  // list is undefined.
  std::pair<int32_t, Bytes> awaitAnswer(size_t count = 1) {
    EXPECT_TRUE(runUntil([&] { return fake().callback_answers.size() >= count; }));
    return fake().callback_answers.empty() ? std::pair<int32_t, Bytes>{} : fake().callback_answers.back();
  }
  // Keeps the maker's result alive after connectionCallback returns; registering again replaces
  // it.
  std::shared_ptr<SafeCallback2U128Bool> holder;
};

TEST_F(CallbacksTest, ACallbackRunsOnTheEventLoopAndItsAnswerGoesBack) {
  // Starts at a value other than the expected DeviceId{}, so the comparison below proves that the
  // callback stored its argument.
  DeviceId got_id{9, 9};
  bool got_flag = false, on_loop = false;
  const int64_t token = connectionCallback([&](DeviceId id, bool connected) {
    got_id = id;
    got_flag = connected;
    on_loop = QThread::currentThread() == QCoreApplication::instance()->thread();
    return true;
  });
  const std::string zero = "0";
  // The join blocks the loop's thread, so invoke has to return without waiting for the callback;
  // otherwise both threads would wait for each other. The function can run only once awaitAnswer
  // turns the loop.
  std::thread([&] {
    fake().invoke(token, 1, {FakeCoreLibrary::text(zero), FakeCoreLibrary::boolean(true)});
  }).join();
  auto [call_id, answer] = awaitAnswer();
  EXPECT_EQ(call_id, 1);
  EXPECT_EQ(hex(answer), "00 01");
  EXPECT_EQ(got_id, DeviceId{});
  EXPECT_TRUE(got_flag);
  EXPECT_TRUE(on_loop);
}

TEST_F(CallbacksTest, EveryKindOfAnswerIsWrittenAsTheFormatSays) {
  // One registered function serves all three answers: `mode` is captured by reference and picks a
  // plain value, an exception or a future that is still open.
  Promise<bool> later;
  int mode = 0;
  // The return type is spelled out because the branches return bool and Future<bool>, which a
  // lambda cannot deduce to one type.
  const int64_t token = connectionCallback([&](DeviceId, bool) -> Future<bool> {
    switch (mode) {
      case 0:
        return false;
      case 1:
        throw std::runtime_error("no room");
      default:
        return later.future();
    }
  });
  const std::string id = "12";
  auto call = [&](int32_t call_id) {
    fake().invoke(token, call_id, {FakeCoreLibrary::text(id), FakeCoreLibrary::boolean(false)});
  };
  call(2);
  EXPECT_EQ(hex(awaitAnswer(1).second), "00 00");
  mode = 1;
  call(3);
  // A thrown exception becomes status 1 and the what() text followed by two newlines.
  EXPECT_EQ(hex(awaitAnswer(2).second), hex(ByteBuilder().u8(1).text("no room\n\n")));
  mode = 2;
  call(4);
  // A missing answer cannot be waited for, so the loop gets twenty passes in which a premature one
  // would show up. The count has to stay at the two earlier answers.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(fake().callback_answers.size(), 2u) << "no answer before the function answered";
  later.setValue(true);
  auto [call_id, answer] = awaitAnswer(3);
  EXPECT_EQ(call_id, 4);
  EXPECT_EQ(hex(answer), "00 01");
}

TEST_F(CallbacksTest, ArgumentsThatDoNotFitAreAnsweredAsAFailure) {
  bool called = false;
  const int64_t token = connectionCallback([&](DeviceId, bool) {
    called = true;
    return true;
  });
  // Ids travel as decimal text and are unsigned, so a negative number cannot be converted.
  const std::string bad = "-1";
  fake().invoke(token, 5, {FakeCoreLibrary::text(bad), FakeCoreLibrary::boolean(true)});
  auto [call_id, answer] = awaitAnswer();
  EXPECT_EQ(call_id, 5);
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer[0], 1) << "the library is not left waiting";
  // One argument where the function takes two: the count is wrong as well as the type of the
  // first.
  fake().invoke(token, 6, {FakeCoreLibrary::boolean(true)});
  EXPECT_EQ(awaitAnswer(2).second.at(0), 1);
  EXPECT_FALSE(called);
}

TEST_F(CallbacksTest, HandleAndByteArgumentsBecomeOwnedValues) {
  // Carries the handle out of the callback, so its ownership can be examined after the call has
  // been answered.
  std::shared_ptr<DeviceStatus> kept;
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes(ByteBuilder().u8(0).handle(31)); };
  auto status_cb = utility::createSafeCallbackDeviceStatus([&](std::shared_ptr<DeviceStatus> s) {
    kept = std::move(s);
    return true;
  });
  const auto token_of = [](const Bytes& args) {
    int64_t t = 0;
    for (size_t i = 0; i < 8; ++i) t |= int64_t{args.at(i)} << (8 * i);
    return t;
  };
  // Each maker adds a synchronous call, so back() is the registration just made. The second one
  // below relies on this too.
  const int64_t status_token = token_of(fake().sync_calls.back().args);
  std::vector<QuillonMessage> pair;
  fake().invoke(status_token, 7, {FakeCoreLibrary::handlePair(pair, 55, 4096)});
  // The answer itself does not matter here; waiting for it ensures that the callback has filled
  // `kept`.
  awaitAnswer(1);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->opaque().id(), 55u);
  EXPECT_EQ(kept->opaque().sizeFigure(), 4096);
  // Dropping the reference must give id 55 back exactly once, which shows that the callback's
  // argument owned its handle.
  kept.reset();
  EXPECT_EQ(fake().releases["DeviceStatus"], std::vector<uintptr_t>{55});

  Bytes report;
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes(ByteBuilder().u8(0).handle(32)); };
  auto listener = utility::createSafeCallbackU128Vecu8([&](DeviceId, std::vector<uint8_t> b) {
    report = std::move(b);
    return true;
  });
  const std::string id = "3";
  fake().invoke(token_of(fake().sync_calls.back().args), 8,
                {FakeCoreLibrary::text(id), FakeCoreLibrary::external({2, 0x10, 0x20})});
  awaitAnswer(2);
  // Compared after the answer, so `report` must hold its own copy and not point into the bytes the
  // library lent.
  EXPECT_EQ(report, (Bytes{2, 0x10, 0x20}));
  EXPECT_EQ(fake().external_releases, 1) << "the library's bytes were released";
}

TEST_F(CallbacksTest, TheProgressCallableOfAScriptWriteGetsReals) {
  std::vector<double> progress;
  auto script = makeHandle<handle_tags::VeyraScript>(CoreLib::instance().apiImpl(), 4, 16);
  int64_t token = 0;
  // Here the token travels among the arguments of a normal call, not in a maker's synchronous
  // call. The ASSERT leaves only this lambda, so a wrong size leaves `token` at 0.
  fake().on_primary = [&](int32_t, QuillonPort, const Bytes& args) {
    // device "1", index, script id, address, token
    ASSERT_EQ(args.size(), 5u + 1 + 8 + 8 + 8);
    // The token starts after 5 bytes of device text, 1 of index, 8 of script id and 8 of address:
    // 5 + 1 + 8 + 8 = 22.
    for (size_t i = 0; i < 8; ++i) token |= int64_t{args[22 + i]} << (8 * i);
  };
  auto written = VeyraDevice(DeviceId{0, 1}).setScript(2, *script, 0, [&](double p) {
    progress.push_back(p);
    return true;
  });
  // The write gets no reply in this test; progress is delivered while its future is still open.
  fake().invoke(token, 9, {FakeCoreLibrary::real(0.5)});
  awaitAnswer();
  EXPECT_EQ(progress, std::vector<double>{0.5});
}

TEST_F(CallbacksTest, AReleasedTokenIsDroppedAndItsFunctionGoes) {
  auto alive = std::make_shared<int>(1);
  std::weak_ptr<int> watch = alive;
  // The function takes over the only strong reference, so `watch` expires exactly when the last
  // copy of the function is destroyed.
  const int64_t token = connectionCallback([keep = std::move(alive)](DeviceId, bool) { return true; });
  EXPECT_FALSE(watch.expired()) << "the library holds the function";
  ASSERT_TRUE(fake().releaseToken(token));
  // The drop is handled on the event loop, so it has to be awaited. `holder` is still set at this
  // point, so the function's life depends on the token and not on the maker's result.
  ASSERT_TRUE(runUntil([&] { return !fake().dropped_tokens.empty(); }));
  EXPECT_EQ(fake().dropped_tokens, std::vector<int64_t>{token});
  EXPECT_TRUE(watch.expired());
}

TEST_F(CallbacksTest, HandlerMessagesOfTheWrongShapeAreRefused) {
  auto& api = CoreLib::instance().apiImpl();
  struct Case {
    const char* name;
    HostValue message;
    std::string kind;
    std::string text;
  };
  // The first element of a list is the message's tag; 1 is a call, followed by the function's
  // token and the call id. Each case breaks one part of that shape.
  const std::vector<Case> cases = {
      {"call without call id", HostArray{int64_t{1}, HostObjectToken{3}}, "state", "Pattern matching error"},
      {"call id of the wrong kind", HostArray{int64_t{1}, HostObjectToken{3}, std::string("x")}, "state",
       "Pattern matching error"},
      {"unknown tag", HostArray{int64_t{5}, int64_t{1}}, "unsupported", "Unsupported message: [5, 1]"},
      {"not a list", HostValue(int64_t{1}), "unsupported", "Unsupported message: 1"},
      {"unknown token", HostArray{int64_t{1}, HostObjectToken{999999}, int64_t{1}}, "state", "999999"},
  };
  for (const auto& c : cases) {
    // "none" matches no case, so a message that is accepted without an exception fails the
    // comparison below.
    std::string kind = "none", text;
    try {
      // Called directly and not through the port, so that the exception reaches this test.
      api.handleHandlerMessage(c.message);
    } catch (const StateError& e) {
      kind = "state";
      text = e.what();
    } catch (const UnsupportedMessageError& e) {
      kind = "unsupported";
      text = e.what();
    }
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace quillon::testing
