// Handles as the application holds them: made from results, released once, passed by
// reference (retained) or by value (disposed), and undone when a call's encoding fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_api.h"

namespace quillon::testing {
namespace {

using namespace client;

// Follows handles through decoding, sharing, encoding and destruction, and compares the retains,
// releases, name lookups and callback tokens that the fake library records. Decoding an Own type
// gives a shared pointer whose last owner triggers the release. Encoding as Ref adds a retain and
// leaves the handle usable, while encoding as Own disposes it, so that it releases nothing later.
// An argument buffer that goes away before its call is made reverses these effects. The fake is
// one shared object, so SetUp resets it before each test.
class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake().reset();
    api = makeFakeApi();
  }
  static FakeCoreLibrary& fake() { return FakeCoreLibrary::get(); }
  // Counts how often a symbol name was looked up in the fake library, which shows whether a type's
  // release record was made and whether it was reused.
  static size_t lookedUp(const std::string& name) {
    const auto& l = fake().lookups;
    return static_cast<size_t>(std::count(l.begin(), l.end(), name));
  }
  std::shared_ptr<KeyInfo> keyInfo(uint64_t id) {
    return decoded<wt::Own<handle_tags::KeyInfo>>(*api, ByteBuilder().handle(id, 96));
  }
  std::shared_ptr<CoreLibApiImpl> api;
};

TEST_F(HandleTest, AResultHandleIsReleasedOnceWhenTheLastOwnerGoes) {
  auto info = keyInfo(7);
  EXPECT_EQ(info->opaque().id(), 7u);
  EXPECT_EQ(info->opaque().sizeFigure(), 96);
  EXPECT_EQ(info->opaque().className(), "KeyInfoImpl");
  auto copy = info;
  // `copy` still owns the handle, so dropping `info` must not release it yet.
  info.reset();
  EXPECT_TRUE(fake().releases["KeyInfo"].empty());
  copy.reset();
  EXPECT_EQ(fake().releases["KeyInfo"], std::vector<uintptr_t>{7});
}

TEST_F(HandleTest, ListsAndOptionalsMakeOneHandlePerElementAndNoneForAbsentOnes) {
  {
    auto empty = decoded<wt::List<wt::Own<handle_tags::LedEffect>>>(*api, ByteBuilder().u32(0));
    EXPECT_TRUE(empty.empty());
    // The single byte 0 is the absent flag; no handle bytes follow, and the result is a null
    // pointer.
    auto absent = decoded<wt::Opt<wt::Own<handle_tags::LedEffect>>>(*api, {0});
    EXPECT_EQ(absent, nullptr);
  }
  // Neither made the type's release record.
  EXPECT_EQ(lookedUp("bridge_handle_release_LedEffect"), 0u);
  {
    // A list is a u32 count followed by that many handles, here ids 1 and 2. The enclosing block
    // ends before the releases are checked, so these owners are gone by then.
    auto two = decoded<wt::List<wt::Own<handle_tags::KeyInfo>>>(
        *api, ByteBuilder().u32(2).handle(1).handle(2));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]->opaque().id(), 2u);
    auto present = decoded<wt::Opt<wt::Own<handle_tags::KeyInfo>>>(*api, ByteBuilder().u8(1).handle(3));
    ASSERT_NE(present, nullptr);
  }
  auto released = fake().releases["KeyInfo"];
  // Sorted so that the check does not depend on the order in which the owners are destroyed.
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(lookedUp("bridge_handle_release_KeyInfo"), 1u) << "one release record per type";
}

TEST_F(HandleTest, PassingByReferenceRetainsAndKeepsTheHandle) {
  auto info = keyInfo(4);
  // A handle argument is written as its id alone, a u64; the size that came with the result is not
  // sent back.
  EXPECT_EQ(hex(encoded<wt::Ref<handle_tags::KeyInfo>>(*api, *info)), hex(ByteBuilder().u64(4)));
  EXPECT_EQ(fake().retains["KeyInfo"], std::vector<uintptr_t>{4});
  EXPECT_FALSE(info->opaque().isDisposed());
  info.reset();
  // Exactly one release is expected, the application's own. The retain made for the argument is
  // not given back once the encoding has succeeded.
  EXPECT_EQ(fake().releases["KeyInfo"], std::vector<uintptr_t>{4});
}

TEST_F(HandleTest, PassingByValueDisposesTheHandle) {
  auto bytes = decoded<wt::Own<handle_tags::RwBytes>>(*api, ByteBuilder().handle(9));
  EXPECT_EQ(hex(encoded<wt::Own<handle_tags::RwBytes>>(*api, *bytes)), hex(ByteBuilder().u64(9)));
  EXPECT_TRUE(bytes->opaque().isDisposed());
  EXPECT_TRUE(fake().retains["RwBytes"].empty());
  // The first pass encodes by reference and the second by value; both must refuse the handle that
  // was disposed above.
  for (int by_value = 0; by_value < 2; ++by_value) {
    try {
      if (by_value) {
        encoded<wt::Own<handle_tags::RwBytes>>(*api, *bytes);
      } else {
        encoded<wt::Ref<handle_tags::RwBytes>>(*api, *bytes);
      }
      ADD_FAILURE() << "a disposed handle was passed";
    } catch (const DisposedHandleError& e) {
      EXPECT_EQ(e.className(), "RwBytesImpl");
    }
  }
  bytes.reset();
  EXPECT_TRUE(fake().releases["RwBytes"].empty()) << "a disposed handle releases nothing";
}

TEST_F(HandleTest, AFailedEncodingUndoesRetainsDisposalsAndRegistrations) {
  auto info = keyInfo(5);
  auto data = decoded<wt::Own<handle_tags::KeyData>>(*api, ByteBuilder().handle(6));
  using Callback = Codec<wt::Callable<wt::Bool, wt::Device, wt::Bool>>;
  {
    // The buffer's lifetime is what is tested: it is destroyed at the end of this block without a
    // call having been made, and that undoes what the three encodings did.
    ArgumentBuffer buffer(*api);
    ArgumentEncoder e(buffer, *api);
    Codec<wt::Ref<handle_tags::KeyInfo>>::encode(e, *info);
    Codec<wt::Own<handle_tags::KeyData>>::encode(e, *data);
    Callback::encode(e, [](DeviceId, bool) { return true; });
    // Disposal takes effect during encoding, not when the call is sent, so it has to be
    // reversible.
    EXPECT_TRUE(data->opaque().isDisposed());
    EXPECT_EQ(fake().tokens.size(), 1u);
    // The next argument cannot be written: the call is never made.
  }
  // `info` is still alive here, so this release can come only from undoing the retain.
  EXPECT_EQ(fake().releases["KeyInfo"], std::vector<uintptr_t>{5}) << "the retain is given back";
  EXPECT_FALSE(data->opaque().isDisposed()) << "the record is the application's again";
  EXPECT_EQ(fake().dropped_tokens.size(), 1u);
  EXPECT_TRUE(fake().tokens.empty());
  // And the handles work as before.
  EXPECT_EQ(hex(encoded<wt::Own<handle_tags::KeyData>>(*api, *data)), hex(ByteBuilder().u64(6)));
}

TEST_F(HandleTest, NullHandlesAndEmptyFunctionsAreNotWritten) {
  std::shared_ptr<KeyInfo> none;
  EXPECT_THROW(encoded<wt::Ref<handle_tags::KeyInfo>>(*api, none), std::invalid_argument);
  using Callback = Codec<wt::Callable<wt::Bool, wt::F64>>;
  // A default-constructed Value holds no function, and it is refused before a callback could be
  // registered for it.
  EXPECT_THROW((encoded<wt::Callable<wt::Bool, wt::F64>>(*api, Callback::Value())),
               std::invalid_argument);
  // An absent optional handle is one byte.
  EXPECT_EQ(hex(encoded<wt::Opt<wt::Own<handle_tags::KeyData>>>(*api, std::shared_ptr<KeyData>())),
            "00");
}

TEST_F(HandleTest, AHandleArgumentOfACallbackIsAPairOfIdAndSize) {
  // The pair is id first, then size: 12 and 4000.
  auto status = Codec<wt::Own<handle_tags::DeviceStatus>>::fromHost(
      *api, HostValue(HostArray{int64_t{12}, int64_t{4000}}));
  EXPECT_EQ(status->opaque().id(), 12u);
  EXPECT_EQ(status->opaque().sizeFigure(), 4000);
  // The rejected shapes are a list without a size, a bare integer, a size given as text, and a
  // size of 2^40, which is beyond the 32-bit range.
  for (const HostValue& bad : {HostValue(HostArray{int64_t{1}}), HostValue(int64_t{1}),
                               HostValue(HostArray{int64_t{1}, std::string("2")}),
                               HostValue(HostArray{int64_t{1}, int64_t{1} << 40})}) {
    EXPECT_THROW(Codec<wt::Own<handle_tags::DeviceStatus>>::fromHost(*api, bad), DecodeError)
        << bad.describe();
  }
}

}  // namespace
}  // namespace quillon::testing
