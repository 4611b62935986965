// The rapid-trigger indicator: the next-switch marker followed over sequences of live-travel
// samples (both models' press-again rules), and the gauge's layers.
#include "logic/performance/indicator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillon::performance {
namespace {

struct Sample {
  std::optional<double> travel;
  bool pressed;
  double next;  // expected next-switch travel
};

IndicatorInputs inputs(double top, double bottom, double actuation, double press, double release,
                       double maxTravel = 4.0) {
  IndicatorInputs in;
  in.rangeTop = top;
  in.rangeBottom = bottom;
  in.actuation = actuation;
  in.pressSensitivity = press;
  in.releaseSensitivity = release;
  in.rapidTrigger = true;
  in.maxTravel = maxTravel;
  return in;
}

TEST(NextSwitch, SequencesOfBothModels) {
  struct Case {
    std::string name;
    IndicatorOptions options;
    IndicatorInputs in;
    std::vector<Sample> samples;
  };
  const IndicatorOptions sixty{false};
  const IndicatorOptions tkl{true};
  const std::vector<Case> cases = {
      {"sixty: press to 2.0, release at 1.0", sixty, inputs(0.2, 3.5, 1.0, 0.3, 0.3),
       {{0.5, true, 0.5 - 0.3},
        {2.0, true, 2.0 - 0.3},
        {1.8, true, 2.0 - 0.3},  // the deepest travel holds while pressed
        {1.0, false, 1.0 + 0.3},
        {1.2, false, 1.0 + 0.3},  // the shallowest travel holds while released
        {0.6, false, 0.6 + 0.3}}},
      {"sixty: a released key at rest presses 0.3 below the top of travel", sixty,
       inputs(0.2, 3.8, 1.0, 0.3, 0.3), {{0.0, false, 0.0 + 0.3}}},
      {"tkl: at rest it presses below the actuation point", tkl, inputs(0.2, 3.8, 1.0, 0.3, 0.3),
       {{0.0, false, 1.0 + 0.3}, {2.0, true, 2.0 - 0.3}, {2.5, false, 2.5 + 0.3}}},
      {"tkl: below the range top and the actuation point", tkl, inputs(1.5, 3.8, 1.0, 0.2, 0.2),
       {{0.0, false, 1.5 + 0.2}}},
      {"travel deeper than the range bottom is held at the bottom", sixty,
       inputs(0.2, 3.0, 1.0, 0.3, 0.4), {{3.9, true, 3.0 - 0.4}}},
      {"no depth: the range top while pressed, the bottom while released", sixty,
       inputs(0.2, 3.0, 1.0, 0.3, 0.3),
       {{std::nullopt, true, 0.2 - 0.3 < 0 ? 0.0 : 0.2 - 0.3},
        {std::nullopt, false, 0.0 + 0.3}}},
      {"the marker stays within the travel", sixty, inputs(0.2, 4.0, 1.0, 0.3, 2.0, 1.0),
       {{0.5, true, 0.0}, {0.9, false, 1.0}}},
  };
  for (const Case& c : cases) {
    NextSwitchTracker tracker(c.options);
    for (size_t i = 0; i < c.samples.size(); ++i) {
      const Sample& s = c.samples[i];
      const NextSwitch next = tracker.sample(c.in, s.travel, s.pressed);
      EXPECT_DOUBLE_EQ(next.travel, s.next) << c.name << ", sample " << i;
      EXPECT_EQ(next.pressed, s.pressed) << c.name << ", sample " << i;
    }
  }
}

TEST(Gauge, LayersAndTheirPlaces) {
  IndicatorInputs in = inputs(0.2, 3.5, 1.0, 0.3, 0.3, 4.0);
  in.showActuation = true;
  const auto markers = gaugeMarkers(in, 2.0, true, NextSwitch{1.7, true});
  ASSERT_EQ(markers.size(), 5u);
  EXPECT_EQ(markers[0].kind, MarkerKind::liveTravel);
  EXPECT_DOUBLE_EQ(markers[0].offset, 2.0 * 270 / 4.0);
  EXPECT_TRUE(markers[0].pressed);
  EXPECT_EQ(markers[1].kind, MarkerKind::nextSwitch);
  EXPECT_DOUBLE_EQ(markers[1].offset, 1.7 * 270 / 4.0);
  EXPECT_EQ(markers[2].kind, MarkerKind::rangeTop);
  EXPECT_EQ(markers[3].kind, MarkerKind::rangeBottom);
  EXPECT_EQ(markers[4].kind, MarkerKind::actuation);

  // Outside the range the next switch is not drawn.
  for (const double outside : {0.1, 3.6}) {
    const auto without = gaugeMarkers(in, 2.0, true, NextSwitch{outside, false});
    EXPECT_EQ(without.size(), 4u) << outside;
  }
  // Rapid trigger off, actuation joined: the live bar only.
  in.rapidTrigger = false;
  in.showActuation = false;
  EXPECT_EQ(gaugeMarkers(in, 1.0, false, NextSwitch{1.7, true}).size(), 1u);
  // A span of 0 has no scale: nothing is drawn.
  in.maxTravel = 0;
  EXPECT_TRUE(gaugeMarkers(in, 1.0, false, std::nullopt).empty());
}

// Labels of nearby markers keep a line apart in the markers' order, centred on them; one run
// past the track's end moves up; markers far apart keep their own level.
TEST(Gauge, NearbyMarkersKeepTheirLabelsApart) {
  const auto marker = [](MarkerKind kind, double offset) { return GaugeMarker{kind, 0, offset}; };
  struct Case {
    const char* what;
    std::vector<GaugeMarker> markers;
    std::vector<double> labels;
  };
  const std::vector<Case> cases = {
      {"apart", {marker(MarkerKind::liveTravel, 5), marker(MarkerKind::rangeTop, 40),
                 marker(MarkerKind::rangeBottom, 200)},
       {5, 40, 200}},
      {"the actuation point just above the range top",
       {marker(MarkerKind::liveTravel, 81), marker(MarkerKind::rangeTop, 82),
        marker(MarkerKind::rangeBottom, 263), marker(MarkerKind::actuation, 81)},
       {81, 89.5, 263, 73.5}},
      {"three at one level", {marker(MarkerKind::rangeTop, 100), marker(MarkerKind::nextSwitch, 100),
                              marker(MarkerKind::actuation, 100)},
       {84, 100, 116}},
      {"at the track's end", {marker(MarkerKind::rangeTop, 268), marker(MarkerKind::rangeBottom, 270)},
       {254, 270}},
      {"at the track's top", {marker(MarkerKind::rangeTop, 2), marker(MarkerKind::actuation, 0)},
       {16, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(labelOffsets(c.markers, 16, 270), c.labels) << c.what;
  }
}

// Whatever the settings, each label stands beside its own marker: of two markers a line or
// more apart, each one's label is nearer to it than to the other; labels keep a line apart in
// the markers' order and stay on the track.
TEST(Gauge, EachLabelStandsBesideItsOwnMarker) {
  struct Case {
    double actuation, top, bottom, press, release;
  };
  std::vector<Case> cases;
  for (const double actuation : {0.1, 0.39, 0.4, 0.7, 1.2, 2.0, 3.3}) {
    for (const double top : {0.1, 0.4, 0.6, 1.0}) {
      for (const double press : {0.1, 0.3, 0.5}) cases.push_back({actuation, top, 3.2, press, 0.5});
    }
  }
  for (const Case& c : cases) {
    IndicatorInputs in;
    in.maxTravel = 3.9;
    in.rapidTrigger = true;
    in.showActuation = true;
    in.actuation = c.actuation;
    in.rangeTop = c.top;
    in.rangeBottom = c.bottom;
    in.pressSensitivity = c.press;
    in.releaseSensitivity = c.release;
    // A key released at the range top: the next switch is a press, `press` deeper.
    const auto markers = gaugeMarkers(in, c.top, false, NextSwitch{c.top + c.press, false});
    const auto labels = labelOffsets(markers, 16, 270);
    std::vector<size_t> order;
    for (size_t i = 0; i < markers.size(); ++i) {
      if (markers[i].kind != MarkerKind::liveTravel) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return markers[a].offset < markers[b].offset; });
    const std::string what = "actuation " + std::to_string(c.actuation) + ", top " + std::to_string(c.top) +
                             ", press " + std::to_string(c.press);
    for (size_t k = 1; k < order.size(); ++k) {
      EXPECT_GE(labels[order[k]] - labels[order[k - 1]], 16 - 1e-9) << what;
    }
    for (const size_t i : order) {
      EXPECT_GE(labels[i], std::min(0.0, markers[i].offset) - 1e-9) << what;
      EXPECT_LE(labels[i], 270 + 1e-9) << what;
      for (const size_t j : order) {
        if (i == j || std::abs(markers[i].offset - markers[j].offset) < 16) continue;
        EXPECT_LT(std::abs(labels[i] - markers[i].offset), std::abs(labels[i] - markers[j].offset))
            << what << ": label " << i << " stands nearer marker " << j;
      }
    }
  }
}

TEST(Gauge, InputsFromTheShownRecord) {
  AnalogLevels key;
  key.triggerLevel = 1500;
  key.rapidTriggerTop = 200;
  key.rapidTriggerArea = 3500;
  key.rapidTriggerLevel = 300;
  IndicatorInputs in = indicatorInputs(key, true);
  EXPECT_DOUBLE_EQ(in.actuation, 1.5);
  EXPECT_DOUBLE_EQ(in.rangeBottom, 3.5);
  EXPECT_DOUBLE_EQ(in.releaseSensitivity, 0.0);
  EXPECT_TRUE(in.rapidTrigger) << "an absent mode counts as on";
  EXPECT_DOUBLE_EQ(in.maxTravel, 0.2) << "no stroke: 4 steps";
  EXPECT_TRUE(in.showActuation);
  key.stroke = 0;
  key.rtMode = 0;
  in = indicatorInputs(key, false);
  EXPECT_DOUBLE_EQ(in.maxTravel, 0.2) << "a stroke of 0 counts as none";
  EXPECT_FALSE(in.rapidTrigger);
  key.stroke = 70;
  EXPECT_DOUBLE_EQ(indicatorInputs(key, false).maxTravel, 70 * 0.05);
}

}  // namespace
}  // namespace quillon::performance
