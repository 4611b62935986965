// The advanced-key models: each turns an advanced-key binding record into one of five kinds
// (dynamic keystroke, mod tap, quick tap, toggle key, ultra shot) by writing the kind's mode,
// key data and function options into the record, and gives the editors typed access to the
// kind's settings. Every setting lives in the binding record, which is shared with the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge/core_lib.h"

namespace quillon::model {

// Key-data helpers: a cleared key data has mode 0 and a key value of four zero bytes.
struct KeyDatExtension {
  static void clean(client::KeyData& keyData);
  static void copyFrom(client::KeyData& keyData, client::KeyData& other);
};
struct CopyKeyDataList {
  static void clean(const std::vector<std::shared_ptr<client::KeyData>>& list);
  // Element by element, up to the shorter list.
  static void copyFrom(const std::vector<std::shared_ptr<client::KeyData>>& list,
                       const std::vector<std::shared_ptr<client::KeyData>>& others);
};

class AdvancedKeyInfo {
 public:
  virtual ~AdvancedKeyInfo() = default;

  void setMode(int64_t mode);

  int64_t index;
  std::shared_ptr<client::AdvancedKeyBinding> binding;
  int64_t keyIndex;
  int64_t layer;

 protected:
  AdvancedKeyInfo(int64_t slot, std::shared_ptr<client::AdvancedKeyBinding> record,
                  int64_t position, int64_t onLayer)
      : index(slot), binding(std::move(record)), keyIndex(position), layer(onLayer) {}
  // Function option `position`, 0 when the record does not hold it.
  int64_t option(uint64_t position) const;
  void setOption(uint64_t position, int64_t value);
  // Key data `i` of the binding; std::runtime_error when the record holds none.
  std::shared_ptr<client::KeyData> keyDataAt(uint32_t i) const;
};

class UltraShot : public AdvancedKeyInfo {
 public:
  UltraShot(client::KeyData& keyData, std::shared_ptr<client::AdvancedKeyBinding> binding,
            int64_t index, int64_t layer, int64_t keyIndex);
  void setTimes(int64_t times) { setOption(0, times); }
  int64_t times() const { return option(0); }
};

class ToggleKey : public AdvancedKeyInfo {
 public:
  ToggleKey(std::shared_ptr<client::AdvancedKeyBinding> binding, int64_t index, int64_t layer,
            int64_t keyIndex, client::KeyData& keyData);
  void setDelay(int64_t delay) { setOption(0, delay); }
  int64_t delay() const { return option(0); }
};

class ModTap : public AdvancedKeyInfo {
 public:
  ModTap(std::shared_ptr<client::AdvancedKeyBinding> binding, int64_t index,
         client::KeyData& keyData, int64_t layer, int64_t keyIndex);
  void setDelay(int64_t delay) { setOption(0, delay); }
  int64_t delay() const { return option(0); }
};

class QuickTap : public AdvancedKeyInfo {
 public:
  QuickTap(std::shared_ptr<client::AdvancedKeyBinding> binding, int64_t index,
           int64_t pairKeyIndex, int64_t layer, int64_t keyIndex);
  int64_t socdMode() const { return option(0); }
  void setSocdMode(int64_t mode) { setOption(0, mode); }
  int64_t bottomBehavior() const { return option(1); }
  void setBottomBehavior(int64_t behavior) { setOption(1, behavior); }
  std::shared_ptr<client::KeyData> srcKeyData() const { return binding->keyData(0); }
  std::shared_ptr<client::KeyData> pairKeyData() const { return binding->keyData(1); }

  int64_t pairKeyIndex;
};

// Four integers over a binding: element i is function option i + 2. Its length is fixed.
class DksBehaviorInfoList {
 public:
  explicit DksBehaviorInfoList(std::shared_ptr<client::AdvancedKeyBinding> binding)
      : binding_(std::move(binding)) {}
  static constexpr size_t size() { return 4; }
  int64_t operator[](size_t i) const;
  void set(size_t i, int64_t value);
  // Always throws std::logic_error("Cannot change length").
  [[noreturn]] void setLength(size_t length);

 private:
  std::shared_ptr<client::AdvancedKeyBinding> binding_;
};

class DynamicKeystroke : public AdvancedKeyInfo {
 public:
  DynamicKeystroke(std::shared_ptr<client::AdvancedKeyBinding> binding, int64_t index,
                   const std::vector<int64_t>& behaviours,
                   const std::vector<std::shared_ptr<client::KeyData>>& keyDatas, int64_t layer,
                   double depth0, double depth1, double travel, int64_t keyIndex);

  // Depths in millimetres, stored in 0.05 mm steps (rounded, halves away from zero).
  double deepth0() const;
  double deepth1() const;
  void setDeepth0(double mm);
  void setDeepth1(double mm);
  DksBehaviorInfoList behaviorInfo() const { return DksBehaviorInfoList(binding); }
  void setBehaviorInfo(const std::vector<int64_t>& behaviours);
  std::vector<std::shared_ptr<client::KeyData>> keys() const;

  double travel;
};

// The travel a new dynamic keystroke starts from: the key's stroke (in 0.05 mm steps) from its
// analog record, 4.0 mm when the record yields none.
double dksTravel(std::optional<uint8_t> stroke);

}  // namespace quillon::model
