/*
 * Ten level fields travel as optionals between record and rules, which keeps an absent field
 * distinct from a zero one. levelsOf reads them, holdsLevels checks that such a read finds them
 * all, and storeLevels writes back those present. The three lists must stay in step, or a field is
 * dropped without any error.
 */
#include "logic/performance/analog_record.h"

namespace quillon::performance {

std::optional<AnalogLevels> levelsOf(const std::shared_ptr<client::AnalogKeyInfo2>& record) {
  if (!record) return std::nullopt;
  AnalogLevels l;
  l.triggerLevel = record->triggerLevel();
  l.releaseLevel = record->releaseLevel();
  l.rtMode = record->rtMode();
  l.rapidTriggerLevel = record->rapidTriggerLevel();
  l.rapidReleaseLevel = record->rapidReleaseLevel();
  l.rapidTriggerTop = record->rapidTriggerTop();
  l.rapidTriggerArea = record->rapidTriggerArea();
  l.stroke = record->stroke();
  l.switchType = record->switchType();
  l.maxValue = record->maxValue();
  return l;
}

bool holdsLevels(const std::shared_ptr<client::AnalogKeyInfo2>& record) {
  const auto l = levelsOf(record);
  // Presence counts, not value: a stroke of 0 passes, while one absent field fails the record.
  return l && l->triggerLevel && l->releaseLevel && l->rtMode && l->rapidTriggerLevel &&
         l->rapidReleaseLevel && l->rapidTriggerTop && l->rapidTriggerArea && l->stroke && l->switchType &&
         l->maxValue;
}

// Levels holding only a releaseLevel of 0 write that 0 and leave the other nine fields alone.
void storeLevels(client::AnalogKeyInfo2& record, const AnalogLevels& l) {
  if (l.triggerLevel) record.triggerLevel(l.triggerLevel);
  if (l.releaseLevel) record.releaseLevel(l.releaseLevel);
  if (l.rtMode) record.rtMode(l.rtMode);
  if (l.rapidTriggerLevel) record.rapidTriggerLevel(l.rapidTriggerLevel);
  if (l.rapidReleaseLevel) record.rapidReleaseLevel(l.rapidReleaseLevel);
  if (l.rapidTriggerTop) record.rapidTriggerTop(l.rapidTriggerTop);
  if (l.rapidTriggerArea) record.rapidTriggerArea(l.rapidTriggerArea);
  if (l.stroke) record.stroke(l.stroke);
  if (l.switchType) record.switchType(l.switchType);
  if (l.maxValue) record.maxValue(l.maxValue);
}

}  // namespace quillon::performance
