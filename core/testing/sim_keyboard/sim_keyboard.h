// The simulated keyboard: the protocol peer on the simulated HID bus.
//
// It frames and checks packets with code of its own (sim::frame, sim::checksum), never with
// the library's codec, so the two check each other. It keeps a store of records per
// (command, index); a read (empty payload) answers the stored record, an index past the end
// of a list is refused with status 16; a write stores the payload and echoes it. The records
// that belong to a profile (key records, LED records, both analog forms, advanced keys, the
// LED effect and the gamepad configuration) live in one store per profile: reads and writes
// reach the store of the active profile, which the system information (0x02, the low four
// bits of byte 5) names, so writing that record switches the profile. Every profile starts
// with the same records. The device information names a model code that the application's
// default maps cover (60% ANSI 24, TKL ANSI 29, standard TKL ANSI 7); set_model_code changes
// it. Text commands (strings, passwords, script names) keep the encoding byte, which a text
// reply carries as its status. It sends broadcasts and screen-buffer reports on demand, logs
// the latest decoded requests, and has fault knobs for the tests.
//
// Beside the store it knows the commands that are not plain records: save-all and the
// restart commands (both demand the command guard word), the addressable areas of scripts
// (0x1A) and display assets (0x20) with their length query (answered with status 17),
// packet reads and page writes, and the screen-buffer pull (0x25), which it answers with
// screen-buffer reports of its screen. Its one script slot (index 0, named "Macro 1") holds
// what a keyboard's slot holds before a macro is saved into it: a page of zero bytes, a
// script without steps. A restart gets no reply; with the bus attached
// (attach_bus) the keyboard then leaves the bus and comes back, after a bootloader entry as
// a bootloader-mode device that declares report id 2 only.
//
//   auto bus = sim::SimHidBus::create();
//   size_t n = bus->plug(sim::SimKeyboard::config(sim::Model::Tkl));
//   sim::SimKeyboard keyboard(bus->interface(n, 0), sim::Model::Tkl);
//
// In bootloader mode it speaks the bootloader's protocol on report 2 (each packet: report id,
// command, payload length, payload, additive checksum byte): identify, device information,
// erase, block writes, verify and run, with the packet layout of SimBootloaderLayout. It keeps
// the written image; run restarts it into its application firmware, which then reports the
// version that the image's trailer names (see SimBootloaderLayout). The bootloader has fault
// knobs of its own (SimBootloaderFaults).
//
// Replies are pushed from the writer's thread at once, or from the keyboard's own delivery
// thread when a delay is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <thread>
#include <vector>

#include "testing/counted_ring.h"
#include "testing/sim_hid/sim_hid_bus.h"

namespace quillon::sim {

// The 60% model (product 0x2404), the TKL special edition (0x2504) and the standard TKL
// (0x2502).
enum class Model { Sixty, Tkl, TklStandard };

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
  bool writes_only = false;              // only replies to writes (requests with a payload)
  size_t pass = 0;                       // the first `pass` matching replies go out as usual
  std::optional<size_t> count;
  std::optional<uint8_t> refuse_status;  // reply with this status and an empty payload; a
                                         // refused write stores nothing
  bool drop = false;                     // no reply at all
  std::chrono::milliseconds delay{0};    // reply this much later
  bool corrupt_checksum = false;         // every packet's checksum is off by one
  bool corrupt_first_packet = false;     // only the first packet's checksum is off
  bool drop_middle_packet = false;       // leave out packet 1 of three or more
  bool drop_last_packet = false;         // leave out the last packet of two or more
  bool reply_twice = false;              // send the reply twice
  std::optional<size_t> short_payload;   // cut the reply payload to this length
  std::optional<size_t> extra_payload;   // this many bytes (kExtraByte) after the reply payload
  // The reply goes out labelled with this command and/or index instead of the request's (the
  // request is carried out as sent); with own_reply_after, the reply under its own label
  // follows it.
  std::optional<uint8_t> label_cmd;
  std::optional<uint8_t> label_index;
  bool own_reply_after = false;
};
// The value of the bytes that extra_payload adds.
inline constexpr uint8_t kExtraByte = 0xA5;

// Knobs of the addressable areas.
struct SimAreaFaults {
  std::optional<size_t> read_chunk;         // data bytes per packet-read reply (default 1012
                                            // on report 0x22, 52 on 0x21)
  std::optional<uint32_t> reported_length;  // the length answer instead of the area's size
  std::optional<std::vector<uint8_t>> length_reply;  // the length answer's exact payload
  std::optional<uint8_t> length_status;     // the length answer's status instead of 17
  std::map<uint32_t, size_t> drop_reads;    // packet reads at an address: unanswered n times
  std::map<uint32_t, std::vector<uint8_t>> raw_reads;  // packet reads at an address answer
                                                       // exactly these bytes
  std::set<uint32_t> refuse_writes;         // write packets at an address: status 1
};

// The packet layout of the bootloader, as the firmware store's configuration describes it to
// the application.
struct SimBootloaderLayout {
  size_t addr_len = 4;          // offset bytes of a write packet
  bool big_endian = false;      // sizes and offsets most significant byte first
  bool encrypt_flag = false;    // a marker byte 1 before each write packet's data
  bool write_checksum = true;   // write packets end in a checksum byte
  bool status_at_2 = false;     // replies carry their status in byte 2 instead of byte 1
  uint8_t write_cmd = 2;
  uint8_t verify_cmd = 5;
  uint8_t run_cmd = 3;
};

// The bootloader's commands with fixed codes, its reply statuses and its image trailer.
inline constexpr uint8_t kBootIdentify = 0x00;
inline constexpr uint8_t kBootDeviceInfo = 0x01;
inline constexpr uint8_t kBootErase = 0x04;
inline constexpr uint8_t kBootEnter = 0xFF;  // to application firmware that listens on report 2
inline constexpr uint8_t kBootStatusBadChecksum = 3;
inline constexpr uint8_t kBootStatusOutOfRange = 4;
inline constexpr uint8_t kBootStatusMessage = 2;  // the reply's data is a text
inline constexpr uint8_t kBootStatusVerifyFailed = 6;
// An image whose last 16 bytes begin with this magic names its firmware version in the two
// bytes after it (little-endian); the keyboard reports that version once it runs the image.
inline constexpr uint8_t kImageTrailerMagic[4] = {'Q', 'F', 'W', '1'};
// The flash behind the bootloader.
inline constexpr size_t kBootFlashSize = 1u << 20;

// Fault knobs of the bootloader.
struct SimBootloaderFaults {
  // Replies to `late_cmd` (every command when absent) go out `late_by` later.
  std::optional<uint8_t> late_cmd;
  std::chrono::milliseconds late_by{0};
  // Replies to this command carry a wrong checksum.
  std::optional<uint8_t> bad_checksum_cmd;
  // The write of the block at this offset is refused with this status (status 2 answers a
  // text with a control byte in it).
  std::optional<uint32_t> refuse_block;
  uint8_t refuse_status = 1;
  // The erase is refused with this status.
  std::optional<uint8_t> refuse_erase;
  // Before every reply, a report of another report id (with a success-looking status).
  std::optional<uint8_t> stray_report_id;
  // The next `app_mode` identify replies list API 0xFF: the keyboard runs application firmware
  // that listens on report 2, and a bootloader entry restarts it into the bootloader again.
  size_t app_mode = 0;
  // Replies to `duplicate_cmd` go out a second time, `duplicate_after` after the first.
  std::optional<uint8_t> duplicate_cmd;
  std::chrono::milliseconds duplicate_after{0};
  // The reply to the write of the block at this offset, and every reply after it, wait until
  // release_bootloader_replies() (the bootloader is busy; it still takes packets).
  std::optional<uint32_t> hold_block;
};

class SimKeyboard {
 public:
  // The keyboard of a model, with its product id and one configuration interface with
  // reports 0x21 and 0x22.
  static KeyboardConfig config(Model model, std::string serial = "SIM-KB-0001");
  static uint16_t product_id_of(Model model);
  static uint16_t model_code_of(Model model);
  static const char* product_of(Model model);
  // Key records of the model: 68 on the 60% board (in the keyboard's own order, seven of them
  // invalid), 87 on the TKL; the per-key lists (Hall travel, LED status) have as many entries.
  static size_t key_count(Model model);
  // The analog record (0x1C) of every key at factory state.
  static std::vector<uint8_t> factory_analog_record();
  static constexpr size_t kAnalogRecordSize = 104;
  static constexpr size_t kZeroPosAt = 4;   // the zero position, 16-bit
  static constexpr size_t kMaxValueAt = 6;  // the calibrated maximum, 16-bit
  static constexpr size_t kStrokeAt = 8;    // full travel in steps of 0.05 mm
  static constexpr uint16_t kFactoryZero = 2048;
  static constexpr uint16_t kFactoryMax = 3300;
  static constexpr uint8_t kFactoryStroke = 78;

  SimKeyboard(std::shared_ptr<SimInterface> iface, Model model);
  ~SimKeyboard();
  SimKeyboard(const SimKeyboard&) = delete;
  SimKeyboard& operator=(const SimKeyboard&) = delete;

  // The model codes of the device information by default: ANSI boards of each model.
  static constexpr uint16_t kSixtyAnsiModelCode = 24;
  static constexpr uint16_t kTklAnsiModelCode = 29;
  static constexpr uint16_t kTklStandardAnsiModelCode = 7;
  // The profiles the system information offers.
  static constexpr uint8_t kProfiles = 4;

  // The store, as a read answers it now: a profile's record from the active profile's store.
  void put(uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes, uint8_t encoding = 0);
  std::optional<std::vector<uint8_t>> get(uint8_t cmd, uint8_t index) const;
  void erase(uint8_t cmd);
  void erase(uint8_t cmd, uint8_t index);
  // The record of profile `profile` whether it is active or not (any other record: the one
  // store); put_every_profile stores it in each profile.
  void put_in_profile(uint8_t profile, uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes);
  std::optional<std::vector<uint8_t>> get_in_profile(uint8_t profile, uint8_t cmd,
                                                     uint8_t index) const;
  void put_every_profile(uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes);
  // Invalid key records: from now on the key records (0x10) at `keys` tell of no key (valid 0,
  // no place, no assignment), in every profile, as a board reports the places where it has no
  // key; their analog records stay. A key that an earlier call made invalid and `keys` does not
  // name gets its factory record back (in every profile). False, and nothing changed, when a
  // key lies past the model's last record.
  bool set_invalid_keys(const std::set<uint8_t>& keys);
  std::set<uint8_t> invalid_keys() const;
  // The active profile (byte 5 of the system information, low four bits; 0 without one).
  uint8_t active_profile() const;
  // Whether `cmd`'s records belong to a profile.
  static bool is_profile_command(uint8_t cmd);
  // Commands whose records are texts.
  bool is_text_command(uint8_t cmd) const;
  // The device information's model code from now on.
  void set_model_code(uint16_t code);

  // What the keyboard holds: the records of every profile and of none, the addressable
  // areas, the screen, the calibration state and the fault knobs (not the request log, the
  // bootloader or the bus). restore puts a kept state back, as if nothing happened since.
  struct State;
  State state() const;
  void restore(const State& state);

  void set_faults(SimFaults faults);
  void clear_faults();

  // Addressable areas: the bytes of (command, index); their count is the length the keyboard
  // reports, and no write reaches past it. An index without an area reports length 0.
  void put_area(uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes);
  std::optional<std::vector<uint8_t>> area(uint8_t cmd, uint8_t index) const;
  void set_area_faults(SimAreaFaults faults);

  // The picture that a screen-buffer pull sends back, `chunk` data bytes per report.
  void set_screen(std::vector<uint8_t> bytes, size_t chunk = 512);

  // Restarts leave the bus (number `number`) and come back after `downtime`.
  void attach_bus(std::shared_ptr<SimHidBus> bus, size_t number,
                  std::chrono::milliseconds downtime = std::chrono::milliseconds(20));
  // The keyboard's number on the bus now (it changes with every restart).
  size_t bus_number() const;
  bool in_bootloader() const;
  size_t restarts() const;  // restarts done
  size_t saves() const;     // save-all requests carried out

  // The request log holds the latest kRequestLogCapacity requests (set_request_log_capacity
  // changes that); request numbers and counts are of every request decoded since the
  // keyboard was made, held or dropped, so request number `count` is the next one. A request
  // is logged once the keyboard carried it out (a write is stored), before its answer leaves.
  static constexpr size_t kRequestLogCapacity = 8192;
  std::vector<SimRequest> requests() const;  // the held requests, oldest first
  // The held requests from request number `from` on.
  std::vector<SimRequest> requests_since(size_t from) const;
  size_t request_count() const;
  bool wait_for_requests(size_t count, std::chrono::milliseconds timeout) const;
  void set_request_log_capacity(size_t capacity);  // at least 1

  // Hall travel: key `key`'s depth from now on, in both travel records (command 0x15: index 1
  // in micrometres, index 0 in 50 um steps, the fraction dropped). False past the last key.
  bool set_hall_travel(size_t key, uint16_t micrometres);
  // Calibration: a write of a key's analog record (0x1C) with maximum 65535 asks the keyboard
  // to measure the key. By default the user then presses that key fully: over the next
  // kCalibrationPressPolls reads of its record the key's Hall travel goes down to its full
  // travel and back up while the record still answers 65535, and the read after them answers
  // the measured maximum (stored in the record). set_calibration_reply makes the next `polls`
  // reads answer 65535 and the read after them `new_max`, the key staying at rest; either way
  // the measurement also gives the key's zero position (measured_zero, at bytes 4 and 5); a
  // pressed key is reported pressed (a key-status broadcast) at the first of those reads and
  // released at the last, as any key press is; never_press_calibrated_keys leaves a measured key unpressed (it answers 65535 for good);
  // clear_calibration goes back to the default.
  static constexpr size_t kCalibrationPressPolls = 24;
  void set_calibration_reply(uint16_t new_max, size_t polls);
  void never_press_calibrated_keys();
  void clear_calibration();
  // The maximum that a pressed key's measurement answers, and the zero position any
  // measurement answers.
  static uint16_t measured_max(uint8_t key);
  static uint16_t measured_zero(uint8_t key);
  // Keys being measured now. A change of the active profile (a system record written with
  // another selection, or switch_profile) ends every measurement under way: the keyboard takes
  // up the other profile's settings and lets the key go.
  std::vector<uint8_t> measuring() const;
  // The user switches the keyboard to `profile` on the keyboard itself (its profile key): the
  // system record names it from now on and the keyboard broadcasts it (kind 5). False for a
  // profile the record cannot name or without a system record.
  bool switch_profile(uint8_t profile);

  // Pushes a message the keyboard sends of its own accord.
  void send_broadcast(std::span<const uint8_t> payload, uint8_t report_id = 0x21);
  void send_screen_buffer(uint32_t address, std::span<const uint8_t> data,
                          uint8_t report_id = 0x21);
  void send_raw(std::vector<uint8_t> report);
  // A key-status broadcast: a press entry for each key of `pressed`, then a release entry for
  // each key of `released`, in as many messages as they need.
  void send_key_status(std::span<const uint8_t> pressed, std::span<const uint8_t> released);

  // The bootloader.
  void set_bootloader_layout(SimBootloaderLayout layout);
  void set_bootloader_faults(SimBootloaderFaults faults);
  // Refuses every erase with `status` from now on (none: erases succeed), other faults kept.
  void refuse_bootloader_erase(std::optional<uint8_t> status);
  // Sets duplicate_cmd and duplicate_after, other faults kept (none: no duplicates).
  void duplicate_bootloader_replies(std::optional<uint8_t> cmd, std::chrono::milliseconds after);
  // Sets hold_block, other faults kept (none: nothing is held from now on).
  void hold_bootloader_replies(std::optional<uint32_t> block);
  // Sends the replies held so far, in order, and holds nothing more.
  void release_bootloader_replies();
  // Replies held now; whether the held block's write has come.
  size_t held_bootloader_replies() const;
  // The user pulls the cable and plugs it back in: with the bus attached the keyboard leaves it
  // and comes back after the downtime, in the mode it was in (no restart is counted).
  void replug();
  // The image as written since the last erase (or since the bootloader started), up to the
  // highest byte written; unwritten gaps read 0xFF.
  std::vector<uint8_t> bootloader_image() const;
  // Bootloader packets received (any command, well formed or not).
  size_t bootloader_packets() const;
  // The firmware version and model code the application firmware reports.
  uint16_t firmware_version() const;
  uint16_t model_code() const;
  // Each report-2 packet the bootloader received, as written (padded to 64 bytes).
  std::vector<std::vector<uint8_t>> bootloader_log() const;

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
  void fill_system_store();
  void attach_peer(const std::shared_ptr<SimInterface>& iface);
  std::shared_ptr<SimInterface> current_iface() const;

  // The answer to a request before the fault knobs: its payload and status, whether a reply
  // goes out at all, and what else the keyboard does.
  enum class Restart { None, Reboot, Bootloader, Replug };
  struct Answer {
    std::vector<uint8_t> payload;
    uint8_t status = 0;
    bool reply = true;
    Restart restart = Restart::None;
    bool saved = false;
    std::vector<std::vector<uint8_t>> screen_reports;  // sent instead of a reply
  };
  // Each under mutex_.
  Answer answer_from_store(const SimRequest& request);
  std::optional<Answer> answer_special(const SimRequest& request);
  Answer answer_area(const SimRequest& request);
  Answer answer_restart(const SimRequest& request);
  Answer answer_screen_pull(const SimRequest& request);
  void restart_later(Restart kind);

  // The bootloader side, on report 2.
  void on_bootloader_written(std::span<const uint8_t> report);
  // The reply packet (status, data) in the layout's form; under mutex_.
  std::vector<uint8_t> boot_reply(uint8_t status, std::span<const uint8_t> data) const;
  uint32_t boot_number(std::span<const uint8_t> bytes) const;  // under mutex_
  void boot_run();                                             // under mutex_
  uint16_t firmware_version_locked() const;
  uint16_t model_code_locked() const;

  // A writer thread may still be in the peer when the keyboard goes: the peer runs under a
  // shared hold and only while the keyboard is alive.
  struct Gate {
    std::shared_mutex mutex;
    bool alive = true;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  const Model model_;
  std::weak_ptr<SimInterface> iface_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // the request log grew (tests wait on it)
  // Delayed reports, scheduled actions or the end: the delivery thread waits on it alone,
  // so a request does not wake it.
  std::condition_variable delivery_changed_;
  // Records by (command, index): the bytes and a text's encoding.
  using Store = std::map<std::pair<uint8_t, uint8_t>, std::pair<std::vector<uint8_t>, uint8_t>>;
  // The store that holds `cmd`'s records for `profile`; under mutex_. A profile beyond the
  // system information's range gets the records every profile started with.
  Store& store_of(uint8_t cmd, uint8_t profile);
  const Store* find_store(uint8_t cmd, uint8_t profile) const;
  uint8_t active_profile_locked() const;
  Store store_;                        // the records of no profile
  std::map<uint8_t, Store> profiles_;  // the profiles' records
  Store first_profile_;                // what each profile starts with
  std::set<uint8_t> text_commands_;
  std::map<std::tuple<uint8_t, uint8_t, uint8_t>, Partial> partial_;
  CountedRing<SimRequest> log_{kRequestLogCapacity};
  SimFaults faults_;
  std::set<uint8_t> invalid_keys_;  // made invalid by set_invalid_keys
  enum class Calibrating { Press, Reply, Never };
  Calibrating calibrating_ = Calibrating::Press;
  uint16_t reply_max_ = 0;     // Reply: the maximum answered
  size_t reply_polls_ = 0;     // Reply: reads before it
  struct Measuring {
    size_t left = 0;   // reads left before the key answers
    size_t total = 0;  // reads of the whole measurement
  };
  std::map<uint8_t, Measuring> measuring_;  // by key index
  // Broadcasts the keyboard sends of its own while it answers a request (the key presses of a
  // calibration), sent after the store's lock is let go, before the reply.
  std::vector<std::vector<uint8_t>> unasked_;
  bool set_hall_travel_locked(size_t key, uint16_t micrometres);
  // The calibration's part of an analog record request, after the store answered it.
  void calibrate_locked(const SimRequest& request, Answer& answer);
  void end_measurements_locked();
  std::multimap<std::chrono::steady_clock::time_point, std::vector<uint8_t>> later_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> actions_;
  std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> areas_;
  SimAreaFaults area_faults_;
  std::vector<uint8_t> screen_;
  size_t screen_chunk_ = 512;
  std::weak_ptr<SimHidBus> bus_;
  size_t number_ = 0;
  std::chrono::milliseconds downtime_{20};
  bool bootloader_ = false;
  SimBootloaderLayout boot_layout_;
  SimBootloaderFaults boot_faults_;
  std::vector<uint8_t> flash_;           // the image as written
  std::vector<bool> written_;            // which bytes of flash_ were written
  bool leaving_ = false;                 // a restart is under way: packets go unheard
  std::vector<std::vector<uint8_t>> boot_log_;
  std::optional<std::vector<std::vector<uint8_t>>> boot_held_;  // replies held, once holding
  std::optional<KeyboardConfig> app_config_;  // the keyboard as its application firmware shows it
  size_t restarts_ = 0;
  size_t saves_ = 0;
  bool stop_ = false;
  std::thread delivery_;
};

struct SimKeyboard::State {
  Store store;
  std::map<uint8_t, Store> profiles;
  Store first_profile;
  std::set<uint8_t> text_commands;
  std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> areas;
  std::vector<uint8_t> screen;
  size_t screen_chunk = 512;
  SimFaults faults;
  SimAreaFaults area_faults;
  Calibrating calibrating = Calibrating::Press;
  uint16_t reply_max = 0;
  size_t reply_polls = 0;
  std::map<uint8_t, Measuring> measuring;
  std::set<uint8_t> invalid_keys;
};

}  // namespace quillon::sim
