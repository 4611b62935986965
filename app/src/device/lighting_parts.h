// The device model's lighting parts: the LED effect, the ambient light bar's zones, the
// colour tables and the LED infos, and the colour converter that screens use to show the
// keyboard's colour words.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/core_lib.h"
#include "device/part.h"
#include "device/state_data.h"
#include "device/write_answer.h"

namespace quillon::model {

class DeviceLEDEffect : public Part {
 public:
  // A calibration run has the backlight off for a while (a write the part does not keep) and
  // puts the effect back after: while a run holds the lights, the part keeps the effect as it
  // will be put back, and no read of the keyboard's (dimmed) effect replaces it. Runs may
  // overlap; the part follows the keyboard again when the last one released them.
  void holdLights() { ++holds_; }
  void releaseLights() {
    if (holds_ > 0) --holds_;
  }
  bool lightsHeld() const { return holds_ > 0; }

  int64_t mode() const;
  int64_t subMode() const;
  int64_t speed() const;
  int64_t brightness() const;
  int64_t color() const;
  int64_t sw() const;
  int64_t capslockColor() const;
  int64_t numlockColor() const;
  int64_t scrolllockColor() const;
  int64_t socdColor() const;
  int64_t getProfileColor(int64_t index) const;


  PartRecord<client::LedEffect, DeviceLEDEffect> ledEffect;
  // A read of the effect runs.
  bool loading() const { return loading_; }
  StateData<DeviceLEDEffect*> data;

 private:
  friend class VeyraDevice;
  // Reads the effect when forced, or when not loaded and no read is running. A failed read
  // puts "Failed to get LED effect" into the error and allows the next load to read again.
  // While the lights are held, a loaded part reads nothing and keeps its effect.
  client::Future<void> initialize(std::shared_ptr<VeyraDevice> device, bool force = false);
  bool loading_ = false;
  void take(std::shared_ptr<client::LedEffect> record);
  // The keyboard switched its lights with a key (its status report): the part follows.
  void setSw(int64_t value);
  void changed();
  int holds_ = 0;
};

class DeviceAmbientLed : public Part, public std::enable_shared_from_this<DeviceAmbientLed> {
 public:
  DeviceAmbientLed(const std::shared_ptr<VeyraDevice>& device,
                   std::shared_ptr<client::AmbientLed> ambientLed, int64_t index);

  // 0 when the record yields nothing.
  int64_t mode() const;
  int64_t subMode() const;
  int64_t speed() const;
  int64_t brihgtness() const;
  int64_t color0() const;
  int64_t color1() const;
  int64_t ledCount() const;


  PartRecord<client::AmbientLed, DeviceAmbientLed> ambientLed;
  const int64_t index;
  StateData<DeviceAmbientLed*> data;

 private:
  friend class VeyraDevice;
  void take(std::shared_ptr<client::AmbientLed> record);
};

class DeviceColorData {};

class ColorTable : public Part {
 public:
  ColorTable(std::shared_ptr<client::ColorTable> colorTable,
             const std::shared_ptr<VeyraDevice>& device);

  PartRecord<client::ColorTable, ColorTable> colorTable;
  // One per colour of the record.
  const std::vector<DeviceColorData> colors;
  StateData<ColorTable*> data;

 private:
  // One entry per colour; none (and "Failed to get color data" in the model's error) when the
  // record yields no colours.
  std::vector<DeviceColorData> readColors() const;
};

class DeviceLedData {};

class DeviceLedInfo : public Part {
 public:
  DeviceLedInfo(const std::shared_ptr<VeyraDevice>& device,
                std::shared_ptr<client::LedInfo> ledInfo);

  PartRecord<client::LedInfo, DeviceLedInfo> ledInfo;
  // One per entry of the record's LED function list.
  const std::vector<DeviceLedData> ledDatas;
  StateData<DeviceLedInfo*> data;
};

// An opaque sRGB display colour, each channel 0 to 1.
struct DisplayColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const DisplayColor&, const DisplayColor&) = default;
};

struct ColorConverter {
  // The keyboard's colour word 0xRRGGBB (higher bits ignored), fully opaque.
  static DisplayColor fromDevice(int64_t word);
};

}  // namespace quillon::model
