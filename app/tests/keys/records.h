// Hand-made key records for the tests of the key logic: each implements its bridge record's
// accessors over plain members (a member left empty is a field the record does not hold), and
// can be told to fail every call as the bridge does when it is not ready.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core_lib_generated.h"
#include "device/app_context.h"
#include "logic/keys/key_data.h"

namespace quillon::testing {

using Bytes = std::vector<uint8_t>;

// An accessor: writes a given value into a field the record holds, then answers the field.
template <class T>
std::optional<T> access(std::optional<T>& field, const std::optional<T>& value, bool failing) {
  // The check comes before field is touched, so a failing call throws and leaves the record as it
  // was.
  if (failing) throw client::StateError("bridge not initialised");
  // A write needs both a given value and a field already held. With field 5 and value 7 the field
  // becomes 7 and 7 is answered; with an empty field the 7 is dropped and the answer stays empty.
  // Passing nullopt is a plain read.
  if (value && field) field = value;
  return field;
}

// Because it is marked [[noreturn]], the opaque() overrides can call it without a return statement
// of their own. It throws std::logic_error, where a failing record throws client::StateError.
[[noreturn]] inline client::OpaqueHandle& noHandle() {
  throw std::logic_error("a hand-made record has no library handle");
}

class FakeKeyData final : public client::KeyData {
 public:
  FakeKeyData() = default;
  // Passing nullopt for an argument makes a record without that field. Since access() writes only
  // into held fields, no later keyMode() or keyVal() call can fill it.
  FakeKeyData(std::optional<uint8_t> mode, std::optional<Bytes> value)
      : mode_(mode), value_(std::move(value)) {}
  static std::shared_ptr<FakeKeyData> of(uint8_t mode, Bytes value) {
    return std::make_shared<FakeKeyData>(mode, std::move(value));
  }
  // The bytes are copied out of the assignment, so later changes to the assignment do not reach
  // the record.
  static std::shared_ptr<FakeKeyData> of(const keys::KeyAssignment& a) {
    return of(a.mode, Bytes(a.value.begin(), a.value.end()));
  }

  client::OpaqueHandle& opaque() override { noHandle(); }
  // The copy constructor takes the failing flag along with the fields, so the clone of a failing
  // record fails too.
  std::shared_ptr<client::KeyData> deepClone() override {
    return std::make_shared<FakeKeyData>(*this);
  }
  std::optional<uint8_t> keyMode(std::optional<uint8_t> value) override {
    return access(mode_, value, failing);
  }
  // A write replaces the whole byte vector, so the stored length becomes that of the given value.
  std::optional<Bytes> keyVal(const std::optional<Bytes>& value) override {
    return access(value_, value, failing);
  }

  // The fields are public so that a test can fill or empty them directly, past the rule in
  // access() and whatever failing says.
  std::optional<uint8_t> mode_;
  std::optional<Bytes> value_;
  bool failing = false;
};

class FakeKeyInfo final : public client::KeyInfo {
 public:
  client::OpaqueHandle& opaque() override { noHandle(); }
  std::shared_ptr<client::RwBytes> bytes() override { return nullptr; }
  // The read counter is copied with the rest, so a clone goes on counting from the original's
  // number.
  std::shared_ptr<client::KeyInfo> deepClone() override {
    return std::make_shared<FakeKeyInfo>(*this);
  }
  std::optional<uint16_t> filletAngle(std::optional<uint16_t> v) override {
    return access(fillet, v, failing);
  }
  std::optional<uint8_t> keyClass(std::optional<uint8_t> v) override {
    return access(klass, v, failing);
  }
  // The second parameter is ignored: the call only hands out the layer. A caller changes an
  // assignment by writing through the returned handle, which is the record's own object. An index
  // past the end gives nullptr, so a record with no layers answers nullptr even for index 0.
  std::shared_ptr<client::KeyData> keyData(uint32_t index,
                                           const std::shared_ptr<client::KeyData>&) override {
    if (failing) throw client::StateError("bridge not initialised");
    // The counter comes after the failing check, so a call that throws is not counted, while one
    // that answers nullptr is.
    ++keyDataReads;
    return index < layers.size() ? layers[index] : nullptr;
  }
  std::optional<std::vector<std::shared_ptr<client::KeyData>>> keyFn() override {
    if (failing) throw client::StateError("bridge not initialised");
    // The range constructor turns each FakeKeyData pointer into a base-class pointer, which a
    // plain copy of the vector could not do. With no layers the answer is an empty list, not
    // nullopt.
    return std::vector<std::shared_ptr<client::KeyData>>(layers.begin(), layers.end());
  }
  std::optional<uint16_t> keyHeight(std::optional<uint16_t> v) override {
    return access(height, v, failing);
  }
  std::optional<uint16_t> keySiteX(std::optional<uint16_t> v) override {
    return access(x, v, failing);
  }
  std::optional<uint16_t> keySiteY(std::optional<uint16_t> v) override {
    return access(y, v, failing);
  }
  std::optional<uint16_t> keyWidth(std::optional<uint16_t> v) override {
    return access(width, v, failing);
  }
  std::optional<uint8_t> valid(std::optional<uint8_t> v) override {
    return access(valid_, v, failing);
  }

  // Each of these fields starts out held, so the setters work at once. A test that needs a record
  // without one of them resets that member.
  std::optional<uint8_t> valid_ = 1, klass = 0;
  std::optional<uint16_t> x = 0, y = 0, width = 1905, height = 1905, fillet = 0;
  std::vector<std::shared_ptr<FakeKeyData>> layers;  // main, Fn, ...
  // This flag covers the key record only. The FakeKeyData objects in layers have flags of their
  // own, so a handle taken earlier goes on answering after this one is set.
  bool failing = false;
  int keyDataReads = 0;
};

// Key records whose main and Fn layers hold the given assignments.
inline std::vector<std::shared_ptr<client::KeyInfo>> keyRecords(
    const std::vector<std::pair<keys::KeyAssignment, keys::KeyAssignment>>& layers) {
  std::vector<std::shared_ptr<client::KeyInfo>> records;
  for (const auto& [main, fn] : layers) {
    auto record = std::make_shared<FakeKeyInfo>();
    // Four layers are made, the last two from a value-initialised assignment, so keyData(0) to
    // keyData(3) are non-null and keyData(4) answers nullptr.
    record->layers = {FakeKeyData::of(main), FakeKeyData::of(fn), FakeKeyData::of({}),
                      FakeKeyData::of({})};
    records.push_back(record);
  }
  return records;
}

// The accessors pass a constant false to access(), so this record has no failing state. Only
// opaque() throws.
class FakeAnalog final : public client::AnalogKeyInfo2 {
 public:
  client::OpaqueHandle& opaque() override { noHandle(); }
  std::shared_ptr<client::RwBytes> bytes() override { return nullptr; }
  std::shared_ptr<client::AnalogKeyInfo2> deepClone() override {
    return std::make_shared<FakeAnalog>(*this);
  }
  std::optional<uint16_t> maxValue(std::optional<uint16_t> v) override { return access(max, v, false); }
  // This one is kept in release, while releaseLevel() below is kept in releaseLvl. A test that
  // sets the members directly must pick the right one: they start at 150 and 0.
  std::optional<uint16_t> rapidReleaseLevel(std::optional<uint16_t> v) override {
    return access(release, v, false);
  }
  std::optional<uint16_t> rapidTriggerArea(std::optional<uint16_t> v) override {
    return access(area, v, false);
  }
  std::optional<uint16_t> rapidTriggerLevel(std::optional<uint16_t> v) override {
    return access(press, v, false);
  }
  std::optional<uint16_t> rapidTriggerTop(std::optional<uint16_t> v) override {
    return access(top, v, false);
  }
  std::optional<uint16_t> releaseLevel(std::optional<uint16_t> v) override {
    return access(releaseLvl, v, false);
  }
  std::optional<uint8_t> rtMode(std::optional<uint8_t> v) override { return access(rt, v, false); }
  std::optional<uint8_t> stroke(std::optional<uint8_t> v) override { return access(stroke_, v, false); }
  std::optional<uint8_t> switchType(std::optional<uint8_t> v) override {
    return access(switchType_, v, false);
  }
  std::optional<uint16_t> triggerLevel(std::optional<uint16_t> v) override {
    return access(trigger, v, false);
  }

  std::optional<uint16_t> max = 3500, release = 150, area = 0, press = 120, top = 0,
                          releaseLvl = 0, trigger = 1200;
  std::optional<uint8_t> rt = 0, stroke_ = 0, switchType_ = 0;
};

// Only bindKey() and mode() store a given value. The other setters drop theirs, so a test fills
// datas directly.
class FakeBinding final : public client::AdvancedKeyBinding {
 public:
  client::OpaqueHandle& opaque() override { noHandle(); }
  std::shared_ptr<client::RwBytes> bytes() override { return nullptr; }
  std::optional<uint8_t> bindKey(std::optional<uint8_t> v) override { return access(bind, v, false); }
  std::shared_ptr<client::AdvancedKeyBinding> deepClone() override {
    return std::make_shared<FakeBinding>(*this);
  }
  // The answer is empty for every index, as for a field the record does not hold.
  std::optional<uint8_t> funcOpt(uint64_t, std::optional<uint8_t>) override { return std::nullopt; }
  std::shared_ptr<client::KeyData> keyData(uint32_t index,
                                           const std::shared_ptr<client::KeyData>&) override {
    return index < datas.size() ? datas[index] : nullptr;
  }
  std::optional<std::vector<std::shared_ptr<client::KeyData>>> keyDatas(
      const std::optional<std::vector<std::shared_ptr<client::KeyData>>>&) override {
    return std::vector<std::shared_ptr<client::KeyData>>(datas.begin(), datas.end());
  }
  std::optional<uint8_t> mode(std::optional<uint8_t> v) override { return access(mode_, v, false); }
  std::optional<uint8_t> res0(std::optional<uint8_t>) override { return 0; }
  std::optional<uint8_t> res1(std::optional<uint8_t>) override { return 0; }

  // The initialiser belongs to bind alone: mode_ starts empty. Until a test assigns mode_, a call
  // such as mode(2) stores nothing and answers nullopt.
  std::optional<uint8_t> mode_, bind = 0;
  std::vector<std::shared_ptr<FakeKeyData>> datas;
};

// Only type() stores what it is given. The other accessors ignore their value, so a test that
// wants bindings writes maps_ itself.
class FakeGamepadCfg final : public client::GamePadCfg {
 public:
  client::OpaqueHandle& opaque() override { noHandle(); }
  std::shared_ptr<client::GamePadCfg> deepClone() override {
    return std::make_shared<FakeGamepadCfg>(*this);
  }
  std::vector<uint8_t> intoVec() override { return {}; }
  std::optional<uint8_t> map(uint64_t index, std::optional<uint8_t>) override {
    // With the default 40 entries, index 39 answers a value and index 40 answers nullopt.
    if (index < maps_.size()) return maps_[index];
    return std::nullopt;
  }
  std::optional<Bytes> maps(const std::optional<Bytes>&) override { return maps_; }
  std::optional<uint8_t> option(std::optional<uint8_t>) override { return 0; }
  std::optional<std::vector<std::pair<uint8_t, uint8_t>>> points(
      const std::optional<std::vector<std::pair<uint8_t, uint8_t>>>&) override {
    return std::nullopt;
  }
  std::optional<uint8_t> type(std::optional<uint8_t> v) override { return access(type_, v, false); }

  std::optional<uint8_t> type_ = 0;
  // The parentheses matter: they make 40 bytes of 255, where braces would make a vector of the two
  // bytes 40 and 255.
  Bytes maps_ = Bytes(40, 255);  // every target unbound
};

// Each test starts from the application's initial caption state.
class KeysTest : public ::testing::Test {
 protected:
  // The context is one object for the whole process, so it is reset on both sides of a test:
  // before, against what other tests left, and after, so that this test's captions reach no later
  // one.
  void SetUp() override { model::AppContext::instance().reset(); }
  void TearDown() override { model::AppContext::instance().reset(); }
};

}  // namespace quillon::testing
