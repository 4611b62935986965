// The lengths of the keyboard's records whose layout fixes them, one table for the library's
// record types and the application. A record read from the keyboard is as long as the reply;
// bytes past its layout's length are not the record (the application keeps a record at its own
// length, so a write never sends them back).
//
// Header-only and constexpr, standard library only, so that both halves can use it.
#pragma once

#include <cstddef>

namespace quillon::record_layouts {

// One key assignment (KeyData): mode, three reserved bytes, four value bytes.
inline constexpr size_t kKeyData = 8;
// The description that opens a key record (KeyInfo), before its one assignment per layer; a
// key record holds at least the main and the Fn layer.
inline constexpr size_t kKeyDescription = 16;
inline constexpr size_t kKeyInfoLayersUsed = 2;
inline constexpr size_t kShortestKeyInfo = kKeyDescription + kKeyInfoLayersUsed * kKeyData;
// The analog key records, first (AnalogKeyInfo) and second version (AnalogKeyInfo2).
inline constexpr size_t kAnalogKeyInfo = 96;
inline constexpr size_t kAnalogKeyInfo2 = 104;
// One advanced key (AdvancedKeyBinding): mode, bound key, two reserved bytes, four
// assignments and twelve option bytes.
inline constexpr size_t kAdvancedKeyBinding = 48;
// The lighting effect (LedEffect): colour, switch, mode bytes and ten colour words.
inline constexpr size_t kLedEffect = 48;

// The maximum of an analog key record (the 16-bit word at this offset of AnalogKeyInfo2) that
// asks the keyboard to measure the key instead of naming its calibrated maximum.
inline constexpr size_t kAnalogMaxValueAt = 6;
inline constexpr unsigned kMeasurementRequest = 0xFFFF;

}  // namespace quillon::record_layouts
