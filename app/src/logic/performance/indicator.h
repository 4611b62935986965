// The rapid-trigger indicator's values: the gauge's inputs taken from the shown record, the
// marker where the key will next switch under rapid trigger (followed sample by sample), and
// the markers' places along the gauge.
#pragma once

#include <optional>
#include <vector>

#include "logic/performance/change_rules.h"

namespace quillon::performance {

// The gauge's inputs, in mm.
struct IndicatorInputs {
  double actuation = 0;
  double pressSensitivity = 0;
  double releaseSensitivity = 0;
  double rangeTop = 0;
  double rangeBottom = 0;
  bool rapidTrigger = false;
  double maxTravel = 0;  // the gauge's span (its minimum is 0)
  bool showActuation = false;

  bool operator==(const IndicatorInputs&) const = default;
  bool inRtRange(double travel) const { return rangeTop <= travel && travel <= rangeBottom; }
};

// From the shown record: levels / 1000 (0 when absent), rapid trigger on unless the mode reads
// 0 (an absent mode counts as on), the full travel from the stroke (0.2 mm without one).
IndicatorInputs indicatorInputs(const AnalogLevels& shown, bool actuationSeparate);

struct IndicatorOptions {
  // A released key presses again at the deepest of its shallowest travel, the range top and
  // the actuation point, plus the press sensitivity (TKL); else at its shallowest travel plus
  // the press sensitivity.
  bool pressBelowRangeAndActuation = false;
};

// Where the key will next switch: the travel and whether the key is pressed (a pressed key
// next releases, a released one next presses).
struct NextSwitch {
  double travel = 0;
  bool pressed = false;
  bool operator==(const NextSwitch&) const = default;
};

// The next-switch marker, fed with every live-travel sample while rapid trigger is on. The
// extremes carry over from sample to sample and from one shown key to the next; they restart
// at each change of the pressed state.
class NextSwitchTracker {
 public:
  explicit NextSwitchTracker(IndicatorOptions options = {}) : options_(options) {}
  // `travel` none: no depth in this sample; `pressed`: the key status of the live key.
  NextSwitch sample(const IndicatorInputs& inputs, std::optional<double> travel, bool pressed);

 private:
  IndicatorOptions options_;
  double shallowest_ = 0;
  double deepest_ = 0;
  bool lastPressed_ = false;
};

enum class MarkerKind { liveTravel, nextSwitch, rangeTop, rangeBottom, actuation };

// One layer of the gauge: its travel and its place along the track in pixels from travel 0.
struct GaugeMarker {
  MarkerKind kind;
  double travel;
  double offset;
  bool pressed = false;  // live travel: the key is reported pressed; next switch: its state
  bool operator==(const GaugeMarker&) const = default;
};

// The layers from bottom to top, along a track `length` pixels long. A span of 0 (or less)
// gives no scale: nothing is drawn. The next-switch marker is drawn only inside the range.
std::vector<GaugeMarker> gaugeMarkers(const IndicatorInputs& inputs, double liveTravel,
                                      bool livePressed, std::optional<NextSwitch> next,
                                      double length = 270);

// Where each marker's labels stand along the track: level with the marker, except that labels
// closer than `lineHeight` to one another stand a line apart in the markers' order, in a run
// centred on their markers (kept within the track), so that two nearby markers (an actuation
// point 10 um above the range top) keep readable labels and every label stays beside its own
// marker. One offset per marker, in the markers' order; the live travel has no label and keeps
// its own.
std::vector<double> labelOffsets(const std::vector<GaugeMarker>& markers, double lineHeight,
                                 double length = 270);

}  // namespace quillon::performance
