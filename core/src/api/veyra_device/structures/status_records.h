// The live status of a connected keyboard, as its broadcasts report it.
//
// A plain record: ordinary values copied whole, no byte layout. The device channel keeps one
// per keyboard and hands out copies; a copy's setters change only that copy.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

class DeviceStatus final {
 public:
  static constexpr std::string_view kBridgeName = "DeviceStatus";
  // Entries of the key-travel ring in a new record.
  static constexpr uint64_t kLevelsCount = 1600;

  // A record with the defaults: 1600 zero levels, index 0, no quiet messages, refreshed,
  // no load, layer, reload count, key state, lighting switch or profile yet.
  DeviceStatus() : levels_(kLevelsCount, 0) {}
  static DeviceStatus new_() { return DeviceStatus(); }

  // Getters answer copies; setters replace the whole field.

  // Ring of the latest key-travel samples in micrometres (14-bit values).
  std::vector<uint16_t> auto_accessor_get_levels() const { return levels_; }
  void auto_accessor_set_levels(std::vector<uint16_t> value) { levels_ = std::move(value); }

  // Where the next sample goes.
  uint64_t auto_accessor_get_levels_index() const { return levels_index_; }
  void auto_accessor_set_levels_index(uint64_t value) { levels_index_ = value; }

  // Quiet level messages received in a row.
  uint16_t auto_accessor_get_levels_zeros() const { return levels_zeros_; }
  void auto_accessor_set_levels_zeros(uint16_t value) { levels_zeros_ = value; }

  // Set when samples are stored; cleared when the application asks whether there are new ones.
  bool auto_accessor_get_levels_refreshed() const { return levels_refreshed_; }
  void auto_accessor_set_levels_refreshed(bool value) { levels_refreshed_ = value; }

  uint8_t auto_accessor_get_cpu_usage() const { return cpu_usage_; }
  void auto_accessor_set_cpu_usage(uint8_t value) { cpu_usage_ = value; }

  std::optional<uint8_t> auto_accessor_get_fn_layer() const { return fn_layer_; }
  void auto_accessor_set_fn_layer(std::optional<uint8_t> value) { fn_layer_ = value; }

  // Hall-key reloads received, wrapping from 255 to 0.
  uint8_t auto_accessor_get_hall_key_reload() const { return hall_key_reload_; }
  void auto_accessor_set_hall_key_reload(uint8_t value) { hall_key_reload_ = value; }

  // Key code -> whether its last key broadcast was a press.
  std::map<uint8_t, bool> auto_accessor_get_key_status() const { return key_status_; }
  void auto_accessor_set_key_status(std::map<uint8_t, bool> value) {
    key_status_ = std::move(value);
  }

  // Lighting-switch commands received: absent before the first, then 1, 2, ...
  std::optional<uint32_t> auto_accessor_get_led() const { return led_; }
  void auto_accessor_set_led(std::optional<uint32_t> value) { led_ = value; }

  // The active profile, from 0.
  std::optional<uint8_t> auto_accessor_get_profile() const { return profile_; }
  void auto_accessor_set_profile(std::optional<uint8_t> value) { profile_ = value; }

  friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;

 private:
  std::vector<uint16_t> levels_;
  uint64_t levels_index_ = 0;
  uint16_t levels_zeros_ = 0;
  bool levels_refreshed_ = true;
  uint8_t cpu_usage_ = 0;
  std::optional<uint8_t> fn_layer_;
  uint8_t hall_key_reload_ = 0;
  std::map<uint8_t, bool> key_status_;
  std::optional<uint32_t> led_;
  std::optional<uint8_t> profile_;
};

}  // namespace quillon
