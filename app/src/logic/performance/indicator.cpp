/*
 * Turns one key's analog levels into gauge figures in millimetres, estimates the travel at which
 * the key's state next flips, and lays out the gauge's markers and labels. The figures feed both
 * the tracker and the marker placement, and the marker offsets in turn feed the label layout. The
 * tracker carries the turning point of the current stroke from one sample to the next, so samples
 * must reach it in the order they were taken. The other functions keep no state.
 */
#include "logic/performance/indicator.h"

#include <algorithm>
#include <cmath>

namespace quillon::performance {
namespace {

// The gauge's span for a record without a stroke: 4 steps.
constexpr double kNoStrokeTravel = 0.2;

}  // namespace

IndicatorInputs indicatorInputs(const AnalogLevels& shown, bool actuationSeparate) {
  IndicatorInputs inputs;
  inputs.actuation = millimetres(shown.triggerLevel);
  inputs.pressSensitivity = millimetres(shown.rapidTriggerLevel);
  inputs.releaseSensitivity = millimetres(shown.rapidReleaseLevel);
  inputs.rangeTop = millimetres(shown.rapidTriggerTop);
  inputs.rangeBottom = millimetres(shown.rapidTriggerArea);
  // A record without a mode counts as rapid trigger on, while absent levels read as 0.
  inputs.rapidTrigger = shown.rtMode.value_or(1) != 0;
  inputs.maxTravel = fullTravel(shown).value_or(kNoStrokeTravel);
  inputs.showActuation = actuationSeparate;
  return inputs;
}

NextSwitch NextSwitchTracker::sample(const IndicatorInputs& inputs, std::optional<double> travel,
                                     bool pressed) {
  std::optional<double> c;
  if (travel) {
    // Up to the actuation point the real travel counts; beyond it, travel above the range top is
    // lifted to the top. With actuation 0.3 and top 0.5, a travel of 0.4 counts as 0.5.
    const double lower = *travel > inputs.actuation ? inputs.rangeTop : 0.0;
    c = limit(*travel, lower, inputs.rangeBottom);
  }
  // A flip starts a new stroke, so the old extreme must not carry over.
  if (pressed != lastPressed_) {
    if (pressed) {
      deepest_ = c.value_or(0.0);
    } else {
      shallowest_ = c.value_or(0.0);
    }
    lastPressed_ = pressed;
  }
  double at = 0;
  if (pressed) {
    // Only the deepest point counts: after 2.0 with release sensitivity 0.3 the switch stays at
    // 1.7, even while the key rises to 1.8.
    deepest_ = std::max(deepest_, c.value_or(inputs.rangeTop));
    at = deepest_ - inputs.releaseSensitivity;
  } else {
    shallowest_ = std::min(shallowest_, c.value_or(inputs.rangeBottom));
    const double from = options_.pressBelowRangeAndActuation
                            ? std::max({shallowest_, inputs.rangeTop, inputs.actuation})
                            : shallowest_;
    at = from + inputs.pressSensitivity;
  }
  return {limit(at, 0.0, std::max(inputs.maxTravel, 0.0)), pressed};
}

std::vector<GaugeMarker> gaugeMarkers(const IndicatorInputs& inputs, double liveTravel,
                                      bool livePressed, std::optional<NextSwitch> next,
                                      double length) {
  std::vector<GaugeMarker> markers;
  const double span = inputs.maxTravel;
  // Written negated so that NaN is rejected too; the span divides every offset below.
  if (!(span > 0) || !std::isfinite(span)) {
    return markers;
  }
  const auto place = [&](MarkerKind kind, double travel, bool pressed) {
    markers.push_back({kind, travel, travel * length / span, pressed});
  };
  place(MarkerKind::liveTravel, liveTravel, livePressed);
  if (inputs.rapidTrigger) {
    if (next && inputs.inRtRange(next->travel)) {
      place(MarkerKind::nextSwitch, next->travel, next->pressed);
    }
    place(MarkerKind::rangeTop, inputs.rangeTop, false);
    place(MarkerKind::rangeBottom, inputs.rangeBottom, false);
  }
  if (inputs.showActuation) {
    place(MarkerKind::actuation, inputs.actuation, false);
  }
  return markers;
}

std::vector<double> labelOffsets(const std::vector<GaugeMarker>& markers, double lineHeight,
                                 double length) {
  std::vector<double> at;
  at.reserve(markers.size());
  std::vector<size_t> labelled;
  for (size_t i = 0; i < markers.size(); ++i) {
    at.push_back(markers[i].offset);
    if (markers[i].kind != MarkerKind::liveTravel) labelled.push_back(i);
  }
  if (labelled.empty()) return at;
  // Stable, so markers at the same offset keep their labels in marker order.
  std::stable_sort(labelled.begin(), labelled.end(),
                   [&](size_t a, size_t b) { return markers[a].offset < markers[b].offset; });
  // Labels a line apart stand in a run centred on their markers, so that each stays as near
  // its own marker as the others let it; runs that come closer than a line join. A run keeps
  // within the track (or its markers, where one lies beyond it).
  const double top = std::min(0.0, markers[labelled.front()].offset);
  const double bottom = std::max(length, markers[labelled.back()].offset);
  struct Run {
    size_t first = 0;  // into `labelled`
    size_t count = 0;
    double sum = 0;    // of the markers' offsets
    double start = 0;  // the first label's offset
  };
  const auto place = [&](Run& run) {
    const double span = static_cast<double>(run.count - 1) * lineHeight;
    run.start = run.sum / static_cast<double>(run.count) - span / 2;
    // The top bound is applied last, so a run taller than the track starts at the top and
    // overflows below.
    run.start = std::max(top, std::min(run.start, bottom - span));
  };
  std::vector<Run> runs;
  for (size_t k = 0; k < labelled.size(); ++k) {
    Run run{k, 1, markers[labelled[k]].offset, 0};
    place(run);
    // A joined run is centred anew and may now touch the run before it, hence the loop. Offsets 10
    // and 14 with line height 12 give start 6, labels at 6 and 18.
    while (!runs.empty()) {
      const Run& before = runs.back();
      if (before.start + static_cast<double>(before.count) * lineHeight <= run.start) break;
      run = Run{before.first, before.count + run.count, before.sum + run.sum, 0};
      place(run);
      // Popped only after the merge, since `before` refers into `runs`.
      runs.pop_back();
    }
    runs.push_back(run);
  }
  for (const Run& run : runs) {
    for (size_t j = 0; j < run.count; ++j) {
      at[labelled[run.first + j]] = run.start + static_cast<double>(j) * lineHeight;
    }
  }
  return at;
}

}  // namespace quillon::performance
