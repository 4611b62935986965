// Opaque handles: tables, counts, ids and their wrap, taking a value out of its handle,
// and how calls borrow and lock the objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bridge_fixture.h"
#include "bridge_generated/call.h"
#include "bridge_handle_types.h"

extern "C" void bridge_handle_retain_KeyData(uintptr_t id);
extern "C" void bridge_handle_release_KeyData(uintptr_t id);
extern "C" void bridge_handle_retain_RwBytes(uintptr_t id);
extern "C" void bridge_handle_release_RwBytes(uintptr_t id);

namespace quillon::bridge::test {
namespace {

using namespace std::chrono_literals;

TEST(HandleTable, IdsStartAtOneAndEachTypeCountsItsOwn) {
  HandleTable<KeyInfo> key_infos;
  HandleTable<LedEffect> effects;
  EXPECT_EQ(key_infos.insert(std::make_shared<SharedObject<KeyInfo>>(KeyInfo::empty())), 1u);
  EXPECT_EQ(effects.insert(std::make_shared<SharedObject<LedEffect>>(LedEffect::empty())), 1u);
  EXPECT_EQ(key_infos.insert(std::make_shared<SharedObject<KeyInfo>>(KeyInfo::empty())), 2u);
}

TEST(HandleTable, IdsWrapAfterTheLastAndSkipIdsInUse) {
  HandleTable<KeyData> table;
  auto object = [] { return std::make_shared<SharedObject<KeyData>>(KeyData::empty()); };
  const uint64_t one = table.insert(object());
  const uint64_t two = table.insert(object());
  ASSERT_EQ(one, 1u);
  ASSERT_EQ(two, 2u);
  table.set_next_id(kLastHandleId - 1);
  EXPECT_EQ(table.insert(object()), kLastHandleId - 1);
  EXPECT_EQ(table.insert(object()), kLastHandleId);
  // Back at 1: 1 and 2 are still held, so the next new handle is 3.
  EXPECT_EQ(table.insert(object()), 3u);
  ASSERT_EQ(table.release(one), HandleTable<KeyData>::Change::done);
  table.set_next_id(kLastHandleId);
  EXPECT_EQ(table.insert(object()), 1u);  // the last id is held; 1 is free again
  EXPECT_EQ(table.insert(object()), 4u);  // 2 and 3 are held
}

TEST(HandleTable, RetainAndReleaseCountReferences) {
  const uint64_t id = new_handle(KeyData::empty());
  auto& table = handle_table<KeyData>();
  bridge_handle_retain_KeyData(id);
  EXPECT_EQ(table.count(id), 2);
  bridge_handle_release_KeyData(id);
  EXPECT_EQ(table.count(id), 1);
  bridge_handle_release_KeyData(id);
  EXPECT_EQ(table.count(id), std::nullopt);
  // The id is gone: a call that passes it fails.
  EXPECT_EQ(call_sync(function_id("KeyData_key_mode"), cat({handle_arg(id), {0}})),
            panic_of("no KeyData handle with id " + std::to_string(id)));
}

TEST(HandleTable, UnknownIdsAreIgnoredWithALine) {
  const uint64_t unknown = 0x7FFFFFFFu;
  ASSERT_EQ(handle_table<KeyData>().count(unknown), std::nullopt);
  const size_t before = handle_table<KeyData>().size();
  ::testing::internal::CaptureStdout();
  bridge_handle_retain_KeyData(unknown);
  bridge_handle_release_KeyData(unknown);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "bridge_handle_retain_KeyData: no handle 2147483647, ignored\n"
                 "bridge_handle_release_KeyData: no handle 2147483647, ignored\n");
  EXPECT_EQ(handle_table<KeyData>().size(), before);
  EXPECT_EQ(handle_table<KeyData>().count(unknown), std::nullopt);
}

class ByValue : public BridgeTest {};

TEST_F(ByValue, TakesTheValueOnlyFromItsSoleReference) {
  const int32_t rw_new = function_id("RwBytes_new");
  const int32_t key_data_new = function_id("KeyData_new");
  const int32_t key_mode = function_id("KeyData_key_mode");
  const uint64_t bytes = handle_of(call_sync(rw_new, cat({le(8, 4), Bytes(8, 0x11)})));
  auto& rw = handle_table<RwBytes>();

  // Count 2: the application still holds another reference. The call fails and drops the
  // reference it was given; the object stays in its handle.
  bridge_handle_retain_RwBytes(bytes);
  const auto refused = call_sync(key_data_new, handle_arg(bytes));
  EXPECT_EQ(refused, panic_of("Cannot take the RwBytes out of its handle: more than one "
                              "reference to it exists"));
  EXPECT_EQ(rw.count(bytes), 1);

  // Count 1: taken over; the RwBytes id is no longer valid, the record views its bytes.
  const uint64_t key_data = handle_of(call_sync(key_data_new, handle_arg(bytes)));
  EXPECT_EQ(rw.count(bytes), std::nullopt);
  EXPECT_EQ(call_sync(key_mode, cat({by_ref<KeyData>(key_data), {0}})), (Bytes{0, 1, 0x11}));
  EXPECT_EQ(call_sync(key_data_new, handle_arg(bytes)),
            panic_of("no RwBytes handle with id " + std::to_string(bytes)));
  bridge_handle_release_KeyData(key_data);
}

TEST_F(ByValue, RefusesAnObjectThatARunningCallHolds) {
  const uint64_t bytes = new_handle(RwBytes::new_({1, 2, 3}));
  auto held = Borrowed<RwBytes, false>::take_reference(bytes);  // a call in progress
  bridge_handle_retain_RwBytes(bytes);                          // ... and its counted reference
  EXPECT_EQ(call_sync(function_id("RwBytes_into_vec"), handle_arg(bytes)),
            panic_of("Cannot take the RwBytes out of its handle: more than one reference to it "
                     "exists"));
}

TEST_F(ByValue, AnOptionalHandleByValueIsConsumed) {
  const int32_t key_data = function_id("KeyInfo_key_data");
  const uint64_t info = new_handle(KeyInfo(RwBytes::new_(Bytes(24, 0))));
  const uint64_t value = new_handle(KeyData(RwBytes::new_({5, 6, 7, 8, 9, 10, 11, 12})));
  const Bytes answer =
      call_sync(key_data, cat({by_ref<KeyInfo>(info), le(0, 4), {1}, handle_arg(value)}));
  ASSERT_EQ(answer.size(), 14u) << hex(answer);
  EXPECT_EQ(handle_table<KeyData>().count(value), std::nullopt);
  // The slot now holds the bytes: read it back through a new sub-view handle.
  const Bytes read = call_sync(key_data, cat({by_ref<KeyInfo>(info), le(0, 4), {0}}));
  ASSERT_EQ(read.size(), 14u);
  Reader r(read.data() + 2, 8);
  const uint64_t view = r.u64();
  EXPECT_EQ(call_sync(function_id("KeyData_key_mode"), cat({by_ref<KeyData>(view), {0}})),
            (Bytes{0, 1, 5}));
  bridge_handle_release_KeyData(view);
  handle_table<KeyInfo>().release(info);
}

// A list of handles by value is taken all or none: when one element is refused (shared,
// unknown, named twice), no element's value is taken out, each element's reference that
// came with the call is dropped as for a single handle by value (so no entry is left behind
// with a reference nobody holds), and an element that another holder keeps stays unchanged
// in its handle.
TEST_F(ByValue, AListIsTakenWholeOrNotAtAll) {
  const int32_t create = function_id("DisplayAssets_create");
  auto& datas = handle_table<DisplayData>();
  enum class Kind { sole, shared, unknown };
  struct Case {
    const char* what;
    std::vector<Kind> elements;
    bool repeat_first;  // the first id once more at the end
    const char* failure;  // nullptr: the call succeeds
  };
  const Case cases[] = {
      {"all sole", {Kind::sole, Kind::sole, Kind::sole}, false, nullptr},
      {"empty", {}, false, nullptr},
      {"shared in the middle", {Kind::sole, Kind::shared, Kind::sole}, false,
       "Cannot take the DisplayData out of its handle: more than one reference to it exists"},
      {"shared first", {Kind::shared, Kind::sole}, false,
       "Cannot take the DisplayData out of its handle: more than one reference to it exists"},
      {"shared last", {Kind::sole, Kind::sole, Kind::shared}, false,
       "Cannot take the DisplayData out of its handle: more than one reference to it exists"},
      {"unknown in the middle", {Kind::sole, Kind::unknown, Kind::sole}, false,
       "no DisplayData handle with id "},
      {"one id twice", {Kind::sole, Kind::sole}, true,
       "Cannot take the DisplayData out of its handle: more than one reference to it exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> ids;
    std::vector<uint64_t> shared;
    for (const Kind k : c.elements) {
      if (k == Kind::unknown) {
        ids.push_back(987654321);
        continue;
      }
      const uint64_t id = new_handle(DisplayData(RwBytes::new_(Bytes(16, 0x5A))));
      if (k == Kind::shared) {
        datas.retain(id);  // another holder keeps its own reference
        shared.push_back(id);
      }
      ids.push_back(id);
    }
    if (c.repeat_first) ids.push_back(ids.front());
    Bytes args = le(ids.size(), 4);
    for (const uint64_t id : ids) args = cat({args, handle_arg(id)});
    const Bytes frame = call_sync(create, args);
    if (!c.failure) {
      const uint64_t assets = handle_of(frame);
      EXPECT_EQ(handle_table<DisplayAssets>().count(assets), 1);
      handle_table<DisplayAssets>().release(assets);
    } else {
      const auto text = panic_text(frame);
      ASSERT_TRUE(text) << hex(frame);
      EXPECT_EQ(text->rfind(c.failure, 0), 0u) << *text;
    }
    for (const uint64_t id : ids) {
      const bool kept = std::find(shared.begin(), shared.end(), id) != shared.end();
      if (kept) {
        // The other holder's reference is all that is left, over the unchanged record.
        EXPECT_EQ(datas.count(id), 1) << id;
        EXPECT_EQ(datas.lookup(id)->value.into_vec().value(), Bytes(16, 0x5A));
        datas.release(id);
      } else {
        EXPECT_EQ(datas.count(id), std::nullopt) << id;
      }
    }
  }
}

class Borrowing : public BridgeTest {};

// Rows marked @borrow: the body gets the borrowed handle unlocked and locks it itself;
// other rows run with the lock held.
const SharedObjectBase* probed = nullptr;
bool exclusive_lock_is_free(const SharedObjectBase& object) {
  if (!object.lock().try_lock()) return false;
  object.lock().unlock();
  return true;
}
template <bool Unlocked>
struct ProbeSig {
  static constexpr std::string_view kName = "probe";
  static constexpr bool kUnlockedBorrows = Unlocked;
  using Params = std::tuple<codec::Ref<KeyData>>;
  using Ret = codec::Bool;
  template <class A0, class D = void>
  static auto invoke(A0&& record) {
    if constexpr (Unlocked) {
      const bool free = exclusive_lock_is_free(record.object());
      KeyData copy = record.copy();  // what such a body does: lock, copy, release
      return free && copy.key_mode() == std::optional<uint8_t>(3);
    } else {
      return exclusive_lock_is_free(*probed);
    }
  }
};

TEST_F(Borrowing, RowsMarkedBorrowLockThemselves) {
  const uint64_t id = new_handle(KeyData(RwBytes::new_({3, 0, 0, 0, 0, 0, 0, 0})));
  probed = handle_table<KeyData>().lookup(id).get();
  for (const bool unlocked : {true, false}) {
    Bytes args = by_ref<KeyData>(id);
    const auto r = unlocked ? run_sync<ProbeSig<true>>(library_buffer(args), 8, 8)
                            : run_sync<ProbeSig<false>>(library_buffer(args), 8, 8);
    const Bytes frame(r.data, r.data + r.length);
    bridge_free_sync_result_bytes(r);
    EXPECT_EQ(frame, success({static_cast<uint8_t>(unlocked ? 1 : 0)})) << unlocked;
  }
  EXPECT_EQ(handle_table<KeyData>().count(id), 1);
  handle_table<KeyData>().release(id);
}

TEST_F(Borrowing, ACallDropsTheReferenceItWasGiven) {
  const uint64_t id = new_handle(KeyData(RwBytes::new_(Bytes(8, 0))));
  bridge_handle_retain_KeyData(id);  // what the application adds before passing by reference
  ASSERT_EQ(handle_table<KeyData>().count(id), 2);
  EXPECT_EQ(call_sync(function_id("KeyData_key_mode"), cat({handle_arg(id), {1, 9}})),
            (Bytes{0, 1, 9}));
  EXPECT_EQ(handle_table<KeyData>().count(id), 1);
  // Also when the call fails after the handle was decoded (a byte too many).
  bridge_handle_retain_KeyData(id);
  EXPECT_TRUE(panic_text(call_sync(function_id("KeyData_key_mode"), cat({handle_arg(id), {0, 0}}))));
  EXPECT_EQ(handle_table<KeyData>().count(id), 1);
  bridge_handle_release_KeyData(id);
}

TEST(BorrowPlan, TheSameObjectTwiceIsSharedOrRefused) {
  const uint64_t id = new_handle(KeyData::empty());
  handle_table<KeyData>().retain(id);
  handle_table<KeyData>().retain(id);
  {
    auto a = Borrowed<KeyData, false>::take_reference(id);
    auto b = Borrowed<KeyData, false>::take_reference(id);
    std::tuple<Borrowed<KeyData, false>, Borrowed<KeyData, false>> shared{std::move(a), std::move(b)};
    BorrowPlan plan(borrow_entries(shared));
    plan.acquire();  // one shared lock for both
    plan.release();
  }
  handle_table<KeyData>().retain(id);
  handle_table<KeyData>().retain(id);
  {
    std::tuple<Borrowed<KeyData, true>, int, Borrowed<KeyData, false>> mixed{
        Borrowed<KeyData, true>::take_reference(id), 0, Borrowed<KeyData, false>::take_reference(id)};
    try {
      BorrowPlan plan(borrow_entries(mixed));
      FAIL() << "no conflict";
    } catch (const Panic& p) {
      EXPECT_STREQ(p.what(),
                   "Cannot borrow an object mutably, and at the same time borrow again in another "
                   "argument");
    }
  }
  EXPECT_EQ(handle_table<KeyData>().count(id), 1);
  handle_table<KeyData>().release(id);
}

// Two calls that borrow the same two objects in opposite argument order never deadlock:
// both lock in order of the objects' order numbers.
TEST(BorrowPlan, LocksInOrderOfOrderNumbers) {
  const uint64_t x = new_handle(KeyData::empty());
  const uint64_t y = new_handle(KeyData::empty());
  std::atomic<int> done{0};
  auto worker = [&](uint64_t first, uint64_t second) {
    for (int i = 0; i < 2000; ++i) {
      handle_table<KeyData>().retain(first);
      handle_table<KeyData>().retain(second);
      std::tuple<Borrowed<KeyData, true>, Borrowed<KeyData, true>> args{
          Borrowed<KeyData, true>::take_reference(first),
          Borrowed<KeyData, true>::take_reference(second)};
      BorrowPlan plan(borrow_entries(args));
      plan.acquire();
      std::this_thread::yield();
    }
    ++done;
  };
  std::thread a(worker, x, y);
  std::thread b(worker, y, x);
  a.join();
  b.join();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(handle_table<KeyData>().count(x), 1);
  EXPECT_EQ(handle_table<KeyData>().count(y), 1);
}

// A synchronous field accessor waits while another holder (a running device write) has the
// record; it then sees what that holder left.
TEST_F(Borrowing, AnAccessorWaitsForTheRecordsHolder) {
  const uint64_t id = new_handle(KeyData(RwBytes::new_(Bytes(8, 0))));
  auto holder = handle_table<KeyData>().lookup(id);
  holder->lock().lock_shared();
  std::atomic<bool> finished{false};
  Bytes answer;
  std::thread caller([&] {
    answer = call_sync(function_id("KeyData_key_mode"), cat({by_ref<KeyData>(id), {0}}));
    finished = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(finished);
  holder->value.key_mode(uint8_t{4});
  holder->lock().unlock_shared();
  caller.join();
  EXPECT_EQ(answer, (Bytes{0, 1, 4}));
  handle_table<KeyData>().release(id);
}

TEST_F(Borrowing, EveryHandleInAResultIsNew) {
  const int32_t get_bytes = function_id("KeyData_auto_accessor_get_bytes");
  const uint64_t id = new_handle(KeyData(RwBytes::new_(Bytes(8, 0))));
  const uint64_t a = handle_of(call_sync(get_bytes, by_ref<KeyData>(id)));
  const uint64_t b = handle_of(call_sync(get_bytes, by_ref<KeyData>(id)));
  EXPECT_NE(a, b);
  // Both view the record's buffer: a write through one shows through the other.
  const int32_t vec = function_id("RwBytes_vec");
  EXPECT_EQ(call_sync(vec, cat({by_ref<RwBytes>(a), le(2, 8), {0}, {1}, le(1, 4), {0x5A}})),
            (Bytes{0, 1, 1, 0, 0, 0, 0x5A}));
  EXPECT_EQ(call_sync(vec, cat({by_ref<RwBytes>(b), le(2, 8), {1}, le(1, 8), {0}})),
            (Bytes{0, 1, 1, 0, 0, 0, 0x5A}));
  for (const uint64_t h : {a, b}) bridge_handle_release_RwBytes(h);
  bridge_handle_release_KeyData(id);
}

}  // namespace
}  // namespace quillon::bridge::test
