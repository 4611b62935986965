// The switch table of both models and the switch-type change: a key's switch type is a row of
// the table, whose full travel sets the key's stroke and caps its levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "logic/performance/change_rules.h"

namespace quillon::performance {

struct HallSwitchInfo {
  std::string_view name;
  double travel;  // full travel in mm
};

inline constexpr std::array<HallSwitchInfo, 8> kHallSwitches{{
    {"Orvane Magnetic", 3.9},
    {"Gateron Jade Pro", 3.5},
    {"Gateron MAX", 3.5},
    {"Wooting Lekker (L45)", 4.0},
    {"Wooting Lekker (L60)", 4.0},
    {"TTC King/KOM HE", 3.5},
    {"TTC RGB King HE", 3.4},
    {"TTC Uranus HE (E-Sports ED)", 3.4},
}};

// The row the switch selection shows for the shown record: its switch type (row 0 when the
// record gives none); none for a type the table has no row for.
std::optional<size_t> switchRow(const AnalogLevels* shown);

// The switch type `row` for every selected key with a record: type, stroke and the six levels
// capped at the row's travel; each key written, then save-all. A row outside the table changes
// nothing.
Outcome switchTypeChange(AnalogKeys& keys, int64_t row);

}  // namespace quillon::performance
