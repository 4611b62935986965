// The simulated build of the library: quillon_core over a simulated HID bus with simulated
// keyboards, so that the application (and its tests) run without hardware.
//
// While the library loads, the bus is installed as the process's HID backend and the
// keyboards named by QUILLON_SIM_KEYBOARDS are plugged in: a comma-separated list of "tkl" (the
// TKL's special edition, product 0x2504), "tkl-standard" (the standard TKL, 0x2502) and "60"
// (default "tkl"). QUILLON_SIM_ADVANCED_SLOTS (a number, at most 64; default none)
// gives each keyboard that many free advanced-key slots, as a keyboard with room for advanced
// keys has (in every profile). QUILLON_SIM_SCRIPT_SLOTS (a number from 1 to 32; default none)
// gives each keyboard that many macro script slots of one page each: slot 0 keeps its named
// script, the others are free (an empty name). QUILLON_SIM_MOVING_KEYS (key numbers separated
// by commas; default none) makes those keys of every keyboard go down and up on a slow cycle
// (3 s, each key a little after the one before), reported as Hall travel and as key presses
// past 1.2 mm, so that a run without a keyboard shows live travel. QUILLON_SIM_INVALID_KEYS
// (key numbers separated by commas; default none) makes those key records of every simulated
// TKL invalid (no key there: valid 0, no place, no assignment, in every profile), as a board
// reports the places where it has no key. QUILLON_SIM_IDLE_CAPTURE=1
// gives the macro recorder a desktop of its own instead of the X display: its capture comes
// up at once and no one ever types on it. Everything lives until the process ends.
//
// Test hooks. The simulated build alone exports a few C functions through which a test in the
// application's process reaches its keyboards, numbered from 0 in the order of
// QUILLON_SIM_KEYBOARDS (unknown names take no number). Each answers false for a number that
// names no keyboard.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/hid/os_hid.h"
#include "api/input_recorder.h"
#include "api/log.h"
#include "testing/host_input/fake_input_source.h"
#include "testing/sim_hid/sim_hid_bus.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace quillon::sim {
namespace {

struct SimulatedBus {
  std::shared_ptr<SimHidBus> bus = SimHidBus::create();
  std::vector<std::unique_ptr<SimKeyboard>> keyboards;

  SimulatedBus() {
    const size_t slots = advanced_slots();
    const size_t scripts = script_slots();
    const std::vector<size_t> gaps = key_numbers("QUILLON_SIM_INVALID_KEYS");
    const std::set<uint8_t> invalid(gaps.begin(), gaps.end());
    const char* env = std::getenv("QUILLON_SIM_KEYBOARDS");
    std::string_view list = env != nullptr && *env != '\0' ? env : "tkl";
    size_t n = 0;
    while (!list.empty()) {
      const auto comma = list.find(',');
      const auto name = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      Model model;
      if (name == "tkl") {
        model = Model::Tkl;
      } else if (name == "tkl-standard") {
        model = Model::TklStandard;
      } else if (name == "60") {
        model = Model::Sixty;
      } else {
        print_error_line("QUILLON_SIM_KEYBOARDS: unknown model " + std::string(name));
        continue;
      }
      const auto number = bus->plug(SimKeyboard::config(model, "SIM-KB-" + std::to_string(++n)));
      keyboards.push_back(std::make_unique<SimKeyboard>(bus->interface(number, 0), model));
      // Restarts unplug the keyboard and plug it back in, as a real one does.
      keyboards.back()->attach_bus(bus, number, std::chrono::milliseconds(1500));
      if (model != Model::Sixty && !invalid.empty() && !keyboards.back()->set_invalid_keys(invalid)) {
        print_error_line("QUILLON_SIM_INVALID_KEYS: a key past the last of the TKL's " +
                         std::to_string(SimKeyboard::key_count(model)) + " records");
      }
      for (size_t slot = 0; slot < slots; ++slot) {
        keyboards.back()->put_every_profile(0x1D, static_cast<uint8_t>(slot),
                                            std::vector<uint8_t>(48, 0));
      }
      for (size_t slot = 1; slot < scripts; ++slot) {
        const auto index = static_cast<uint8_t>(slot);
        // An empty UTF-16 name in a record with room for 32 characters.
        keyboards.back()->put(kScriptNames, index, std::vector<uint8_t>(64, 0), 3);
        keyboards.back()->put_area(kScripts, index, std::vector<uint8_t>(4096, 0));
      }
    }
    install_process_hid_backend(bus->backend());
    start_moving_keys();
    const char* idle = std::getenv("QUILLON_SIM_IDLE_CAPTURE");
    if (idle != nullptr && std::string_view(idle) == "1") {
      install_process_input_source(idle_desktop.factory());
    }
  }

  testing::FakeInputBus idle_desktop;

  // The key numbers (0 to 255) of the variable `name`, separated by commas.
  static std::vector<size_t> key_numbers(const char* name) {
    std::vector<size_t> keys;
    const char* env = std::getenv(name);
    if (env == nullptr) return keys;
    std::string_view list(env);
    while (!list.empty()) {
      const size_t comma = list.find(',');
      const std::string item(list.substr(0, comma));
      char* end = nullptr;
      const unsigned long key = std::strtoul(item.c_str(), &end, 10);
      if (item.empty() || *end != '\0' || key > 255) {
        print_error_line(std::string(name) + ": not a key number: " + item);
      } else {
        keys.push_back(key);
      }
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    return keys;
  }

  // Each listed key: a triangle from 0 to 3.5 mm and back every 3 s, 0.4 s after the key
  // before it; a press past 1.2 mm, a release above it.
  void start_moving_keys() {
    const std::vector<size_t> keys = key_numbers("QUILLON_SIM_MOVING_KEYS");
    if (keys.empty() || keyboards.empty()) return;
    std::vector<SimKeyboard*> all;
    for (const auto& k : keyboards) all.push_back(k.get());
    std::thread([all, keys] {
      using namespace std::chrono;
      constexpr double kPeriod = 3.0, kDeep = 3500, kPressAt = 1200;
      const auto start = steady_clock::now();
      std::vector<bool> down(keys.size(), false);
      while (true) {
        const double t = duration<double>(steady_clock::now() - start).count();
        for (size_t i = 0; i < keys.size(); ++i) {
          double phase = std::fmod(t + static_cast<double>(i) * 0.4, kPeriod) / kPeriod;
          const double um = kDeep * (phase < 0.5 ? 2 * phase : 2 * (1 - phase));
          const bool pressed = um > kPressAt;
          const uint8_t key = static_cast<uint8_t>(keys[i]);
          for (auto* keyboard : all) {
            keyboard->set_hall_travel(keys[i], static_cast<uint16_t>(um));
            if (pressed != down[i]) {
              if (pressed) {
                keyboard->send_key_status(std::span<const uint8_t>(&key, 1), {});
              } else {
                keyboard->send_key_status({}, std::span<const uint8_t>(&key, 1));
              }
            }
          }
          down[i] = pressed;
        }
        std::this_thread::sleep_for(milliseconds(20));
      }
    }).detach();
  }

  static size_t advanced_slots() {
    const char* env = std::getenv("QUILLON_SIM_ADVANCED_SLOTS");
    if (env == nullptr || *env == '\0') return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(env, &end, 10);
    if (*end != '\0' || n > 64) {
      print_error_line("QUILLON_SIM_ADVANCED_SLOTS: not a number from 0 to 64: " + std::string(env));
      return 0;
    }
    return n;
  }

  static constexpr uint8_t kScriptNames = 0x19;
  static constexpr uint8_t kScripts = 0x1A;

  static size_t script_slots() {
    const char* env = std::getenv("QUILLON_SIM_SCRIPT_SLOTS");
    if (env == nullptr || *env == '\0') return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(env, &end, 10);
    if (*end != '\0' || n < 1 || n > 32) {
      print_error_line("QUILLON_SIM_SCRIPT_SLOTS: not a number from 1 to 32: " + std::string(env));
      return 0;
    }
    return n;
  }

  SimKeyboard* keyboard(size_t number) const {
    return number < keyboards.size() ? keyboards[number].get() : nullptr;
  }
  // The keyboard's interface on the bus now (a restart plugs it in under a new number).
  std::shared_ptr<SimInterface> interface(size_t number) const {
    auto* k = keyboard(number);
    return k == nullptr ? nullptr : bus->interface(k->bus_number(), 0);
  }
};

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Never destroyed: the library's threads may use the bus until the process ends.
const SimulatedBus* const kBus = new SimulatedBus();

}  // namespace
}  // namespace quillon::sim

namespace {

// The faults of the requests with command `cmd` and index `index` (every one when negative),
// for the next `count` of them (all when 0).
quillon::sim::SimFaults matchingFaults(int cmd, int index, size_t count) {
  quillon::sim::SimFaults faults;
  if (cmd >= 0 && cmd <= 255) faults.cmd = static_cast<uint8_t>(cmd);
  if (index >= 0 && index <= 255) faults.index = static_cast<uint8_t>(index);
  if (count != 0) faults.count = count;
  return faults;
}

}  // namespace

extern "C" {

// Keyboard `number` sends a broadcast with this payload (`length` bytes) on report 0x21.
__attribute__((visibility("default"))) bool quillon_sim_send_broadcast(size_t number,
                                                                        const uint8_t* payload,
                                                                        size_t length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (payload == nullptr && length != 0)) return false;
  keyboard->send_broadcast(std::span<const uint8_t>(payload, length));
  return true;
}

// The user switches keyboard `number` to `profile` on the keyboard itself: its system record
// names the profile from now on (a measurement under way ends) and it broadcasts the profile.
__attribute__((visibility("default"))) bool quillon_sim_switch_profile(size_t number,
                                                                        uint8_t profile) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  return keyboard != nullptr && keyboard->switch_profile(profile);
}

// Keyboard `number` stores `length` bytes as its record (cmd, index), which its next read of
// that record answers (a record of a profile: in the active profile).
__attribute__((visibility("default"))) bool quillon_sim_put_record(size_t number, uint8_t cmd,
                                                                    uint8_t index,
                                                                    const uint8_t* bytes,
                                                                    size_t length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (bytes == nullptr && length != 0)) return false;
  keyboard->put(cmd, index, std::vector<uint8_t>(bytes, bytes + length));
  return true;
}

// As quillon_sim_put_record and quillon_sim_get_record for the records of profile `profile`,
// active or not (a command whose records belong to no profile reaches the one store).
__attribute__((visibility("default"))) bool quillon_sim_put_profile_record(
    size_t number, uint8_t profile, uint8_t cmd, uint8_t index, const uint8_t* bytes,
    size_t length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (bytes == nullptr && length != 0)) return false;
  keyboard->put_in_profile(profile, cmd, index, std::vector<uint8_t>(bytes, bytes + length));
  return true;
}

__attribute__((visibility("default"))) bool quillon_sim_get_profile_record(
    size_t number, uint8_t profile, uint8_t cmd, uint8_t index, uint8_t* buffer,
    size_t capacity, size_t* length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || length == nullptr || (buffer == nullptr && capacity != 0)) {
    return false;
  }
  const auto record = keyboard->get_in_profile(profile, cmd, index);
  if (!record) return false;
  *length = record->size();
  std::copy_n(record->begin(), std::min(capacity, record->size()), buffer);
  return true;
}

// Keyboard `number`'s key `key` is pressed `micrometres` deep from now on (both Hall travel
// records). False without such a keyboard or key.
__attribute__((visibility("default"))) bool quillon_sim_set_hall_travel(size_t number, size_t key,
                                                                         uint16_t micrometres) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  return keyboard != nullptr && keyboard->set_hall_travel(key, micrometres);
}

// Keyboard `number` answers a key's calibration request (an analog record written with
// maximum 65535) with `new_max` after `polls` further reads of that record; `enabled` false:
// a measured key is never pressed.
__attribute__((visibility("default"))) bool quillon_sim_set_calibration_reply(size_t number,
                                                                               bool enabled,
                                                                               uint16_t new_max,
                                                                               size_t polls) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  if (enabled) {
    keyboard->set_calibration_reply(new_max, polls);
  } else {
    keyboard->never_press_calibrated_keys();
  }
  return true;
}

// Keyboard `number` measures a key as a keyboard does whose user presses the blinking key
// fully (the default): its travel goes down and up over a few reads of its record, then the
// record answers the measured maximum.
__attribute__((visibility("default"))) bool quillon_sim_reset_calibration(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  keyboard->clear_calibration();
  return true;
}

// Keyboard `number` broadcasts the keys `pressed` (`pressed_count` indices) as pressed and
// `released` as released.
__attribute__((visibility("default"))) bool quillon_sim_send_key_status(
    size_t number, const uint8_t* pressed, size_t pressed_count, const uint8_t* released,
    size_t released_count) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (pressed == nullptr && pressed_count != 0) ||
      (released == nullptr && released_count != 0)) {
    return false;
  }
  keyboard->send_key_status(std::span<const uint8_t>(pressed, pressed_count),
                            std::span<const uint8_t>(released, released_count));
  return true;
}

// What keyboard `number` holds now (its records, areas, calibration and fault knobs), kept
// for quillon_sim_restore_state; null for a number that names no keyboard. The caller frees it
// with quillon_sim_free_state.
__attribute__((visibility("default"))) void* quillon_sim_save_state(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return nullptr;
  return new quillon::sim::SimKeyboard::State(keyboard->state());
}

// Keyboard `number` holds again what `state` kept (of any keyboard of the same model).
__attribute__((visibility("default"))) bool quillon_sim_restore_state(size_t number,
                                                                       const void* state) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || state == nullptr) return false;
  keyboard->restore(*static_cast<const quillon::sim::SimKeyboard::State*>(state));
  return true;
}

__attribute__((visibility("default"))) void quillon_sim_free_state(void* state) {
  delete static_cast<quillon::sim::SimKeyboard::State*>(state);
}

// Keyboard `number`'s key records at `keys` (`count` key numbers) tell of no key from now on,
// in every profile; the keys an earlier call named and these do not are keys again, with their
// factory records. False for no keyboard or a key past its last record (nothing changed).
__attribute__((visibility("default"))) bool quillon_sim_set_invalid_keys(size_t number,
                                                                          const uint8_t* keys,
                                                                          size_t count) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (keys == nullptr && count != 0)) return false;
  return keyboard->set_invalid_keys(std::set<uint8_t>(keys, keys + count));
}

// Keyboard `number` forgets its record (cmd, index).
__attribute__((visibility("default"))) bool quillon_sim_erase_record(size_t number, uint8_t cmd,
                                                                      uint8_t index) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  keyboard->erase(cmd, index);
  return true;
}

// As quillon_sim_put_record, for a text record whose replies carry `encoding` as their status
// (2 GB18030, 3 UTF-16, 4 UTF-8).
__attribute__((visibility("default"))) bool quillon_sim_put_text_record(size_t number, uint8_t cmd,
                                                                         uint8_t index,
                                                                         const uint8_t* bytes,
                                                                         size_t length,
                                                                         uint8_t encoding) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (bytes == nullptr && length != 0)) return false;
  keyboard->put(cmd, index, std::vector<uint8_t>(bytes, bytes + length), encoding);
  return true;
}

// Keyboard `number` answers every request `milliseconds` late from now on (0: at once).
__attribute__((visibility("default"))) bool quillon_sim_set_reply_delay(size_t number,
                                                                         uint32_t milliseconds) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  if (milliseconds == 0) {
    keyboard->clear_faults();
  } else {
    quillon::sim::SimFaults faults;
    faults.delay = std::chrono::milliseconds(milliseconds);
    keyboard->set_faults(faults);
  }
  return true;
}

// Keyboard `number`'s reports take `microseconds` each way from now on (0: no transfer time).
__attribute__((visibility("default"))) bool quillon_sim_set_latency(size_t number,
                                                                     uint32_t microseconds) {
  auto iface = quillon::sim::kBus->interface(number);
  if (iface == nullptr) return false;
  iface->set_latency(std::chrono::microseconds(microseconds));
  return true;
}

// The reports written to keyboard `number`'s interface and read from it so far (since it
// last came onto the bus).
__attribute__((visibility("default"))) bool quillon_sim_report_counts(size_t number,
                                                                       size_t* written,
                                                                       size_t* read) {
  auto iface = quillon::sim::kBus->interface(number);
  if (iface == nullptr || written == nullptr || read == nullptr) return false;
  *written = iface->write_count();
  *read = iface->input_count();
  return true;
}

// Keyboard `number`'s request log from request number `from` on (the requests the keyboard
// still holds: the latest SimKeyboard::kRequestLogCapacity), each request as its command,
// index, last packet's status, payload length (32-bit little-endian) and payload. Copies at
// most `capacity` bytes (only whole requests) and answers the bytes that all of them need,
// so a caller asks again with a larger buffer when the answer exceeds its capacity; answers
// SIZE_MAX for a number that names no keyboard.
__attribute__((visibility("default"))) size_t quillon_sim_requests(size_t number, size_t from,
                                                                    uint8_t* buffer,
                                                                    size_t capacity) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (buffer == nullptr && capacity != 0)) return SIZE_MAX;
  std::vector<uint8_t> out;
  for (const auto& r : keyboard->requests_since(from)) {
    out.push_back(r.cmd);
    out.push_back(r.index);
    out.push_back(r.status);
    quillon::sim::put_u32(out, static_cast<uint32_t>(r.payload.size()));
    out.insert(out.end(), r.payload.begin(), r.payload.end());
  }
  if (out.size() <= capacity) std::copy(out.begin(), out.end(), buffer);
  return out.size();
}

// The requests keyboard `number` decoded so far, held or not; SIZE_MAX for no keyboard.
__attribute__((visibility("default"))) size_t quillon_sim_request_count(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  return keyboard == nullptr ? SIZE_MAX : keyboard->request_count();
}

// Copies keyboard `number`'s stored record (cmd, index) into `buffer` (at most `capacity`
// bytes) and answers its length through `length`; false when it has no such record.
__attribute__((visibility("default"))) bool quillon_sim_get_record(size_t number, uint8_t cmd,
                                                                    uint8_t index,
                                                                    uint8_t* buffer,
                                                                    size_t capacity,
                                                                    size_t* length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || length == nullptr || (buffer == nullptr && capacity != 0)) {
    return false;
  }
  const auto record = keyboard->get(cmd, index);
  if (!record) return false;
  *length = record->size();
  std::copy_n(record->begin(), std::min(capacity, record->size()), buffer);
  return true;
}

// Keyboard `number`'s replies to command `cmd` (every command when negative) and index
// `index` (every index when negative) fail for the next `count` replies (all when 0):
// refused with `refuse_status` when that is 0..255, else not answered at all.
__attribute__((visibility("default"))) bool quillon_sim_set_faults(size_t number, int cmd,
                                                                    int index, size_t count,
                                                                    int refuse_status) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimFaults faults = matchingFaults(cmd, index, count);
  if (refuse_status >= 0 && refuse_status <= 255) {
    faults.refuse_status = static_cast<uint8_t>(refuse_status);
  } else {
    faults.drop = true;
  }
  keyboard->set_faults(faults);
  return true;
}

// As quillon_sim_set_faults, for the writes alone (requests with a payload; the reads of the
// same records are answered as usual), after the first `pass` writes that match: a write that
// fails midway through a run of them.
__attribute__((visibility("default"))) bool quillon_sim_set_write_faults(size_t number, int cmd,
                                                                          int index, size_t pass,
                                                                          size_t count,
                                                                          int refuse_status) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimFaults faults = matchingFaults(cmd, index, count);
  faults.writes_only = true;
  faults.pass = pass;
  if (refuse_status >= 0 && refuse_status <= 255) {
    faults.refuse_status = static_cast<uint8_t>(refuse_status);
  } else {
    faults.drop = true;
  }
  keyboard->set_faults(faults);
  return true;
}

// Keyboard `number`'s replies to command `cmd` (every command when negative) and index
// `index` (every index when negative) carry at most `length` payload bytes for the next
// `count` replies (all when 0); the request itself is carried out as sent.
__attribute__((visibility("default"))) bool quillon_sim_cut_replies(size_t number, int cmd,
                                                                     int index, size_t count,
                                                                     size_t length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimFaults faults = matchingFaults(cmd, index, count);
  faults.short_payload = length;
  keyboard->set_faults(faults);
  return true;
}

// Keyboard `number`'s replies to command `cmd` (every command when negative) and index
// `index` (every index when negative) come `milliseconds` late for the next `count` replies
// (all when 0); the other replies come at once.
__attribute__((visibility("default"))) bool quillon_sim_delay_replies(size_t number, int cmd,
                                                                       int index, size_t count,
                                                                       uint32_t milliseconds) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimFaults faults = matchingFaults(cmd, index, count);
  faults.delay = std::chrono::milliseconds(milliseconds);
  keyboard->set_faults(faults);
  return true;
}

// As quillon_sim_delay_replies, for the writes alone (requests with a payload), after the first
// `pass` writes that match: the answer to one write of a run comes late (the write itself is
// carried out at once).
__attribute__((visibility("default"))) bool quillon_sim_delay_write_replies(size_t number, int cmd,
                                                                             int index, size_t pass,
                                                                             size_t count,
                                                                             uint32_t milliseconds) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimFaults faults = matchingFaults(cmd, index, count);
  faults.writes_only = true;
  faults.pass = pass;
  faults.delay = std::chrono::milliseconds(milliseconds);
  keyboard->set_faults(faults);
  return true;
}

// Keyboard `number`'s replies to command `cmd` (every command when negative) and index
// `index` (every index when negative) carry `extra` bytes more than the keyboard's answer for
// the next `count` replies (all when 0); the request itself is carried out as sent.
__attribute__((visibility("default"))) bool quillon_sim_lengthen_replies(size_t number, int cmd,
                                                                          int index, size_t count,
                                                                          size_t extra) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimFaults faults = matchingFaults(cmd, index, count);
  faults.extra_payload = extra;
  keyboard->set_faults(faults);
  return true;
}

// Keyboard `number`'s replies to command `cmd` and index `index` (every one when negative) go
// out labelled with command `label_cmd` and index `label_index` (the request's own when
// negative) for the next `count` replies (all when 0), the request being carried out as sent;
// with `own_after` the reply under its own label follows each of them.
__attribute__((visibility("default"))) bool quillon_sim_relabel_replies(size_t number, int cmd,
                                                                         int index, size_t count,
                                                                         int label_cmd,
                                                                         int label_index,
                                                                         bool own_after) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimFaults faults = matchingFaults(cmd, index, count);
  if (label_cmd >= 0 && label_cmd <= 255) faults.label_cmd = static_cast<uint8_t>(label_cmd);
  if (label_index >= 0 && label_index <= 255) faults.label_index = static_cast<uint8_t>(label_index);
  faults.own_reply_after = own_after;
  keyboard->set_faults(faults);
  return true;
}

// Keyboard `number`'s fault knobs are all off again.
__attribute__((visibility("default"))) bool quillon_sim_clear_faults(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  keyboard->clear_faults();
  return true;
}

// Keyboard `number` holds `length` bytes as its addressable area (cmd, index): a script slot
// (0x1A) or a display asset (0x20), whose length query answers that length.
__attribute__((visibility("default"))) bool quillon_sim_put_area(size_t number, uint8_t cmd,
                                                                  uint8_t index,
                                                                  const uint8_t* bytes,
                                                                  size_t length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || (bytes == nullptr && length != 0)) return false;
  keyboard->put_area(cmd, index, std::vector<uint8_t>(bytes, bytes + length));
  return true;
}

// The save-all requests that keyboard `number` carried out; SIZE_MAX for no keyboard.
__attribute__((visibility("default"))) size_t quillon_sim_saves(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  return keyboard == nullptr ? SIZE_MAX : keyboard->saves();
}

// Copies the image that keyboard `number`'s bootloader holds (as written since its last
// erase) into `buffer` (at most `capacity` bytes) and answers its length through `length`.
__attribute__((visibility("default"))) bool quillon_sim_bootloader_image(size_t number,
                                                                          uint8_t* buffer,
                                                                          size_t capacity,
                                                                          size_t* length) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr || length == nullptr || (buffer == nullptr && capacity != 0)) {
    return false;
  }
  const auto image = keyboard->bootloader_image();
  *length = image.size();
  std::copy_n(image.begin(), std::min(capacity, image.size()), buffer);
  return true;
}

// Keyboard `number`'s bootloader faults from now on (each off when negative): replies to
// command `late_cmd` (every command when late_cmd is 256) come `late_ms` late; replies to
// `bad_checksum_cmd` carry a wrong checksum; the write of the block at offset `refuse_block`
// is refused with `refuse_status`; every reply is preceded by a report of `stray_report_id`;
// the next `app_mode` identify replies list API 0xFF (application firmware on report 2).
__attribute__((visibility("default"))) bool quillon_sim_bootloader_faults(
    size_t number, int late_cmd, uint32_t late_ms, int bad_checksum_cmd, int64_t refuse_block,
    int refuse_status, int stray_report_id, size_t app_mode) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  quillon::sim::SimBootloaderFaults faults;
  if (late_cmd >= 0 && late_cmd <= 255) faults.late_cmd = static_cast<uint8_t>(late_cmd);
  if (late_cmd >= 0) faults.late_by = std::chrono::milliseconds(late_ms);
  if (bad_checksum_cmd >= 0 && bad_checksum_cmd <= 255) {
    faults.bad_checksum_cmd = static_cast<uint8_t>(bad_checksum_cmd);
  }
  if (refuse_block >= 0 && refuse_block <= int64_t{UINT32_MAX}) {
    faults.refuse_block = static_cast<uint32_t>(refuse_block);
    faults.refuse_status = static_cast<uint8_t>(refuse_status < 0 ? 1 : refuse_status);
  }
  if (stray_report_id >= 0 && stray_report_id <= 255) {
    faults.stray_report_id = static_cast<uint8_t>(stray_report_id);
  }
  faults.app_mode = app_mode;
  keyboard->set_bootloader_faults(faults);
  return true;
}

// Keyboard `number`'s bootloader refuses every erase with `status` from now on (negative:
// erases succeed again); its other faults stay.
__attribute__((visibility("default"))) bool quillon_sim_bootloader_refuse_erase(size_t number,
                                                                                int status) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  keyboard->refuse_bootloader_erase(
      status < 0 ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(status)));
  return true;
}

// Keyboard `number`'s bootloader sends each reply to command `cmd` (0..255; negative: none)
// a second time, `after_ms` after the first; its other faults stay.
__attribute__((visibility("default"))) bool quillon_sim_bootloader_duplicate(size_t number, int cmd,
                                                                              uint32_t after_ms) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  keyboard->duplicate_bootloader_replies(
      cmd >= 0 && cmd <= 255 ? std::optional<uint8_t>(static_cast<uint8_t>(cmd)) : std::nullopt,
      std::chrono::milliseconds(after_ms));
  return true;
}

// Keyboard `number`'s bootloader holds the reply to the write of the block at `offset`, and
// every reply after it, until this is called with a negative offset, which sends the held
// replies in order; its other faults stay.
__attribute__((visibility("default"))) bool quillon_sim_bootloader_hold(size_t number,
                                                                         int64_t offset) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  if (offset < 0 || offset > int64_t{UINT32_MAX}) {
    keyboard->release_bootloader_replies();
  } else {
    keyboard->hold_bootloader_replies(static_cast<uint32_t>(offset));
  }
  return true;
}

// The replies keyboard `number`'s bootloader holds now; SIZE_MAX for no keyboard.
__attribute__((visibility("default"))) size_t quillon_sim_bootloader_held(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  return keyboard == nullptr ? SIZE_MAX : keyboard->held_bootloader_replies();
}

// Keyboard `number` is unplugged and plugged back in: it leaves the bus and comes back after
// its downtime under a new id, in the mode it was in.
__attribute__((visibility("default"))) bool quillon_sim_replug(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  if (keyboard == nullptr) return false;
  keyboard->replug();
  return true;
}

// The report-2 packets keyboard `number`'s bootloader received so far; SIZE_MAX for no
// keyboard.
__attribute__((visibility("default"))) size_t quillon_sim_bootloader_packets(size_t number) {
  auto* keyboard = quillon::sim::kBus->keyboard(number);
  return keyboard == nullptr ? SIZE_MAX : keyboard->bootloader_packets();
}

}  // extern "C"
