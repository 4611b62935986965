// The change rules of both models, to the micrometre. Expected values are the rules' examples;
// where a value is truncated, the expectation is the same formula in IEEE doubles (um()), so a
// rule that rounds, or computes in another order, shows up.
#include "logic/performance/change_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "logic/performance/switch_table.h"

namespace quillon::performance {
namespace {

// The oracle: millimetres in doubles, stored with the fraction of a micrometre dropped (and
// not the product's rounding error).
uint16_t um(double mm) { return static_cast<uint16_t>(std::trunc(mm * 1000.0 + 1e-6)); }

// A healthy key: 4.0 mm travel, range 2.0 to 3.5 mm, actuation 1.5 mm apart from the range,
// sensitivities 0.3 mm, rapid trigger on.
AnalogLevels healthy() {
  AnalogLevels k;
  // The stroke counts travel in steps of 50 um, so 80 stands for 4000 um. This is the limit the
  // range and actuation cases run into.
  k.stroke = 80;
  k.rapidTriggerTop = 2000;
  k.rapidTriggerArea = 3500;
  k.triggerLevel = 1500;
  // 2 um less than the actuation point, the gap a change leaves between the two. A key that is
  // left alone therefore still matches the expected 1498.
  k.releaseLevel = 1498;
  k.rapidTriggerLevel = 300;
  k.rapidReleaseLevel = 300;
  k.rtMode = 1;
  k.switchType = 3;
  k.maxValue = 3000;
  return k;
}

// Keys 0..3 with records, 4 without; selection 2, 0, then 4 (no record) and 9 (beyond).
AnalogKeys pageWith(const AnalogLevels& key, bool apEnabled) {
  AnalogKeys keys;
  // The index is the key number. Keys 1 and 3 have records but are not in the selection below, so
  // a test can read them to see that a change stays within the selection.
  keys.records = {key, key, key, key, std::nullopt};
  keys.separateRelease.assign(5, false);
  // Key 2 stands before key 0 on purpose: the expected lists {2, 0} then show that keys are
  // reported in selection order, not by number, and that 4 and 9 drop out.
  keys.selected = {2, 0, 4, 9};
  keys.apEnabled = apEnabled;
  return keys;
}

// Expected levels in micrometres. The cases fill this by position, so the order of the fields must
// stay as it is: both ends of the range, the actuation and release points, then the press and
// release sensitivities.
struct Levels {
  uint16_t top, bottom, trigger, release, press, releaseSensitivity;
};

// Compares the six levels and nothing else; stroke, mode and switch type need their own checks. An
// optional level that is empty is unequal to any number, so a lost level fails here too.
void expectLevels(const AnalogLevels& k, const Levels& e, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(k.rapidTriggerTop, e.top);
  EXPECT_EQ(k.rapidTriggerArea, e.bottom);
  EXPECT_EQ(k.triggerLevel, e.trigger);
  EXPECT_EQ(k.releaseLevel, e.release);
  EXPECT_EQ(k.rapidTriggerLevel, e.press);
  EXPECT_EQ(k.rapidReleaseLevel, e.releaseSensitivity);
}

// The flag is sensitivityWithinRange. With it set, a press sensitivity of 2.6 mm under a top of
// 2.0 mm is stored as 2000; without it, as 2600.
const ChangeOptions kSixty{false};
const ChangeOptions kTkl{true};

TEST(RapidTriggerChange, EveryCaseOfBothModels) {
  struct Case {
    std::string name;
    ChangeOptions options;
    // True keeps the actuation point apart from the range top: it moves when the top comes too
    // close, and then stays 10 um above it. False joins the two, so the point takes each new top.
    bool apEnabled;
    AnalogLevels key;
    // In millimetres, in the order top, bottom, press, release, as the panel would pass them.
    RapidTriggerValues values;
    Levels expected;
  };
  AnalogLevels joined = healthy();  // actuation point on the range top
  joined.triggerLevel = 2000;
  joined.releaseLevel = 1998;
  // An actuation point at 0.5 mm with tops on both sides of it: 0.4 mm pulls it to 390 um, while
  // 0.6 mm leaves it at 500.
  AnalogLevels apartAtHalf = healthy();
  apartAtHalf.triggerLevel = 500;
  apartAtHalf.releaseLevel = 498;
  AnalogLevels noStroke = joined;
  noStroke.stroke.reset();
  AnalogLevels zeroStroke = joined;
  zeroStroke.stroke = 0;
  AnalogLevels shortStroke = joined;
  // 70 steps of 50 um are 3500 um, so a range of 3.8 to 3.9 mm is cut to 3500 at both ends.
  shortStroke.stroke = 70;

  // Where top and bottom cross, the end that differs from the shown record wins and the other
  // follows. Shown 2.0 to 3.5 mm, the entry 2.0/1.5 gives 1500 for both, and 3.6/3.5 gives 3600
  // for both. The smallest top is 12 um, which leaves room for an actuation point at 10 and a
  // release point at 8.
  const std::vector<Case> cases = {
      {"tkl apart: top 1.2 pulls the actuation point", kTkl, true, healthy(),
       {1.2, 3.5, 0.3, 0.3}, {1200, 3500, 1190, um(1.2 - 0.01 - 0.002), 300, 300}},
      {"tkl apart: top 2.5 leaves it", kTkl, true, healthy(), {2.5, 3.5, 0.3, 0.3},
       {2500, 3500, 1500, um(1498 / 1000.0), 300, 300}},
      {"tkl joined: top 2.5 moves the actuation point", kTkl, false, joined,
       {2.5, 3.5, 0.3, 0.3}, {2500, 3500, 2500, um(2.5 - 0.002), 300, 300}},
      {"tkl bottom dragged above the top takes the top", kTkl, true, healthy(),
       {2.0, 1.5, 0.3, 0.3}, {1500, 1500, um(1.5 - 0.01), um(1.5 - 0.01 - 0.002), 300, 300}},
      {"tkl press sensitivity limited to the top", kTkl, true, healthy(),
       {2.0, 3.5, 2.6, 0.3}, {2000, 3500, 1500, um(1498 / 1000.0), 2000, 300}},
      {"sixty press sensitivity not limited", kSixty, true, healthy(), {2.0, 3.5, 2.6, 0.3},
       {2000, 3500, 1500, um(1498 / 1000.0), 2600, 300}},
      {"tkl top 0.005 apart", kTkl, true, healthy(), {0.005, 3.5, 0.3, 0.3},
       {12, 3500, 10, um(0.01 - 0.002), 12, 300}},
      {"sixty top 0.005 apart", kSixty, true, healthy(), {0.005, 3.5, 0.3, 0.3},
       {12, 3500, 10, um(0.01 - 0.002), 300, 300}},
      {"sixty top 0.005 joined", kSixty, false, joined, {0.005, 3.5, 0.3, 0.3},
       {12, 3500, 12, um(0.01 - 0.002), 300, 300}},
      {"sixty joined: top 1.2", kSixty, false, joined, {1.2, 3.5, 0.3, 0.3},
       {1200, 3500, 1200, um(1.2 - 0.002), 300, 300}},
      {"sixty apart at 0.5: top 0.4 pulls it to 0.39", kSixty, true, apartAtHalf,
       {0.4, 3.5, 0.3, 0.3}, {400, 3500, 390, um(0.4 - 0.01 - 0.002), 300, 300}},
      {"sixty apart at 0.5: top 0.6 leaves it", kSixty, true, apartAtHalf,
       {0.6, 3.5, 0.3, 0.3}, {600, 3500, 500, um(498 / 1000.0), 300, 300}},
      {"sensitivities below 0.01 become 0.01", kSixty, true, healthy(), {2.0, 3.5, 0.001, 0.0},
       {2000, 3500, 1500, um(1498 / 1000.0), 10, 10}},
      {"tkl sensitivities below 0.01 become 0.01", kTkl, true, healthy(),
       {2.0, 3.5, -1.0, 0.004}, {2000, 3500, 1500, um(1498 / 1000.0), 10, 10}},
      {"top dragged below the bottom takes the bottom", kTkl, true, healthy(),
       {3.6, 3.5, 0.3, 0.3}, {3600, 3600, 1500, um(1498 / 1000.0), 300, 300}},
      {"2.01 mm is 2010 um", kSixty, true, healthy(), {2.5, 3.5, 2.01, 2.01},
       {2500, 3500, 1500, 1498, 2010, 2010}},
      {"tkl release sensitivity 2.01 mm within the bottom", kTkl, true, healthy(),
       {2.5, 3.5, 2.01, 2.01}, {2500, 3500, 1500, 1498, 2010, 2010}},
      {"no stroke counts as 4.0 mm", kTkl, false, noStroke, {4.5, 4.6, 0.3, 0.3},
       {4000, 4000, 4000, um(4.0 - 0.002), 300, 300}},
      {"a stroke of 0 counts as none", kTkl, false, zeroStroke, {4.5, 4.6, 0.3, 0.3},
       {4000, 4000, 4000, um(4.0 - 0.002), 300, 300}},
      {"the key's own stroke limits the range", kSixty, false, shortStroke,
       {3.8, 3.9, 0.3, 0.3}, {3500, 3500, 3500, um(3.5 - 0.002), 300, 300}},
      {"apart: a top above the actuation point pulls it along", kSixty, true, shortStroke,
       {1.0, 3.5, 0.3, 0.3}, {1000, 3500, um(1.0 - 0.01), um(1.0 - 0.01 - 0.002), 300, 300}},
  };
  for (const Case& c : cases) {
    AnalogKeys keys = pageWith(c.key, c.apEnabled);
    // A copy, because the change edits record 2 in place while the shown values are still needed
    // to tell which end of the range was moved.
    const AnalogLevels shown = *keys.record(2);
    const Outcome outcome = rapidTriggerChange(keys, &shown, c.values, c.options);
    expectLevels(*keys.record(2), c.expected, c.name);
    expectLevels(*keys.record(0), c.expected, c.name);
    EXPECT_EQ(keys.record(1)->rapidTriggerTop, c.key.rapidTriggerTop) << c.name;
    // The selected keys 4 and 9 have no record to change, so they are not notified either.
    EXPECT_EQ(outcome.notified, (std::vector<int64_t>{2, 0})) << c.name;
    EXPECT_TRUE(outcome.batches.empty()) << c.name << ": a change never writes";
  }
}

// With no shown record both ends count as moved. The joined actuation point leaves its 1500 um for
// the new top of 1000, and the release point follows 2 um above it, at 998.
TEST(RapidTriggerChange, WithoutAShownRecordStartsFromZero) {
  AnalogKeys keys = pageWith(healthy(), false);
  rapidTriggerChange(keys, nullptr, {1.0, 3.0, 0.3, 0.3}, kTkl);
  expectLevels(*keys.record(2), {1000, 3000, 1000, 998, 300, 300}, "no shown record");
}

// The end of a change takes the keys as const: the levels were already set by the changes before
// it, and what is left is to name the keys to write, here as one batch.
TEST(RapidTriggerChange, EndWritesEveryKeyWithARecordThenSaves) {
  const AnalogKeys keys = pageWith(healthy(), true);
  const Outcome outcome = rapidTriggerChangeEnd(keys);
  EXPECT_EQ(outcome.notified, (std::vector<int64_t>{2, 0}));
  EXPECT_EQ(outcome.batches, (std::vector<std::vector<int64_t>>{{2, 0}}));
}

// An actuation point at or below the range top pushes the top to 1 um beneath it, and the bottom
// along with it if the top passes it. At the end of the stroke the top cannot give way, so the
// point does: 4.0 mm on a 4.0 mm stroke gives top and bottom 4000, actuation 3999, release 3997.
TEST(ActuationChange, EveryCase) {
  struct Case {
    std::string name;
    AnalogLevels key;
    double actuation;
    Levels expected;
  };
  AnalogLevels topAt1 = healthy();
  // The edge of the rule: an actuation point of exactly 1000 um already counts as touching this
  // top and moves it to 1001.
  topAt1.rapidTriggerTop = 1000;
  AnalogLevels topAt12 = healthy();
  topAt12.rapidTriggerTop = 1200;
  AnalogLevels short35 = healthy();
  short35.stroke = 70;
  // The bottom starts above the stroke's end at 3500 um, so the case also shows it being carried
  // down to 3500 together with the top.
  short35.rapidTriggerArea = 3000;
  AnalogLevels noStroke = healthy();
  // Unlike in the rapid trigger rules, where a missing stroke counts as 4.0 mm, here it sets no
  // limit: 5.0 mm is stored as 5000, with both ends of the range at 5001.
  noStroke.stroke.reset();
  AnalogLevels zeroStroke = healthy();
  zeroStroke.stroke = 0;
  const std::vector<Case> cases = {
      {"1.5 mm: range unchanged", healthy(), 1.5, {2000, 3500, 1500, um(1.5 - 0.002), 300, 300}},
      {"2.5 mm pushes the top down", healthy(), 2.5,
       {um(2.5 + 0.001), 3500, 2500, um(2.5 - 0.002), 300, 300}},
      {"4.0 mm: everything at the bottom", healthy(), 4.0,
       {4000, 4000, um(4.0 - 0.001), um(4.0 - 0.001 - 0.002), 300, 300}},
      {"1.0 mm under a top of 1000 um", topAt1, 1.0, {1001, 3500, 1000, 998, 300, 300}},
      {"1.7 mm under a top of 1.2 mm: the top at 1701 um", topAt12, 1.7, {1701, 3500, 1700, 1698, 300, 300}},
      {"2.01 mm under a top of 1.2 mm", topAt12, 2.01, {2011, 3500, 2010, 2008, 300, 300}},
      {"3.95 mm on a 3.5 mm stroke", short35, 3.95,
       {3500, 3500, um(3.5 - 0.001), um(3.5 - 0.001 - 0.002), 300, 300}},
      {"no stroke: no upper limit", noStroke, 5.0,
       {um(5.0 + 0.001), um(5.0 + 0.001), 5000, um(5.0 - 0.002), 300, 300}},
      {"a stroke of 0 counts as none", zeroStroke, 5.0,
       {um(5.0 + 0.001), um(5.0 + 0.001), 5000, um(5.0 - 0.002), 300, 300}},
      {"0.01 mm: release at least 1 um", healthy(), 0.01,
       {2000, 3500, 10, um(0.01 - 0.002), 300, 300}},
  };
  for (const Case& c : cases) {
    // Both passes must give the same levels. The end flag decides just whether the keys are also
    // handed over for writing.
    for (const bool end : {false, true}) {
      AnalogKeys keys = pageWith(c.key, true);
      // The panel passes the release point 1 um above the actuation point.
      const Outcome outcome = actuationChange(keys, c.actuation, c.actuation - 0.001, end);
      // The stored release point lies 2 um above the actuation point although 1 um was passed: for
      // 2.5 mm the call gets 2.499 and the record holds 2498.
      expectLevels(*keys.record(2), c.expected, c.name);
      expectLevels(*keys.record(0), c.expected, c.name);
      EXPECT_EQ(outcome.notified, (std::vector<int64_t>{2, 0})) << c.name;
      EXPECT_EQ(outcome.batches.size(), end ? 1u : 0u) << c.name;
    }
  }
}

// A value entered in a field goes to every selected key, whichever key is shown: each field,
// one key and two keys selected, the other key holding the shown key's value or another, the
// shown value typed again or another one. Only the keys whose shown values the entry changes
// are written; an entry that changes none writes nothing (no save-all either), also where a key's
// other levels are not where a change would put them.
TEST(ValueEntry, EveryFieldReachesEverySelectedKeyAndWritesOnlyTheKeysItChanges) {
  // One row for each field of the panels: what the shown key holds, what else to type, and how to
  // set the second key apart, read the level back and make the entry.
  struct Field {
    const char* name;
    // Must agree with healthy(), or typing the shown value would count as a change and the
    // expected key lists would be wrong.
    double shown;  // the shown key's value (healthy())
    double other;  // a value no key holds
    // The other key holding another value in this field.
    std::function<void(AnalogLevels&)> differ;
    std::function<std::optional<uint16_t>(const AnalogLevels&)> read;
    std::function<Outcome(AnalogKeys&, double, ChangeOptions)> enter;
  };
  // The rapid-trigger panel's values with x in one group, press and release together (the
  // sensitivities are not separate).
  const auto rapid = [](int group) {
    return [group](AnalogKeys& keys, double x, ChangeOptions options) {
      // The first selected key plays the shown one. It is copied since the entry edits that same
      // record.
      const AnalogLevels shown = *keys.record(keys.selected.front());
      RapidTriggerValues v{millimetres(shown.rapidTriggerTop), millimetres(shown.rapidTriggerArea),
                           millimetres(shown.rapidTriggerLevel), millimetres(shown.rapidReleaseLevel)};
      if (group == 0) v.top = x;
      if (group == 1) v.bottom = x;
      // Groups 2 and 3 make the same entry, because both sensitivities move together; their rows
      // differ in the level that is read back.
      if (group >= 2) v.press = v.release = x;
      return rapidTriggerEntry(keys, &shown, v, options);
    };
  };
  const std::vector<Field> fields = {
      {"actuation", 1.5, 1.0,
       [](AnalogLevels& k) {
         k.triggerLevel = 1200;
         // The release point moves along with the actuation point, so the second key looks as if a
         // change to 1.2 mm had been made on it.
         k.releaseLevel = 1198;
       },
       [](const AnalogLevels& k) { return k.triggerLevel; },
       [](AnalogKeys& keys, double x, ChangeOptions) { return actuationEntry(keys, x, x - 0.001); }},
      {"range top", 2.0, 2.5, [](AnalogLevels& k) { k.rapidTriggerTop = 1800; },
       [](const AnalogLevels& k) { return k.rapidTriggerTop; }, rapid(0)},
      {"range bottom", 3.5, 3.2, [](AnalogLevels& k) { k.rapidTriggerArea = 3000; },
       [](const AnalogLevels& k) { return k.rapidTriggerArea; }, rapid(1)},
      {"press", 0.3, 0.5, [](AnalogLevels& k) { k.rapidTriggerLevel = k.rapidReleaseLevel = 200; },
       [](const AnalogLevels& k) { return k.rapidTriggerLevel; }, rapid(2)},
      {"release", 0.3, 0.5, [](AnalogLevels& k) { k.rapidReleaseLevel = k.rapidTriggerLevel = 200; },
       [](const AnalogLevels& k) { return k.rapidReleaseLevel; }, rapid(3)},
  };
  // The second key's part: not selected, selected with the same levels as the shown key, or
  // selected with another value in the field under test.
  enum class Other { none, equal, different };
  for (const Field& field : fields) {
    for (const ChangeOptions options : {kSixty, kTkl}) {
      for (const Other other : {Other::none, Other::equal, Other::different}) {
        for (const bool typedShown : {true, false}) {
          const std::string name = std::string(field.name) + (options.sensitivityWithinRange ? ", tkl" : ", sixty") +
                                   (other == Other::none        ? ", one key"
                                    : other == Other::equal     ? ", two keys alike"
                                                                : ", the other key apart") +
                                   (typedShown ? ", the shown value" : ", another value");
          SCOPED_TRACE(name);
          AnalogKeys keys = pageWith(healthy(), true);
          keys.selected = other == Other::none ? std::vector<int64_t>{2} : std::vector<int64_t>{2, 0};
          if (other == Other::different) field.differ(*keys.record(0));
          const double typed = typedShown ? field.shown : field.other;
          const Outcome outcome = field.enter(keys, typed, options);
          std::vector<int64_t> changed;
          // The shown key already holds the shown value, so typing that value again changes
          // nothing on it.
          if (!typedShown) changed.push_back(2);
          // The second key changes on a new value, or when it held another one before. With tops
          // of 2000 on key 2 and 1800 on key 0, typing 2.0 writes {0}, while typing 2.5 writes {2,
          // 0}.
          if (other != Other::none && (!typedShown || other == Other::different)) changed.push_back(0);
          EXPECT_EQ(outcome.notified, changed);
          if (changed.empty()) {
            EXPECT_TRUE(outcome.batches.empty()) << "nothing to write, nothing to save";
          } else {
            // The asserts stop the test before the loop below, which indexes the written records
            // by the positions in this batch.
            ASSERT_EQ(outcome.batches, (std::vector<std::vector<int64_t>>{changed}));
            ASSERT_EQ(outcome.written.size(), 1u);
            for (size_t j = 0; j < changed.size(); ++j) {
              // The written records run parallel to the batch: position j holds the levels of the
              // j-th key listed there.
              EXPECT_EQ(outcome.written[0][j], *keys.record(changed[j])) << "written as the key now holds";
            }
          }
          // This holds for the unwritten keys as well, since they had the typed value from the
          // start.
          for (const int64_t key : keys.selected) EXPECT_EQ(field.read(*keys.record(key)), um(typed)) << key;
          EXPECT_EQ(*keys.record(1), healthy()) << "a key not selected stays";
        }
      }
    }
  }
  // The shown value again on keys whose release point is not where a change would put it (as
  // the keyboard gave it): what the panel shows stays, so the keys stay as they are, unwritten.
  for (const Field& field : fields) {
    for (const ChangeOptions options : {kSixty, kTkl}) {
      SCOPED_TRACE(std::string(field.name) + (options.sensitivityWithinRange ? ", tkl" : ", sixty"));
      AnalogKeys keys = pageWith(healthy(), true);
      keys.selected = {2, 0};
      // A change would place the release point at 1498. With 900 there, an entry that recomputed
      // every level would alter the keys and show up below.
      for (const int64_t key : keys.selected) keys.record(key)->releaseLevel = 900;
      const auto before = keys.records;
      const Outcome outcome = field.enter(keys, field.shown, options);
      EXPECT_TRUE(outcome.notified.empty());
      EXPECT_TRUE(outcome.batches.empty());
      // Compares all records whole, so the odd release point of 900 must survive too.
      EXPECT_EQ(keys.records, before);
    }
  }
}

// The point goes 10 um above the top but not below 10 um. A top of 500 gives 490, and 20 gives
// exactly 10. A top of 15 would leave 5, so the point is set to 10 and the top to 11; a top of 9
// or none at all ends the same way.
TEST(ActuationSwitch, OnPlacesThePoint10umAboveTheTop) {
  struct Case {
    std::optional<uint16_t> top;
    std::optional<uint16_t> newTop;
    uint16_t trigger;
  };
  for (const Case& c : std::vector<Case>{{500, 500, 490}, {15, 11, 10}, {20, 20, 10},
                                         {9, 11, 10}, {std::nullopt, 11, 10}}) {
    AnalogLevels key = healthy();
    key.rapidTriggerTop = c.top;
    AnalogKeys keys = pageWith(key, false);
    // The shown record is a pointer into the keys being switched, so the call changes it while
    // also using it as the shown key.
    const Outcome outcome = setApEnabled(keys, true, keys.record(2));
    EXPECT_TRUE(keys.apEnabled);
    EXPECT_EQ(keys.record(2)->rapidTriggerTop, c.newTop);
    EXPECT_EQ(keys.record(2)->triggerLevel, c.trigger);
    EXPECT_EQ(outcome.batches, (std::vector<std::vector<int64_t>>{{2, 0}}));
    EXPECT_TRUE(outcome.rebuild);
  }
}

TEST(ActuationSwitch, OffJoinsThePointToTheTopAndSwitchesRapidTriggerOn) {
  AnalogKeys keys = pageWith(healthy(), true);
  keys.record(0)->rapidTriggerTop.reset();  // takes the shown key's top
  for (const int64_t i : {0, 2}) {
    // healthy() has rapid trigger on; it is cleared here so that finding it on again proves the
    // switch set it.
    keys.record(i)->rtMode = 0;
  }
  AnalogLevels shown = healthy();
  // Differs from the 2000 um of key 2, which tells a key's own top from the one borrowed from the
  // shown key.
  shown.rapidTriggerTop = 1700;
  const Outcome outcome = setApEnabled(keys, false, &shown);
  EXPECT_FALSE(keys.apEnabled);
  // A key that has a top of its own joins to that one, not to the shown key's 1700.
  EXPECT_EQ(keys.record(2)->triggerLevel, 2000);
  EXPECT_EQ(keys.record(0)->triggerLevel, 1700);
  EXPECT_EQ(keys.record(2)->rtMode, 1);
  EXPECT_EQ(keys.record(0)->rtMode, 1);
  // Two batches, each followed by its save-all.
  EXPECT_EQ(outcome.batches, (std::vector<std::vector<int64_t>>{{2, 0}, {2, 0}}));
  EXPECT_TRUE(outcome.restyleSelected);
}

// Joined at 2000 um, the actuation point first moves to 1990, then rapid trigger goes off. These
// are two steps with a batch each, yet each key is notified once. When the point is already apart
// it stays at 1500 and one batch is enough.
TEST(RapidTriggerSwitch, OffWhileJoinedFirstSetsTheActuationPointApart) {
  AnalogLevels joined = healthy();
  joined.triggerLevel = 2000;
  AnalogKeys keys = pageWith(joined, false);
  const Outcome outcome = setRtEnable(keys, false, keys.record(2));
  EXPECT_TRUE(keys.apEnabled);
  EXPECT_EQ(keys.record(2)->triggerLevel, 1990);
  EXPECT_EQ(keys.record(2)->rtMode, 0);
  EXPECT_EQ(outcome.batches.size(), 2u) << "two saves";
  EXPECT_EQ(outcome.notified, (std::vector<int64_t>{2, 0}));

  AnalogKeys apart = pageWith(healthy(), true);
  const Outcome once = setRtEnable(apart, false, apart.record(2));
  EXPECT_EQ(apart.record(2)->triggerLevel, 1500);
  EXPECT_EQ(once.batches, (std::vector<std::vector<int64_t>>{{2, 0}}));
  setRtEnable(apart, true, apart.record(2));
  EXPECT_EQ(apart.record(0)->rtMode, 1);
}

// The release sensitivity takes the press sensitivity whichever way the switch goes, so 900
// becomes 300 both times.
TEST(SeparateSwitch, BothWaysStartWithEqualSensitivities) {
  AnalogLevels key = healthy();
  key.rapidReleaseLevel = 900;
  for (const bool on : {true, false}) {
    AnalogKeys keys = pageWith(key, true);
    keys.record(0)->rapidTriggerLevel.reset();
    const Outcome outcome = setSeparate(keys, on);
    EXPECT_EQ(keys.record(2)->rapidReleaseLevel, 300);
    EXPECT_EQ(keys.record(0)->rapidReleaseLevel, 200) << "no press sensitivity: 0.2 mm";
    // Key 4 is selected but has no record, so its flag stays false; key 9 lies beyond the list and
    // must not make it grow.
    EXPECT_EQ(keys.separateRelease, (std::vector<bool>{on, false, on, false, false}));
    EXPECT_EQ(keys.firstSeparate(), on);
    EXPECT_EQ(outcome.batches, (std::vector<std::vector<int64_t>>{{2, 0}}));
  }
}

TEST(SwitchTypeChange, EveryRowSetsItsStroke) {
  // The stroke counts the row's travel in 50 um steps (3.9 mm: 78).
  for (size_t row = 0; row < kHallSwitches.size(); ++row) {
    AnalogKeys keys = pageWith(healthy(), true);
    const Outcome outcome = switchTypeChange(keys, static_cast<int64_t>(row));
    // Rounded to whole micrometres before the integer division. A product a hair below 3900 would
    // otherwise be cut to 3899 and give 77 steps instead of 78.
    const auto stroke = static_cast<uint8_t>(std::lround(kHallSwitches[row].travel * 1000) / 50);
    EXPECT_EQ(keys.record(2)->switchType, row);
    EXPECT_EQ(keys.record(2)->stroke, stroke) << kHallSwitches[row].name;
    EXPECT_EQ(keys.record(1)->switchType, 3) << "not selected";
    EXPECT_EQ(outcome.batches, (std::vector<std::vector<int64_t>>{{2, 0}}));
  }
}

TEST(SwitchTypeChange, CapsLevelsAtTheTravelAndIgnoresRowsOutsideTheTable) {
  AnalogLevels deep = healthy();
  deep.triggerLevel = 3800;
  // Both points lie beyond 3.5 mm and are capped one by one, so the 2 um between them disappears
  // and both end at 3500.
  deep.releaseLevel = 3798;
  deep.rapidTriggerArea = 3600;
  // A level the keyboard did not give must stay empty; the cap may not fill it in.
  deep.rapidReleaseLevel.reset();
  AnalogKeys keys = pageWith(deep, true);
  switchTypeChange(keys, 2);  // Gateron MAX, 3.5 mm
  const AnalogLevels& k = *keys.record(2);
  EXPECT_EQ(k.triggerLevel, 3500);
  EXPECT_EQ(k.releaseLevel, 3500);
  EXPECT_EQ(k.rapidTriggerArea, 3500);
  EXPECT_EQ(k.rapidTriggerTop, 2000);
  EXPECT_EQ(k.rapidReleaseLevel, std::nullopt);
  AnalogLevels bottom38 = healthy();
  bottom38.rapidTriggerArea = 3800;
  // This replaces the records that k refers into, so k must not be read from here on.
  keys = pageWith(bottom38, true);
  switchTypeChange(keys, 6);  // 3.4 mm
  EXPECT_EQ(keys.record(2)->rapidTriggerArea, 3400);
  EXPECT_EQ(keys.record(2)->stroke, 68);

  const auto rows = static_cast<int64_t>(kHallSwitches.size());
  // The first row past the table, the one after it, the largest number an 8-bit type can hold, and
  // a negative one. All leave the record as it was and ask for no write.
  for (const int64_t row : {rows, rows + 1, int64_t{255}, int64_t{-1}}) {
    AnalogKeys untouched = pageWith(healthy(), true);
    const Outcome outcome = switchTypeChange(untouched, row);
    EXPECT_EQ(*untouched.record(2), healthy()) << row;
    EXPECT_TRUE(outcome.batches.empty()) << row;
  }
}

// A missing type or a missing record selects row 0, whereas a type number past the table selects
// no row.
TEST(SwitchRow, ATypeWithoutARowSelectsNone) {
  AnalogLevels key = healthy();
  struct Case {
    std::optional<uint8_t> type;
    std::optional<size_t> row;
  };
  const size_t last = kHallSwitches.size() - 1;
  // The first type number without a row. The cast keeps its value as long as the table has at most
  // 255 rows.
  const auto past = static_cast<uint8_t>(kHallSwitches.size());
  for (const Case& c : std::vector<Case>{{6, 6}, {0, 0}, {static_cast<uint8_t>(last), last}, {std::nullopt, 0},
                                         {past, std::nullopt}, {255, std::nullopt}}) {
    key.switchType = c.type;
    EXPECT_EQ(switchRow(&key), c.row);
  }
  EXPECT_EQ(switchRow(nullptr), 0u);
}

TEST(ShownKey, LiveKeyFirstThenTheFirstSelectedKeyWhenItHasARecord) {
  AnalogKeys keys = pageWith(healthy(), true);
  keys.selected = {3, 1};
  EXPECT_EQ(shownKey(keys, std::nullopt), 3);
  EXPECT_EQ(shownKey(keys, 1), 1);
  // Key 0 has a record, but being live is not enough: it must also be selected, so the first
  // selected key is shown instead.
  EXPECT_EQ(shownKey(keys, 0), 3) << "a live key that is not selected";
  // The search does not go on to key 1, although that key has a record: with no live key, the
  // first selected key alone decides.
  keys.selected = {9, 4, 1};
  EXPECT_EQ(shownKey(keys, std::nullopt), std::nullopt) << "the first selected key has no record";
  // Key 9 is live and selected but has no record, and as the first selected key it cannot stand in
  // for itself either.
  EXPECT_EQ(shownKey(keys, 9), std::nullopt);
  EXPECT_EQ(shownKey(keys, 1), 1) << "the live key is shown";
  keys.selected = {9, 4};
  EXPECT_EQ(shownKey(keys, std::nullopt), std::nullopt);
  keys.selected = {};
  EXPECT_EQ(shownKey(keys, std::nullopt), std::nullopt);
  EXPECT_FALSE(keys.firstSeparate());
}

TEST(ActuationSeparate, TopAgainstTrigger) {
  AnalogLevels key = healthy();
  EXPECT_TRUE(actuationSeparate(&key));
  key.triggerLevel = 2000;
  EXPECT_FALSE(actuationSeparate(&key));
  key.triggerLevel.reset();
  // With both levels missing there is no difference between them, so the point counts as joined.
  key.rapidTriggerTop.reset();
  EXPECT_FALSE(actuationSeparate(&key));
  // A missing top against a point at 5 um does count as a difference.
  key.triggerLevel = 5;
  EXPECT_TRUE(actuationSeparate(&key));
  EXPECT_FALSE(actuationSeparate(nullptr));
}

TEST(Micrometres, DropsTheFractionButNotTheProductsErrorAndStaysInTheField) {
  // Typed values whose product with 1000 falls just below the whole micrometre in doubles.
  for (const auto& [mm, expected] : std::vector<std::pair<double, uint16_t>>{
           {2.01, 2010}, {1.7 + 0.001, 1701}, {1.15, 1150}, {2.3 + 0.001, 2301}, {2.8 + 0.001, 2801},
           {1.001, 1001}, {4.0 - 0.001, 3999}, {1.2 - 0.002, 1198}}) {
    EXPECT_EQ(micrometres(mm), expected) << mm;
  }
  // A true fraction of a micrometre is still dropped.
  EXPECT_EQ(micrometres(1.2345), 1234);
  // 0.9 um is dropped to 0, not rounded up to 1.
  EXPECT_EQ(micrometres(0.0009), 0);
  EXPECT_EQ(micrometres(1.2999), 1299);
  EXPECT_EQ(micrometres(1.2), 1200);
  // Values outside the 16-bit field stop at its ends: -500 becomes 0, and 70000 becomes 65535
  // instead of wrapping round to 4464.
  EXPECT_EQ(micrometres(-0.5), 0);
  EXPECT_EQ(micrometres(70.0), 65535);
  // Converting a NaN to an integer is undefined in C++, so it needs an answer of its own, which is
  // 0.
  EXPECT_EQ(micrometres(std::nan("")), 0);
}

}  // namespace
}  // namespace quillon::performance
