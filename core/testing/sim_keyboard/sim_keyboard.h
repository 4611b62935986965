// The simulated keyboard: the protocol peer on the simulated HID bus.
//
// It frames and checks packets with code of its own (sim::frame, sim::checksum), never with
// the library's codec, so the two check each other. It keeps a store of records per
// (command, index); a read (empty payload) answers the stored record, an index past the end
// of a list is refused with status 16; a write stores the payload and echoes it. Text
// commands (strings, passwords, script names) keep the encoding byte, which a text reply
// carries as its status. It sends broadcasts and screen-buffer reports on demand, logs every
// decoded request, and has fault knobs for the tests.
//
//   auto bus = sim::SimHidBus::create();
//   size_t n = bus->plug(sim::SimKeyboard::config(sim::Model::Tkl));
//   sim::SimKeyboard keyboard(bus->interface(n, 0), sim::Model::Tkl);
//
// Replies are pushed from the writer's thread at once, or from the keyboard's own delivery
// thread when a delay is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <thread>
#include <vector>

#include "testing/sim_hid/sim_hid_bus.h"

namespace quillon::sim {

enum class Model { Sixty, Tkl };

// The framing of the keyboard's protocol, written on its own.
uint16_t checksum(std::span<const uint8_t> bytes);
// The packets of one message: header, payload share, zero padding to a multiple of four
// (pad_to_report: to the whole report, 64 or 1024 bytes, as a keyboard sends them).
std::vector<std::vector<uint8_t>> frame(uint8_t report_id, uint8_t echo, uint8_t cmd,
                                        uint8_t index, std::span<const uint8_t> payload,
                                        uint8_t last_status, bool pad_to_report = false);

// One request as the keyboard decoded it.
struct SimRequest {
  uint8_t report_id = 0;
  uint8_t cmd = 0;
  uint8_t index = 0;
  uint8_t status = 0;  // of the last packet (a text's encoding byte)
  std::vector<uint8_t> payload;
  size_t packets = 0;
};

// Fault knobs; each applies to the replies of `cmd` (every command when absent), for the
// next `count` replies (all when absent).
struct SimFaults {
  std::optional<uint8_t> cmd;
  std::optional<uint8_t> index;          // only replies to requests of this index
  std::optional<size_t> count;
  std::optional<uint8_t> refuse_status;  // reply with this status and an empty payload
  bool drop = false;                     // no reply at all
  std::chrono::milliseconds delay{0};    // reply this much later
  bool corrupt_checksum = false;         // every packet's checksum is off by one
  bool corrupt_first_packet = false;     // only the first packet's checksum is off
  bool drop_middle_packet = false;       // leave out packet 1 of three or more
  bool drop_last_packet = false;         // leave out the last packet of two or more
  bool reply_twice = false;              // send the reply twice
  std::optional<size_t> short_payload;   // cut the reply payload to this length
};

class SimKeyboard {
 public:
  // The keyboard of a model: product 0x2404 (60%) or 0x2504 (TKL), one configuration
  // interface with reports 0x21 and 0x22.
  static KeyboardConfig config(Model model, std::string serial = "SIM-KB-0001");

  SimKeyboard(std::shared_ptr<SimInterface> iface, Model model);
  ~SimKeyboard();
  SimKeyboard(const SimKeyboard&) = delete;
  SimKeyboard& operator=(const SimKeyboard&) = delete;

  // The store.
  void put(uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes, uint8_t encoding = 0);
  std::optional<std::vector<uint8_t>> get(uint8_t cmd, uint8_t index) const;
  void erase(uint8_t cmd);
  // Commands whose records are texts.
  bool is_text_command(uint8_t cmd) const;

  void set_faults(SimFaults faults);
  void clear_faults();

  std::vector<SimRequest> requests() const;
  size_t request_count() const;
  bool wait_for_requests(size_t count, std::chrono::milliseconds timeout) const;

  // Pushes a message the keyboard sends of its own accord.
  void send_broadcast(std::span<const uint8_t> payload, uint8_t report_id = 0x21);
  void send_screen_buffer(uint32_t address, std::span<const uint8_t> data,
                          uint8_t report_id = 0x21);
  void send_raw(std::vector<uint8_t> report);

 private:
  struct Partial {
    std::vector<uint8_t> bytes;
    size_t packets = 0;
  };
  void on_written(std::span<const uint8_t> report);
  void answer(const SimRequest& request);
  void deliver(std::vector<std::vector<uint8_t>> reports, std::chrono::milliseconds delay);
  void delivery_loop();
  void fill_store(Model model);
  // Hall travel, LED status, ambient light bar and gamepad defaults.
  void fill_sensor_and_lighting_store(Model model);

  // A writer thread may still be in the peer when the keyboard goes: the peer runs under a
  // shared hold and only while the keyboard is alive.
  struct Gate {
    std::shared_mutex mutex;
    bool alive = true;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  std::weak_ptr<SimInterface> iface_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::pair<uint8_t, uint8_t>, std::pair<std::vector<uint8_t>, uint8_t>> store_;
  std::set<uint8_t> text_commands_;
  std::map<std::tuple<uint8_t, uint8_t, uint8_t>, Partial> partial_;
  std::vector<SimRequest> log_;
  SimFaults faults_;
  std::multimap<std::chrono::steady_clock::time_point, std::vector<uint8_t>> later_;
  bool stop_ = false;
  std::thread delivery_;
};

}  // namespace quillon::sim
