// Calls through the generated methods against the fake library: what each call form writes,
// how results and failures come back, and what happens to the handles it passes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>

#include "client/client_fixture.h"

namespace quillon::testing {
namespace {

using namespace client;

// Sends calls through the generated methods and inspects what reaches the fake library and what
// comes back. Synchronous calls get their frame from on_sync, while normal calls record a port in
// on_primary and finish when a reply to that port is handled on the event loop. Reply frames begin
// with a status byte: 0 for a value, 1 for the function's own error, 3 for a panic. The fake also
// counts retains, releases and freed frames, which lets the tests follow the ownership of each
// handle. Replies must be installed before the call that needs them.
class CallsTest : public ClientTest {
 protected:
  // `id` is what the fake sees: it is written as eight bytes in the arguments and appears in the
  // retain and release records under the type's name. Distinct ids keep several handles of one
  // type apart.
  template <class Interface, class Tag>
  std::shared_ptr<Interface> handle(uint64_t id) {
    // Made the way a result makes it.
    return makeHandle<Tag>(CoreLib::instance().apiImpl(), id, 48);
  }
  std::shared_ptr<KeyInfo> keyInfo(uint64_t id) { return handle<KeyInfo, handle_tags::KeyInfo>(id); }
  std::shared_ptr<RwBytes> rwBytes(uint64_t id) { return handle<RwBytes, handle_tags::RwBytes>(id); }
  std::shared_ptr<LedEffect> ledEffect(uint64_t id) {
    return handle<LedEffect, handle_tags::LedEffect>(id);
  }
};

TEST_F(CallsTest, ASynchronousAccessorSendsTheReceiverAndTheAbsentFlag) {
  auto info = keyInfo(21);
  // Status 0, present flag 1, then a 16-bit value with its low byte first: 0x2C + 0x01 * 256 =
  // 300.
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes{0, 1, 0x2C, 0x01}; };
  EXPECT_EQ(info->keySiteX(), std::optional<uint16_t>(300));
  const auto& call = onlySyncCall();
  EXPECT_EQ(call.id, fn::KeyInfo_key_site_x);
  EXPECT_EQ(call.id, 260);
  // Eight bytes of receiver id and one flag make nine, one more than the initial buffer holds,
  // hence the single doubling checked next.
  EXPECT_EQ(hex(call.args), hex(ByteBuilder().u64(21).u8(0)));
  EXPECT_EQ(call.capacity, 16) << "8 bytes, doubled once";
  // The receiver is passed by reference, so one extra count is taken for the library while the
  // application keeps its own.
  EXPECT_EQ(fake().retains["KeyInfo"], std::vector<uintptr_t>{21});
  EXPECT_EQ(fake().sync_frames_freed, 1);
  // With a value, the value follows the present flag.
  fake().sync_calls.clear();
  info->keySiteX(uint16_t{0x0102});
  EXPECT_EQ(hex(onlySyncCall().args), hex(ByteBuilder().u64(21).u8(1).u16(0x0102)));
}

TEST_F(CallsTest, ASynchronousResultThatCannotBeReadFailsTheCallAndIsStillFreed) {
  auto info = keyInfo(3);
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes{0, 1}; };  // flag without value
  EXPECT_THROW(info->keyWidth(), DecodeError);
  // The frame belongs to the library, so it must be handed back even when decoding throws.
  EXPECT_EQ(fake().sync_frames_freed, 1);
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes{}; };  // no frame at all
  EXPECT_THROW(info->keyWidth(), DecodeError);
  EXPECT_EQ(fake().sync_frames_freed, 2);
}

TEST_F(CallsTest, APanicFailsOneCallAndTheNextWorks) {
  auto info = handle<SystemInfo, handle_tags::SystemInfo>(8);
  fake().on_sync = [](int32_t, const Bytes&) {
    return Bytes(ByteBuilder().u8(3).text("cfg_range not found in SystemInfo"));
  };
  try {
    info->cfgRange();
    ADD_FAILURE() << "no panic";
  } catch (const PanicError& e) {
    EXPECT_STREQ(e.what(), "cfg_range not found in SystemInfo");
  }
  // The same object is used again, which shows that the panic left neither the handle nor the
  // dispatcher unusable.
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes{0, 4}; };
  EXPECT_EQ(info->cfgRange(), 4);
}

TEST_F(CallsTest, AFailureWhileWritingArgumentsSendsNothing) {
  auto binding = handle<AdvancedKeyBinding, handle_tags::AdvancedKeyBinding>(2);
  auto data = handle<KeyData, handle_tags::KeyData>(5);
  // A null element cannot be passed: the call aborts before the library sees it.
  try {
    // The valid element stands first on purpose: it has already been written when the null one
    // fails, so its transfer has to be undone.
    binding->keyDatas(std::vector<std::shared_ptr<KeyData>>{data, nullptr});
    ADD_FAILURE() << "no error";
  } catch (const PanicError& e) {
    // rfind with position 0 matches only at the start, so the message must begin with this prefix.
    EXPECT_EQ(std::string(e.what()).rfind("EXECUTE_SYNC_ABORT ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(fake().sync_calls.empty());
  EXPECT_EQ(fake().liveBuffers(), 0u) << "the unsent buffer was freed";
  EXPECT_FALSE(data->opaque().isDisposed()) << "the element written before is the application's again";
  // `binding` is still alive here, so this release is not its own; it balances the count taken for
  // the receiver when writing began.
  EXPECT_EQ(fake().releases["AdvancedKeyBinding"], std::vector<uintptr_t>{2});
}

TEST_F(CallsTest, AConstructorTakesItsBytesByValue) {
  auto bytes = rwBytes(40);
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes(ByteBuilder().u8(0).handle(77)); };
  auto info = KeyInfo::create(*bytes);
  EXPECT_EQ(info->opaque().id(), 77u);
  EXPECT_EQ(onlySyncCall().id, fn::KeyInfo_new);
  // Only the id is sent. Passing by value hands the application's count to the library, so no
  // retain is needed and `bytes` becomes disposed.
  EXPECT_EQ(hex(onlySyncCall().args), hex(ByteBuilder().u64(40)));
  EXPECT_TRUE(bytes->opaque().isDisposed());
  try {
    KeyInfo::create(*bytes);
    ADD_FAILURE() << "a disposed handle was passed";
  } catch (const DisposedHandleError& e) {
    EXPECT_EQ(e.className(), "RwBytesImpl");
  }
  EXPECT_EQ(fake().sync_calls.size(), 1u) << "no call reached the library";
  // Destroying a disposed handle must not release it, since the count now belongs to the library;
  // a release here would be a second one for id 40.
  bytes.reset();
  EXPECT_TRUE(fake().releases["RwBytes"].empty());
  EXPECT_TRUE(fake().retains["RwBytes"].empty());
}

TEST_F(CallsTest, ABytesListIsCopiedOutOfTheFrame) {
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes(ByteBuilder().u8(0).handle(1)); };
  auto bytes = RwBytes::create(Bytes{1, 2, 3});
  // A byte list is a four-byte length, low byte first, and then the bytes. The result frame below
  // has the same layout after its status byte.
  EXPECT_EQ(hex(onlySyncCall().args), "03 00 00 00 01 02 03");
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes{0, 3, 0, 0, 0, 1, 2, 3}; };
  EXPECT_EQ(bytes->intoVec(), (Bytes{1, 2, 3}));
  EXPECT_TRUE(bytes->opaque().isDisposed()) << "intoVec takes its receiver";
}

TEST_F(CallsTest, ANormalCallCompletesOnTheEventLoopWhenItsReplyArrives) {
  std::vector<QuillonPort> ports;
  // Ports are only collected, which leaves both calls open and lets the test choose the order of
  // the replies.
  fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) { ports.push_back(port); };
  VeyraDevice device(DeviceId{0, 5});
  auto first = device.getLedEffect();
  auto second = device.getLedEffect();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(hex(fake().primary_calls[0].args), hex(deviceArgs("5")));
  EXPECT_EQ(fake().primary_calls[0].id, fn::device_veyra_device_get_led_effect);
  EXPECT_FALSE(first.isReady());
  // Replies in the other order, from another thread.
  std::thread([&] {
    // The second call is answered first, with a present handle; the first gets the absent flag,
    // which reads as nullptr. Each result must follow its port and not the order of arrival.
    fake().reply(ports[1], ByteBuilder().u8(0).u8(1).handle(9));
    fake().reply(ports[0], {0, 0});
  }).join();
  bool on_loop_thread = false;
  // The replies are already posted, but the loop has not run since, so the continuation is
  // attached in time to see the thread that completes the call.
  second.then([&](const Future<std::shared_ptr<LedEffect>>&) {
    on_loop_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  EXPECT_EQ(await(first), nullptr);
  auto effect = await(second);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->opaque().id(), 9u);
  EXPECT_TRUE(on_loop_thread);
  EXPECT_EQ(fake().external_releases, 2) << "both posted frames were released";
}

TEST_F(CallsTest, ANormalCallFailsWithItsReplysError) {
  struct Case {
    const char* name;
    Bytes frame;
    std::string message;
  };
  // "short" announces success but brings two of the four bytes of a 32-bit result, so the decoder
  // runs out of data.
  const std::vector<Case> cases = {
      {"panic", ByteBuilder().u8(3).text("bad device id"), "bad device id"},
      {"action 7", {7}, "Unsupported message (action=7)"},
      {"short", {0, 1, 0}, "ends before"},
  };
  VeyraDevice device(DeviceId{0, 1});
  for (const auto& c : cases) {
    fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) { fake().reply(port, c.frame); };
    // The call itself does not throw for a bad reply; the error is stored in the future and comes
    // out of get().
    auto saved = device.getScriptAddressLen(0);
    ASSERT_TRUE(runUntil([&] { return saved.isReady(); })) << c.name;
    try {
      saved.get();
      ADD_FAILURE() << c.name;
    } catch (const BridgeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) {
    // Status 0 and then 0x40 in the lowest byte of a 32-bit number, which is 64.
    fake().reply(port, {0, 0x40, 0, 0, 0});
  };
  EXPECT_EQ(await(device.getScriptAddressLen(0)), 64u) << "later calls work";
}

TEST_F(CallsTest, AContinuationThatThrowsLeavesTheCallsValue) {
  fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) {
    fake().reply(port, {0, 0x40, 0, 0, 0});
  };
  VeyraDevice device(DeviceId{0, 1});
  auto length = device.getScriptAddressLen(0);
  // The exception comes from code run while the call is being completed. It must end up in the log
  // and must not replace the value or complete the promise again.
  length.then([](const Future<uint32_t>&) { throw std::runtime_error("continuation broke"); });
  ::testing::internal::CaptureStdout();
  // The result is kept in a variable so that the capture ends before any ASSERT can leave the
  // test; otherwise stdout would stay redirected.
  const bool ready = runUntil([&] { return length.isReady(); });
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ready);
  EXPECT_EQ(length.get(), 64u);
  EXPECT_NE(out.find("continuation broke"), std::string::npos) << out;
  EXPECT_EQ(out.find("completed twice"), std::string::npos) << out;
}

TEST_F(CallsTest, HidCallsThrowTheLibrarysHidError) {
  HidDevice hid(DeviceId{0, 42});
  fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) {
    fake().reply(port, ByteBuilder().u8(1).text("device 42 is not in the device table"));
  };
  auto sent = hid.sendReport(Bytes{2, 0, 0, 2});
  // After the device text comes the report as a byte list: length 4, then its four bytes.
  EXPECT_EQ(hex(fake().primary_calls.at(0).args), hex(deviceArgs("42", {4, 0, 0, 0, 2, 0, 0, 2})));
  ASSERT_TRUE(runUntil([&] { return sent.isReady(); }));
  try {
    sent.get();
    ADD_FAILURE() << "no error";
  } catch (const HidError& e) {
    EXPECT_EQ(e.details(), "device 42 is not in the device table");
    EXPECT_EQ(e, HidError("device 42 is not in the device table"));
  }
  // The same kind of error frame on a synchronous call. pid() declares an error value and throws
  // it, while hasReportId() has none, so status 1 is a malformed reply there.
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes(ByteBuilder().u8(1).text("unknown")); };
  EXPECT_THROW(hid.pid(), HidError);
  // A function without an error value cannot take an error result.
  EXPECT_THROW(hid.hasReportId(2), DecodeError);
}

TEST_F(CallsTest, DeviceMethodsWriteTheirFixedArguments) {
  // The futures returned below are dropped and stay open; only the outgoing bytes matter.
  fake().on_primary = [](int32_t, QuillonPort, const Bytes&) {};  // no replies needed
  VeyraDevice device(DeviceId{0, 7});
  struct Case {
    const char* name;
    std::function<void()> call;
    int32_t id;
    Bytes after_device;
  };
  // A byte after the device text may be a plain argument, as the 9 of getAnalogKeyInfo2, or a
  // present flag with its value, as the 1, 3 of getLedStatus. getHall50Um and getHallInfoUm send a
  // 0 although they are called without an argument.
  const std::vector<Case> cases = {
      {"getScriptAddressLen", [&] { device.getScriptAddressLen(0); }, 614, {0}},
      {"getHall50Um", [&] { device.getHall50Um(); }, 599, {0}},
      {"getHallInfoUm", [&] { device.getHallInfoUm(); }, 600, {0}},
      {"getLedStatus", [&] { device.getLedStatus(uint8_t{3}); }, 607, {1, 3}},
      {"getAnalogKeyInfo2", [&] { device.getAnalogKeyInfo2(9); }, 588, {9}},
      {"saveAll", [&] { device.saveAll(); }, 633, {}},
  };
  for (const auto& c : cases) {
    fake().primary_calls.clear();
    c.call();
    ASSERT_EQ(fake().primary_calls.size(), 1u) << c.name;
    EXPECT_EQ(fake().primary_calls[0].id, c.id) << c.name;
    EXPECT_EQ(hex(fake().primary_calls[0].args), hex(deviceArgs("7", c.after_device))) << c.name;
  }
  // The synchronous queries use the synchronous dispatcher.
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes{0, 0, 0}; };
  EXPECT_EQ(device.pid(), 0);
  EXPECT_EQ(onlySyncCall().id, fn::device_veyra_device_pid);
}

TEST_F(CallsTest, ARecordPassedByReferenceStaysUsable) {
  auto effect = ledEffect(11);
  fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) {
    fake().reply(port, ByteBuilder().u8(0).u8(1).handle(12));
  };
  auto written = await(VeyraDevice(DeviceId{0, 1}).setLedEffect(*effect));
  EXPECT_EQ(hex(fake().primary_calls.at(0).args), hex(deviceArgs("1", ByteBuilder().u64(11))));
  // Read before mode() is called, so the single entry belongs to setLedEffect.
  EXPECT_EQ(fake().retains["LedEffect"], std::vector<uintptr_t>{11});
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->opaque().id(), 12u);
  EXPECT_FALSE(effect->opaque().isDisposed());
  fake().on_sync = [](int32_t, const Bytes&) { return Bytes{0, 1, 5}; };
  EXPECT_EQ(effect->mode(), std::optional<uint8_t>(5));
  written.reset();
  effect.reset();
  // A copy is sorted because `written` goes first, which would put 12 before 11. A missing or
  // repeated release still shows.
  auto released = fake().releases["LedEffect"];
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<uintptr_t>{11, 12})) << "each handle released once";
}

TEST_F(CallsTest, ANormalCallWithADisposedArgumentFailsAtOnce) {
  auto name = handle<StringContent, handle_tags::StringContent>(3);
  fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) { fake().reply(port, {0, 0}); };
  VeyraDevice device(DeviceId{0, 2});
  auto first = device.setScriptName(1, *name);
  EXPECT_TRUE(name->opaque().isDisposed());
  // The disposed argument is detected while the arguments are written, so the exception leaves the
  // call itself and does not arrive through a future. The first call's handle had already passed
  // to the library.
  EXPECT_THROW(device.setScriptName(1, *name), DisposedHandleError);
  EXPECT_EQ(fake().primary_calls.size(), 1u);
  // Lets the outstanding reply be handled before the test ends.
  await(first);
}

TEST_F(CallsTest, DeviceHandlesAreEqualExactlyWhenTheirIdsAre) {
  // `c` differs from `a` only in the first part of the id, so a comparison of the second part
  // alone would fail here.
  const VeyraDevice a(DeviceId{1, 2}), b(DeviceId{1, 2}), c(DeviceId{0, 2});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(std::hash<VeyraDevice>{}(a), std::hash<VeyraDevice>{}(b));
  // The set needs equality and hash to agree: `b` falls together with `a`, leaving two entries.
  std::unordered_set<VeyraDevice> set{a, b, c};
  EXPECT_EQ(set.size(), 2u);
}

TEST_F(CallsTest, TheGeneratedTableMatchesTheCallForms) {
  size_t sync = 0, other = 0;
  int32_t last = 0;
  for (const auto& f : kAppFunctions) {
    // Strictly rising ids rule out duplicates as well as disorder, and starting from 0 requires
    // the first id to be positive.
    EXPECT_GT(f.id, last) << f.name;
    last = f.id;
    (f.kind == CallKind::Sync ? sync : other)++;
  }
  // The table holds 151 + 50 = 201 functions, with each kind other than Sync counted in `other`.
  // Adding or removing a function means changing these figures.
  EXPECT_EQ(sync, 151u);
  EXPECT_EQ(other, 50u);
  EXPECT_EQ(kHandleTypeCount, 27u);
}

}  // namespace
}  // namespace quillon::testing
