// The bridge client against the real device library (build/lib/libquillon_core.so): the
// content hash of both halves, records end to end through their handles, and the library's
// answers for a keyboard that is not connected.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "bridge/diagnostics.h"
#include "support/event_loop.h"

#ifndef QUILLON_CORE_LIBRARY_PATH
#error "the test needs the path of the built library"
#endif

namespace quillon::testing {
namespace {

using namespace client;
using Bytes = std::vector<uint8_t>;

// The lambda opens the library only when it is called. Its candidate list has one entry, so the
// tests cannot pick up another copy of the library by accident.
CoreLib::Options realLibrary() {
  CoreLib::Options options;
  options.open = [] { return openCoreLibrary({QUILLON_CORE_LIBRARY_PATH}); };
  return options;
}

// Binds CoreLib::instance() to the real library. The initialisers may fail while the
// library's bodies are incomplete; the binding stands either way.
class RealBinding : public ::testing::Environment {
 public:
  // init answers with a future, so the event loop is run until that is ready. A fatal failure here
  // makes GoogleTest skip the tests, which could not work without a bound library.
  void SetUp() override {
    auto done = CoreLib::instance().init(realLibrary());
    ASSERT_TRUE(runUntil([&] { return done.isReady(); }));
    if (auto error = done.error()) {
      // Rethrowing is how the stored exception's type is examined. Only a PanicError is tolerated
      // and printed; another exception leaves SetUp and counts as a failure.
      try {
        std::rethrow_exception(error);
      } catch (const PanicError& e) {
        printLine(std::string("initialisers failed: ") + e.what());
      }
    }
    ASSERT_TRUE(CoreLib::instance().isInitialised());
  }
};
// The static initialiser registers the environment before main runs the tests. GoogleTest takes
// ownership of the object and deletes it, so nothing here may do so; the variable exists only for
// its initialiser.
[[maybe_unused]] auto* const kRealBinding = ::testing::AddGlobalTestEnvironment(new RealBinding);

TEST(RealLibrary, BothHalvesCarryTheSameContentHash) {
  // The environment's init passed the check; a library taken for another table does not.
  CoreLib other;
  // A separate CoreLib takes the failing init, so the shared instance that the other tests use
  // keeps its binding.
  auto options = realLibrary();
  options.expected_content_hash = kContentHash + 1;
  auto done = other.init(options);
  // The mismatch has to be known when init returns: the event loop is not run here, unlike in
  // SetUp.
  ASSERT_TRUE(done.isReady());
  EXPECT_THROW(done.get(), StateError);
  EXPECT_FALSE(other.isInitialised());
}

TEST(RealLibrary, TheLoaderSaysWhichFileItOpened) {
  const std::filesystem::path missing = "/nonexistent/quillon/libquillon_core.so";
  auto opened = openCoreLibrary({missing, QUILLON_CORE_LIBRARY_PATH});
  EXPECT_EQ(opened.debug_text, std::string("by open(") + QUILLON_CORE_LIBRARY_PATH +
                                   ")(after trying " + missing.string() +
                                   " but it does not exist)");
}

// A 48-byte key record: valid 1, class 2, x 0x0102, y 0x0304, width 100, height 200,
// fillet 5, then four layers of 8 bytes.
Bytes keyRecord() {
  // Numbers are stored low byte first: bytes 4 and 5 are 0x02 and 0x01, which read as 0x0102.
  // Bytes not set below stay 0, among them the high bytes of width, height and fillet.
  Bytes b(48, 0);
  b[0] = 1;
  b[1] = 2;
  b[4] = 0x02;
  b[5] = 0x01;
  b[6] = 0x04;
  b[7] = 0x03;
  b[8] = 100;
  b[10] = 200;
  b[12] = 5;
  // Layer n starts at 16 + 8 * n, so layer 2 has its mode, 12, at byte 32 and its first value
  // byte, 0xA2, at byte 36. Layer 3 ends at byte 47, the last of the record.
  for (size_t layer = 0; layer < 4; ++layer) {
    b[16 + 8 * layer] = static_cast<uint8_t>(10 + layer);        // key mode
    b[16 + 8 * layer + 4] = static_cast<uint8_t>(0xA0 + layer);  // first value byte
  }
  return b;
}

std::shared_ptr<KeyInfo> makeKeyInfo() {
  auto bytes = RwBytes::create(keyRecord());
  auto info = KeyInfo::create(*bytes);
  // Creating the record consumes the byte handle, so it must not be used again. EXPECT is used
  // because ASSERT returns without a value, which a function with a result does not allow.
  EXPECT_TRUE(bytes->opaque().isDisposed());
  return info;
}

TEST(RealLibrary, ARecordReadsAndWritesItsFieldsThroughItsHandle) {
  auto info = makeKeyInfo();
  EXPECT_EQ(info->valid(), std::optional<uint8_t>(1));
  EXPECT_EQ(info->keyClass(), std::optional<uint8_t>(2));
  EXPECT_EQ(info->keySiteX(), std::optional<uint16_t>(0x0102));
  EXPECT_EQ(info->keySiteY(), std::optional<uint16_t>(0x0304));
  EXPECT_EQ(info->keyWidth(), std::optional<uint16_t>(100));
  EXPECT_EQ(info->keyHeight(), std::optional<uint16_t>(200));
  EXPECT_EQ(info->filletAngle(), std::optional<uint16_t>(5));
  // Called with an argument, the accessor writes the field and answers with the new value; the
  // next line reads it back separately to show that it was stored.
  EXPECT_EQ(info->keySiteX(uint16_t{777}), std::optional<uint16_t>(777));
  EXPECT_EQ(info->keySiteX(), std::optional<uint16_t>(777));
  // The bytes getter shares the record's buffer.
  auto bytes = info->bytes()->intoVec();
  ASSERT_EQ(bytes.size(), 48u);
  // 777 is 0x0309, so byte 4 holds 0x09 and byte 5 holds 0x03.
  EXPECT_EQ(bytes[4], 777 & 0xFF);
  EXPECT_EQ(bytes[5], 777 >> 8);
}

TEST(RealLibrary, SubRecordsShareTheirRecordsBufferAndCopiesDoNot) {
  auto info = makeKeyInfo();
  auto layers = info->keyFn();
  ASSERT_TRUE(layers.has_value());
  ASSERT_EQ(layers->size(), 4u);
  EXPECT_EQ((*layers)[2]->keyMode(), std::optional<uint8_t>(12));
  EXPECT_EQ((*layers)[2]->keyVal(), std::optional<Bytes>(Bytes{0xA2, 0, 0, 0}));
  (*layers)[2]->keyMode(uint8_t{0});
  // keyFn() and keyData() are asked again after the write, so both show what the record now holds
  // and not what the earlier list of handles remembers.
  EXPECT_EQ(info->keyFn()->at(2)->keyMode(), std::optional<uint8_t>(0));
  EXPECT_EQ(info->keyData(2)->keyMode(), std::optional<uint8_t>(0));
  EXPECT_EQ(info->keyData(4), nullptr) << "there are four layers";

  // The write to the copy must leave the original's width at 100, which proves that the two have
  // separate buffers.
  auto copy = info->deepClone();
  copy->keyWidth(uint16_t{1});
  EXPECT_EQ(info->keyWidth(), std::optional<uint16_t>(100));
  EXPECT_EQ(copy->keyWidth(), std::optional<uint16_t>(1));
}

TEST(RealLibrary, AKeyDataPassedByValueIsCopiedIntoItsSlot) {
  auto info = makeKeyInfo();
  // deepClone gives the donor a buffer of its own, so changing its mode touches neither the
  // temporary record it came from nor info.
  auto donor = makeKeyInfo()->keyData(0)->deepClone();
  donor->keyMode(uint8_t{0x33});
  // Passing the donor consumes its handle, whereas the returned handle reads the slot just
  // written. Using the donor a second time therefore throws DisposedHandleError, as the last line
  // checks.
  auto stored = info->keyData(1, donor);
  EXPECT_TRUE(donor->opaque().isDisposed());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->keyMode(), std::optional<uint8_t>(0x33));
  EXPECT_EQ(info->keyData(1)->keyMode(), std::optional<uint8_t>(0x33));
  EXPECT_THROW(info->keyData(1, donor), DisposedHandleError);
}

TEST(RealLibrary, BytesSurviveTheRoundTrip) {
  const Bytes original{0, 1, 2, 0xFE, 0xFF};
  auto bytes = RwBytes::create(original);
  // intoVec hands the bytes over and disposes the handle, so it works once per object.
  EXPECT_EQ(bytes->intoVec(), original);
  EXPECT_TRUE(bytes->opaque().isDisposed());
  EXPECT_THROW(bytes->intoVec(), DisposedHandleError);
}

TEST(RealLibrary, AnUnknownHandleIsAPanicOfThatCallOnly) {
  // This handle is put together by hand instead of coming from a library call, so the library has
  // no object for it. The panic must reach the caller as an exception and leave the library
  // usable.
  auto bogus = makeHandle<handle_tags::KeyInfo>(CoreLib::instance().apiImpl(), 0x7FFFFFF0, 48);
  EXPECT_THROW(bogus->keyWidth(), PanicError);
  auto info = makeKeyInfo();
  EXPECT_EQ(info->keyWidth(), std::optional<uint16_t>(100)) << "the next call works";
}

TEST(RealLibrary, ACallbackObjectThatTheLibraryDropsReleasesTheApplicationsFunction) {
  auto alive = std::make_shared<int>(1);
  std::weak_ptr<int> watch = alive;
  // The move leaves the lambda with the only strong reference, so the weak pointer expires exactly
  // when the function itself is destroyed.
  auto callback = utility::createSafeCallbackU128Bool(
      [keep = std::move(alive)](DeviceId, bool) { return true; });
  ASSERT_NE(callback, nullptr);
  EXPECT_FALSE(watch.expired());
  // The last reference goes: the library lets the function go and says so on the handler port.
  callback.reset();
  // The release arrives as a message, so the event loop must run before the weak pointer can
  // expire; a check straight after reset() could come too early.
  EXPECT_TRUE(runUntil([&] { return watch.expired(); }));
}

TEST(RealLibrary, AKeyboardThatIsNotConnectedAnswersEmptyValues) {
  const VeyraDevice device(DeviceId{0, 0x1234});
  EXPECT_EQ(device.pid(), 0);
  EXPECT_FALSE(device.hasReportId(0x21));
  EXPECT_FALSE(device.isHispeed());
  EXPECT_EQ(device.getProductName(), std::nullopt);
  // The same absent keyboard is treated differently by the two classes: VeyraDevice answers pid 0,
  // while HidDevice throws. hasReportId is false in both.
  EXPECT_THROW(HidDevice(device.id()).pid(), HidError);
  EXPECT_FALSE(HidDevice(device.id()).hasReportId(2));

  // An absent keyboard still yields a status object, not null. Its numbers are 0, its optional
  // fields are empty, and levels has its full 1600 entries, so callers cannot tell absence from a
  // null result.
  auto status = device.getStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->levels(), std::vector<uint16_t>(1600, 0));
  EXPECT_EQ(status->levelsIndex(), 0u);
  EXPECT_EQ(status->levelsZeros(), 0);
  EXPECT_TRUE(status->levelsRefreshed());
  EXPECT_EQ(status->cpuUsage(), 0);
  EXPECT_EQ(status->fnLayer(), std::nullopt);
  EXPECT_EQ(status->hallKeyReload(), 0);
  EXPECT_TRUE(status->keyStatus().empty());
  EXPECT_EQ(status->led(), std::nullopt);
  EXPECT_EQ(status->profile(), std::nullopt);
}

}  // namespace
}  // namespace quillon::testing
