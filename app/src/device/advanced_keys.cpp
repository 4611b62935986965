/*
 * Turns a binding record into a given kind of advanced key. Each constructor hands the record to
 * the base class, writes the kind's mode number, clears key data, copies in any that the caller
 * gave and sets function options. The setters write straight through to the shared record, so
 * constructing a model already changes it. Options are single bytes, and what a position means
 * depends on the kind.
 */
#include "device/advanced_keys.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quillon::model {

namespace {
constexpr double kDepthStep = 0.05;

// Converts millimetres to 0.05 mm steps that fit one byte: 1.52 mm is 30.4 steps, stored as 30 and
// read back as 1.5 mm. The clamp stops at 255 steps, which is 12.75 mm.
uint8_t depthSteps(double mm) {
  const double steps = std::round(mm / kDepthStep);  // halves away from zero
  return static_cast<uint8_t>(std::clamp(steps, 0.0, 255.0));
}
}  // namespace

void KeyDatExtension::clean(client::KeyData& keyData) {
  keyData.keyMode(uint8_t{0});
  keyData.keyVal(std::vector<uint8_t>(4, 0));
}

// A field that `other` does not yield leaves the target's field as it was, which is why the
// constructors clear the target first.
void KeyDatExtension::copyFrom(client::KeyData& keyData, client::KeyData& other) {
  if (const auto mode = other.keyMode()) keyData.keyMode(*mode);
  if (const auto value = other.keyVal()) keyData.keyVal(*value);
}

void CopyKeyDataList::clean(const std::vector<std::shared_ptr<client::KeyData>>& list) {
  for (const auto& k : list) {
    if (k) KeyDatExtension::clean(*k);
  }
}

void CopyKeyDataList::copyFrom(const std::vector<std::shared_ptr<client::KeyData>>& list,
                               const std::vector<std::shared_ptr<client::KeyData>>& others) {
  const size_t n = std::min(list.size(), others.size());
  for (size_t i = 0; i < n; ++i) {
    if (list[i] && others[i]) KeyDatExtension::copyFrom(*list[i], *others[i]);
  }
}

void AdvancedKeyInfo::setMode(int64_t mode) { binding->mode(static_cast<uint8_t>(mode)); }

int64_t AdvancedKeyInfo::option(uint64_t position) const {
  return binding->funcOpt(position).value_or(0);
}

void AdvancedKeyInfo::setOption(uint64_t position, int64_t value) {
  binding->funcOpt(position, static_cast<uint8_t>(value));
}

std::shared_ptr<client::KeyData> AdvancedKeyInfo::keyDataAt(uint32_t i) const {
  auto k = binding->keyData(i);
  if (!k) throw std::runtime_error("The binding holds no key data " + std::to_string(i));
  return k;
}

UltraShot::UltraShot(client::KeyData& keyData, std::shared_ptr<client::AdvancedKeyBinding> record,
                     int64_t slot, int64_t onLayer, int64_t position)
    : AdvancedKeyInfo(slot, std::move(record), position, onLayer) {
  setMode(5);
  auto first = keyDataAt(0);
  // Clearing comes before copying, so `keyData` must not be the same object as the record's key
  // data 0: its values would be gone before the copy.
  KeyDatExtension::clean(*first);
  KeyDatExtension::copyFrom(*first, keyData);
  setTimes(2);
}

ToggleKey::ToggleKey(std::shared_ptr<client::AdvancedKeyBinding> record, int64_t slot,
                     int64_t onLayer, int64_t position, client::KeyData& keyData)
    : AdvancedKeyInfo(slot, std::move(record), position, onLayer) {
  setMode(4);
  auto first = keyDataAt(0);
  KeyDatExtension::clean(*first);
  KeyDatExtension::copyFrom(*first, keyData);
  setDelay(23);
}

ModTap::ModTap(std::shared_ptr<client::AdvancedKeyBinding> record, int64_t slot,
               client::KeyData& keyData, int64_t onLayer, int64_t position)
    : AdvancedKeyInfo(slot, std::move(record), position, onLayer) {
  setMode(2);
  // Both are fetched before either is cleared, so a record without the second one throws with its
  // key data untouched. The caller's key data goes into number 1, and number 0 stays cleared.
  auto tap = keyDataAt(0);
  auto hold = keyDataAt(1);
  KeyDatExtension::clean(*tap);
  KeyDatExtension::clean(*hold);
  KeyDatExtension::copyFrom(*hold, keyData);
  setDelay(23);
}

QuickTap::QuickTap(std::shared_ptr<client::AdvancedKeyBinding> record, int64_t slot,
                   int64_t pair, int64_t onLayer, int64_t position)
    : AdvancedKeyInfo(slot, std::move(record), position, onLayer), pairKeyIndex(pair) {
  setMode(3);
  // Stores the XOR of the two key positions, from which either key finds the other: 4 ^ 6 is 2,
  // then 2 ^ 4 gives 6 and 2 ^ 6 gives 4.
  binding->bindKey(static_cast<uint8_t>(keyIndex ^ pairKeyIndex));
  if (const auto list = binding->keyDatas()) CopyKeyDataList::clean(*list);
  setSocdMode(3);
  setBottomBehavior(0);
}

int64_t DksBehaviorInfoList::operator[](size_t i) const {
  // Options 0 and 1 hold the two depths, so the four behaviours take options 2 to 5.
  return binding_->funcOpt(i + 2).value_or(0);
}

void DksBehaviorInfoList::set(size_t i, int64_t value) {
  if (i >= size()) throw std::out_of_range("DKS behaviour " + std::to_string(i));
  binding_->funcOpt(i + 2, static_cast<uint8_t>(value));
}

void DksBehaviorInfoList::setLength(size_t) { throw std::logic_error("Cannot change length"); }

DynamicKeystroke::DynamicKeystroke(std::shared_ptr<client::AdvancedKeyBinding> record,
                                   int64_t slot, const std::vector<int64_t>& behaviours,
                                   const std::vector<std::shared_ptr<client::KeyData>>& keyDatas,
                                   int64_t onLayer, double depth0, double depth1,
                                   double keyTravel, int64_t position)
    : AdvancedKeyInfo(slot, std::move(record), position, onLayer), travel(keyTravel) {
  setMode(1);
  setDeepth0(depth0);
  setDeepth1(depth1);
  setBehaviorInfo(behaviours);
  const auto list = binding->keyDatas();
  if (!list || list->empty()) throw std::runtime_error("The binding holds no key data");
  // Clearing the whole list first leaves the entries beyond a shorter `keyDatas` empty instead of
  // with their former keys. `keyTravel` stays in this object and is not written to the record.
  CopyKeyDataList::clean(*list);
  CopyKeyDataList::copyFrom(*list, keyDatas);
}

double DynamicKeystroke::deepth0() const { return static_cast<double>(option(0)) * kDepthStep; }
double DynamicKeystroke::deepth1() const { return static_cast<double>(option(1)) * kDepthStep; }
void DynamicKeystroke::setDeepth0(double mm) { binding->funcOpt(0, depthSteps(mm)); }
void DynamicKeystroke::setDeepth1(double mm) { binding->funcOpt(1, depthSteps(mm)); }

void DynamicKeystroke::setBehaviorInfo(const std::vector<int64_t>& behaviours) {
  auto list = behaviorInfo();
  // Takes at most four entries, so set() does not throw here. With two given, options 2 and 3
  // change while 4 and 5 keep their values.
  for (size_t i = 0; i < std::min(behaviours.size(), DksBehaviorInfoList::size()); ++i) {
    list.set(i, behaviours[i]);
  }
}

std::vector<std::shared_ptr<client::KeyData>> DynamicKeystroke::keys() const {
  return binding->keyDatas().value_or(std::vector<std::shared_ptr<client::KeyData>>{});
}

double dksTravel(std::optional<uint8_t> stroke) {
  return static_cast<double>(stroke.value_or(80)) * kDepthStep;
}

}  // namespace quillon::model
