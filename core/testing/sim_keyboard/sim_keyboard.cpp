#include "testing/sim_keyboard/sim_keyboard.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>

#include "api/veyra_device/device_commands.h"

namespace quillon::sim {
namespace {

constexpr uint8_t kEcho = 0x13;
constexpr uint8_t kMore = 1;
constexpr uint8_t kIndexMissing = 16;
// Hall travel (index 0 in 50 um steps, index 1 in micrometres) and the analog key record.
constexpr uint8_t kCmdHall = 0x15;
constexpr uint8_t kCmdAnalogKeyInfo2 = 0x1C;
constexpr uint8_t kCmdKeyInfo = 0x10;

size_t share_of(uint8_t report_id) { return report_id == 0x22 ? 1016 : 56; }
size_t report_size(uint8_t report_id) { return report_id == 0x22 ? 1024 : 64; }

uint16_t word_at(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] + 256 * b[at + 1]);
}

// Refusals (status 1 would mark a continuation packet instead).
constexpr uint8_t kTooShort = 18;
constexpr uint8_t kMismatch = 19;      // a guard word or a complement that is wrong
constexpr uint8_t kTooLong = 61;       // a write past the end of an area
constexpr uint8_t kNotWritable = 62;
constexpr size_t kAreaChunk1024 = 1012;
constexpr size_t kAreaChunk64 = 52;

std::vector<uint8_t> le32(uint32_t value) {
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
          static_cast<uint8_t>((value >> 16) & 0xFF), static_cast<uint8_t>(value >> 24)};
}

// An assignment as a key record's layer holds it: mode, then the first two value bytes
// (modifier bits and HID usage for a plain key, the code for the other modes).
struct SimAssign {
  uint8_t mode = 0, b0 = 0, b1 = 0;
};
constexpr SimAssign usage(uint8_t u) { return {0, 0, u}; }
constexpr SimAssign mod_bits(uint8_t bit) { return {0, bit, 0}; }
constexpr SimAssign consumer(uint8_t code) { return {3, code, 0}; }
constexpr SimAssign board(uint8_t code) { return {63, code, 0}; }  // the keyboard's own functions
constexpr SimAssign combo(uint8_t bits, uint8_t u) { return {0, bits, u}; }
constexpr SimAssign kFnKey{128, 1, 0};
constexpr SimAssign kMainLayer{129, 0, 0};

// The keys of both models in their record order (ANSI): valid or not, left edge, top edge and
// width in quarters of the 19.05 mm key unit, then the main layer's and the Fn layer's
// assignment.
struct SimKey {
  bool valid = false;
  uint8_t x4 = 0, y4 = 0, w4 = 0;
  SimAssign main, fn;
};
constexpr SimKey key(uint8_t x4, uint8_t y4, uint8_t u, uint8_t w4 = 4, SimAssign fn = {}) {
  return {true, x4, y4, w4, usage(u), fn};
}
constexpr SimKey modifier(uint8_t x4, uint8_t y4, uint8_t bit, uint8_t w4, SimAssign fn = {}) {
  return {true, x4, y4, w4, mod_bits(bit), fn};
}
constexpr SimKey fn_key(uint8_t x4, uint8_t y4, uint8_t w4, SimAssign fn = {}) {
  return {true, x4, y4, w4, kFnKey, fn};
}
// A record where the board has no key.
constexpr SimKey kNoKey{};

// The 60% ANSI board: 68 records in the keyboard's own order, which is not the visual one
// (Esc, Tab, Q, W, E, Caps Lock, A, ...), with an invalid record wherever an ANSI board has no
// key (11, 16, 18, 21, 42, 46 and 62); the Fn layer holds the board's Fn functions and
// nothing on the other keys. Rows from the top: y4 0 (number row), 4, 8, 12, 16 (bottom).
const std::vector<SimKey>& sixty_keys() {
  static const std::vector<SimKey> keys = {
      key(0, 0, 0x29, 4, usage(0x35)),               // 0 Esc (Fn: `)
      key(0, 4, 0x2B, 6, board(252)),                 // 1 Tab (Fn: SOCD switch)
      key(6, 4, 0x14, 4, board(240)),                 // 2 Q (Fn: PF 1)
      key(10, 4, 0x1A, 4, board(241)),                // 3 W (Fn: PF 2)
      key(14, 4, 0x08, 4, board(242)),                // 4 E (Fn: PF 3)
      key(0, 8, 0x39, 7),                             // 5 Caps Lock
      key(7, 8, 0x04),                                // 6 A
      key(11, 8, 0x16),                               // 7 S
      key(15, 8, 0x07),                               // 8 D
      key(37, 12, 0x36),                              // 9 ,
      key(41, 12, 0x37),                              // 10 .
      kNoKey,                                         // 11
      modifier(40, 16, 0x40, 5, usage(0x50)),         // 12 Right Alt (Fn: Left)
      key(15, 16, 0x2C, 25),                          // 13 Space
      key(25, 12, 0x05),                              // 14 B
      key(29, 12, 0x11),                              // 15 N
      kNoKey,                                         // 16
      key(33, 12, 0x10),                              // 17 M
      kNoKey,                                         // 18 (JIS: Henkan)
      key(36, 0, 0x26, 4, usage(0x42)),               // 19 9 (Fn: F9)
      key(34, 4, 0x0C),                               // 20 I
      kNoKey,                                         // 21
      key(35, 8, 0x0E),                               // 22 K
      key(27, 8, 0x0B),                               // 23 H
      key(26, 4, 0x1C),                               // 24 Y
      key(28, 0, 0x24, 4, usage(0x40)),               // 25 7 (Fn: F7)
      key(32, 0, 0x25, 4, usage(0x41)),               // 26 8 (Fn: F8)
      key(30, 4, 0x18),                               // 27 U
      key(31, 8, 0x0D),                               // 28 J
      key(24, 0, 0x23, 4, usage(0x3F)),               // 29 6 (Fn: F6)
      key(22, 4, 0x17, 4, board(254)),                // 30 T (Fn: LED test)
      key(23, 8, 0x0A),                               // 31 G
      key(4, 0, 0x1E, 4, usage(0x3A)),                // 32 1 (Fn: F1)
      key(8, 0, 0x1F, 4, usage(0x3B)),                // 33 2 (Fn: F2)
      key(12, 0, 0x20, 4, usage(0x3C)),               // 34 3 (Fn: F3)
      key(16, 0, 0x21, 4, usage(0x3D)),               // 35 4 (Fn: F4)
      key(20, 0, 0x22, 4, usage(0x3E)),               // 36 5 (Fn: F5)
      key(18, 4, 0x15),                               // 37 R
      key(19, 8, 0x09),                               // 38 F
      key(13, 12, 0x1B),                              // 39 X
      key(17, 12, 0x06),                              // 40 C
      key(21, 12, 0x19),                              // 41 V
      kNoKey,                                         // 42 (JIS: Muhenkan)
      modifier(0, 16, 0x01, 5),                       // 43 Left Ctrl
      modifier(5, 16, 0x08, 5, board(255)),           // 44 Left Win (Fn: key lock)
      modifier(0, 12, 0x02, 9),                       // 45 Left Shift
      kNoKey,                                         // 46 (ISO: the key beside Left Shift)
      key(9, 12, 0x1D),                               // 47 Z
      modifier(10, 16, 0x04, 5),                      // 48 Left Alt
      key(46, 4, 0x2F, 4, usage(0x4B)),               // 49 [ (Fn: Page Up)
      key(48, 0, 0x2E, 4, usage(0x45)),               // 50 = (Fn: F12)
      key(50, 4, 0x30, 4, usage(0x46)),               // 51 ] (Fn: Print Screen)
      key(47, 8, 0x34, 4, usage(0x4E)),               // 52 ' (Fn: Page Down)
      key(39, 8, 0x0F, 4, usage(0x4C)),               // 53 L (Fn: Delete)
      key(38, 4, 0x12, 4, usage(0x49)),               // 54 O (Fn: Insert)
      key(40, 0, 0x27, 4, usage(0x43)),               // 55 0 (Fn: F10)
      key(44, 0, 0x2D, 4, usage(0x44)),               // 56 - (Fn: F11)
      key(42, 4, 0x13, 4, usage(0x4A)),               // 57 P (Fn: Home)
      key(43, 8, 0x33, 4, usage(0x4D)),               // 58 ; (Fn: End)
      modifier(55, 16, 0x10, 5, usage(0x4F)),         // 59 Right Ctrl (Fn: Right)
      key(50, 16, 0x65, 5, usage(0x51)),              // 60 Menu (Fn: Down)
      key(45, 12, 0x38, 4, usage(0x52)),              // 61 / (Fn: Up)
      kNoKey,                                         // 62 (JIS: Yen)
      key(52, 0, 0x2A, 8, board(21)),                 // 63 Backspace (Fn: LED switch)
      key(51, 8, 0x28, 9, board(17)),                 // 64 Enter (Fn: brightness up)
      key(54, 4, 0x31, 6, board(20)),                 // 65 Backslash (Fn: LED mode)
      fn_key(45, 16, 5),                              // 66 Fn
      modifier(49, 12, 0x20, 11, board(16)),          // 67 Right Shift (Fn: brightness down)
  };
  return keys;
}

// One row of 1u keys from `x4` on, each with its Fn function (none where it is 0).
template <size_t N>
void row(std::vector<SimKey>& keys, uint8_t x4, uint8_t y4, const uint8_t (&usages)[N],
         const SimAssign (&fns)[N]) {
  for (size_t i = 0; i < N; ++i) {
    keys.push_back(key(static_cast<uint8_t>(x4 + 4 * i), y4, usages[i], 4, fns[i]));
  }
}
template <size_t N>
void row(std::vector<SimKey>& keys, uint8_t x4, uint8_t y4, const uint8_t (&usages)[N]) {
  for (size_t i = 0; i < N; ++i) keys.push_back(key(static_cast<uint8_t>(x4 + 4 * i), y4, usages[i]));
}

// The TKL ANSI board: 87 records in rows from the left, with its Fn functions.
const std::vector<SimKey>& tkl_keys() {
  static const std::vector<SimKey> keys = [] {
    constexpr SimAssign n{};
    std::vector<SimKey> k;
    k.push_back(key(0, 0, 0x29));  // Esc, F1 to F12 in groups of four, Print Screen to Pause
    row(k, 8, 0, {0x3A, 0x3B, 0x3C, 0x3D},
        {consumer(2), consumer(1), combo(0x08, 0x2B), consumer(24)});
    row(k, 26, 0, {0x3E, 0x3F, 0x40, 0x41},
        {combo(0x08, 0x0B), consumer(20), consumer(14), consumer(12)});
    row(k, 44, 0, {0x42, 0x43, 0x44, 0x45}, {consumer(15), consumer(8), consumer(11), consumer(10)});
    row(k, 61, 0, {0x46, 0x47, 0x48}, {consumer(22), consumer(25), combo(0x08, 0x0F)});
    row(k, 0, 5, {0x35, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E},
        {n, board(240), board(241), board(242), n, n, n, n, n, n, n, n, n});
    k.push_back(key(52, 5, 0x2A, 8, board(21)));  // Backspace, then Insert, Home, Page Up
    row(k, 61, 5, {0x49, 0x4A, 0x4B}, {n, board(20), board(23)});
    k.push_back(key(0, 9, 0x2B, 6, board(252)));
    row(k, 6, 9, {0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30},
        {n, n, n, n, board(254), n, n, n, n, n, n, n});
    k.push_back(key(54, 9, 0x31, 6));
    row(k, 61, 9, {0x4C, 0x4D, 0x4E}, {n, board(22), n});  // Delete, End, Page Down
    k.push_back(key(0, 13, 0x39, 7));
    row(k, 7, 13, {0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34});
    k.push_back(key(51, 13, 0x28, 9));
    k.push_back(modifier(0, 17, 0x02, 9));
    row(k, 9, 17, {0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38});
    k.push_back(modifier(49, 17, 0x20, 11));
    k.push_back(key(65, 17, 0x52, 4, board(17)));  // Up
    k.push_back(modifier(0, 21, 0x01, 5));
    k.push_back(modifier(5, 21, 0x08, 5, board(255)));
    k.push_back(modifier(10, 21, 0x04, 5));
    k.push_back(key(15, 21, 0x2C, 25));
    k.push_back(modifier(40, 21, 0x40, 5));
    k.push_back(fn_key(45, 21, 5, kMainLayer));
    k.push_back(key(50, 21, 0x65, 5));
    k.push_back(modifier(55, 21, 0x10, 5));
    row(k, 61, 21, {0x50, 0x51, 0x4F}, {board(18), board(16), board(19)});  // Left, Down, Right
    return k;
  }();
  return keys;
}

uint16_t quarters(uint8_t q) { return static_cast<uint16_t>((q * 1905 + 2) / 4); }

const std::vector<SimKey>& keys_of(Model model) {
  return model == Model::Sixty ? sixty_keys() : tkl_keys();
}

// A key record (0x10): valid, class, centre and size (in 0.01 mm), then four layers: the main
// layer, the Fn layer and the main layer's assignment again. A record where the board has no
// key is invalid, without a place or an assignment.
std::vector<uint8_t> key_record(const SimKey& at) {
  std::vector<uint8_t> key(48, 0);
  if (at.valid) {
    const auto x = static_cast<uint16_t>((at.x4 * 2 + at.w4) * 1905 / 8);
    const auto y = static_cast<uint16_t>((at.y4 * 2 + 4) * 1905 / 8);
    const uint16_t width = quarters(at.w4);
    const uint16_t height = quarters(4);
    key[0] = 1;
    key[4] = static_cast<uint8_t>(x & 0xFF);
    key[5] = static_cast<uint8_t>(x >> 8);
    key[6] = static_cast<uint8_t>(y & 0xFF);
    key[7] = static_cast<uint8_t>(y >> 8);
    key[8] = static_cast<uint8_t>(width & 0xFF);
    key[9] = static_cast<uint8_t>(width >> 8);
    key[10] = static_cast<uint8_t>(height & 0xFF);
    key[11] = static_cast<uint8_t>(height >> 8);
  }
  for (size_t layer = 0; layer < 4; ++layer) {
    const SimAssign& a = layer == 1 ? at.fn : at.main;
    key[16 + layer * 8] = a.mode;
    key[16 + layer * 8 + 4] = a.b0;
    key[16 + layer * 8 + 5] = a.b1;
  }
  return key;
}

uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
         (uint32_t{b[at + 3]} << 24);
}

// UTF-16LE of plain ASCII text, with its two-byte terminator.
std::vector<uint8_t> utf16(const std::string& text) {
  std::vector<uint8_t> out;
  for (char c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace

uint16_t checksum(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum = static_cast<uint16_t>(sum + word_at(bytes, i));
  }
  if (bytes.size() % 2 == 1) sum = static_cast<uint16_t>(sum + bytes.back());
  return sum;
}

std::vector<std::vector<uint8_t>> frame(uint8_t report_id, uint8_t echo, uint8_t cmd,
                                        uint8_t index, std::span<const uint8_t> payload,
                                        uint8_t last_status, bool pad_to_report) {
  const size_t share = share_of(report_id);
  std::vector<std::vector<uint8_t>> out;
  size_t done = 0;
  while (true) {
    const size_t left = payload.size() - done;
    const size_t take = left < share ? left : share;
    const bool last = left <= share;
    std::vector<uint8_t> p = {report_id, echo, 0, 0, 0, 0, cmd, index};
    const unsigned word = (unsigned(take + 4) & 0x3FFu) | (unsigned(last ? last_status : kMore) << 10);
    p[4] = static_cast<uint8_t>(word & 0xFF);
    p[5] = static_cast<uint8_t>((word >> 8) & 0xFF);
    p.insert(p.end(), payload.begin() + static_cast<std::ptrdiff_t>(done),
             payload.begin() + static_cast<std::ptrdiff_t>(done + take));
    const uint16_t sum = checksum(p);
    p[2] = static_cast<uint8_t>(sum & 0xFF);
    p[3] = static_cast<uint8_t>(sum >> 8);
    const size_t target = pad_to_report ? report_size(report_id) : (p.size() + 3) / 4 * 4;
    p.resize(target, 0);
    out.push_back(std::move(p));
    done += take;
    if (last) break;
  }
  return out;
}

namespace {

// What tells the models apart: the USB product id, the device information's model code and
// the product name.
struct ModelFacts {
  uint16_t product_id;
  uint16_t model_code;
  const char* product;
};

ModelFacts facts_of(Model model) {
  switch (model) {
    case Model::Sixty:
      return {0x2404, SimKeyboard::kSixtyAnsiModelCode, "Sim 60 HE"};
    case Model::Tkl:
      return {0x2504, SimKeyboard::kTklAnsiModelCode, "Sim TKL HE"};
    case Model::TklStandard:
      return {0x2502, SimKeyboard::kTklStandardAnsiModelCode, "Sim TKL HE Standard"};
  }
  return {};
}

}  // namespace

uint16_t SimKeyboard::product_id_of(Model model) { return facts_of(model).product_id; }
uint16_t SimKeyboard::model_code_of(Model model) { return facts_of(model).model_code; }
const char* SimKeyboard::product_of(Model model) { return facts_of(model).product; }

size_t SimKeyboard::key_count(Model model) { return keys_of(model).size(); }

std::vector<uint8_t> SimKeyboard::factory_analog_record() {
  // A key as it leaves the factory: the first switch of the switch table (3.9 mm, 78 steps of
  // 0.05 mm), calibrated, rapid trigger off with the actuation point 1.2 mm deep and the
  // release point 1.0 mm deep, the rapid-trigger range from 1.21 mm to 3.8 mm with 0.2 mm
  // sensitivity both ways.
  std::vector<uint8_t> record(kAnalogRecordSize, 0);
  const auto word = [&record](size_t at, uint16_t value) {
    record[at] = static_cast<uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  word(0, kFactoryZero);           // raw reading at rest
  word(4, kFactoryZero);           // zero position
  word(kMaxValueAt, kFactoryMax);  // calibrated maximum (polarity bit clear)
  record[kStrokeAt] = kFactoryStroke;
  record[9] = 0;   // rapid trigger off
  record[10] = 0;  // switch type
  word(12, 1200);  // actuation point
  word(14, 1000);  // release point
  word(16, 1210);  // rapid-trigger range top
  word(18, 3800);  // and bottom
  word(20, 200);   // press sensitivity
  word(22, 200);   // release sensitivity
  return record;
}

KeyboardConfig SimKeyboard::config(Model model, std::string serial) {
  KeyboardConfig s;
  s.serial_number = std::move(serial);
  s.product_id = product_id_of(model);
  s.product = product_of(model);
  s.interfaces = {InterfaceConfig{}};
  return s;
}

SimKeyboard::SimKeyboard(std::shared_ptr<SimInterface> iface, Model model)
    : model_(model), iface_(iface) {
  text_commands_ = {0x01, 0x16, 0x17, 0x19};
  fill_store(model);
  fill_system_store();
  {
    std::lock_guard lock(mutex_);
    first_profile_ = profiles_[active_profile_locked()];
    for (uint8_t p = 0; p < kProfiles; ++p) profiles_[p] = first_profile_;
  }
  delivery_ = std::thread([this] { delivery_loop(); });
  attach_peer(iface);
}

void SimKeyboard::attach_peer(const std::shared_ptr<SimInterface>& iface) {
  iface->set_peer([this, gate = gate_](std::span<const uint8_t> written) {
    std::shared_lock lock(gate->mutex);
    if (gate->alive) on_written(written);
  });
}

std::shared_ptr<SimInterface> SimKeyboard::current_iface() const {
  std::lock_guard lock(mutex_);
  return iface_.lock();
}

SimKeyboard::~SimKeyboard() {
  if (auto iface = current_iface()) iface->set_peer(nullptr);
  {
    std::unique_lock lock(gate_->mutex);
    gate_->alive = false;
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  delivery_changed_.notify_all();
  delivery_.join();
}

void SimKeyboard::fill_store(Model model) {
  const std::vector<SimKey>& layout = keys_of(model);
  // Device information: model code, firmware 1.2.3, USB orientations, battery, Fn, loads,
  // then the supported commands.
  const uint16_t code = model_code_of(model);
  std::vector<uint8_t> info = {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8),
                               0x83, 0x08, 0, 0, 0, 0, 100, 0, 5, 1};
  for (int c : {0x00, 0x01, 0x02, 0x03, 0x0D, 0x10, 0x11, 0x14, 0x16, 0x17, 0x19, 0x1C,
                    0x1D, 0x26, 0x28}) {
    info.push_back(static_cast<uint8_t>(c));
  }
  put(0x00, 0, info);
  put(0x01, 0, utf16(product_of(model)), 3);
  put(0x02, 0, {1, 0, 0, 0, 0, static_cast<uint8_t>(kProfiles << 4), 0, 0});  // profile 0 of 4
  for (size_t k = 0; k < layout.size(); ++k) {
    put(0x10, static_cast<uint8_t>(k), key_record(layout[k]));
    put(0x1C, static_cast<uint8_t>(k), factory_analog_record());
  }
  for (uint8_t i = 0; i < 4; ++i) put(0x11, i, {i, 0xFF, 0x80, 0x00, 50, 2, 0, 0});
  // The LED effect, whole (48 bytes): red 3, green 4, blue 2, the switch, mode and sub-mode
  // 0xFF, speed and brightness 0, then the colour words (red, green, blue, alpha) of the four
  // profiles and of num lock, caps lock, scroll lock, quick tap, the Fn layer and taps, so that
  // every colour the lighting pages write is kept and read back.
  std::vector<uint8_t> effect{3, 4, 2, 0xFF, 0xFF, 0xFF, 0, 0};
  for (uint32_t word : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF00FFFFu,
                        0xFFFF00FFu, 0xFFFFFF00u, 0xFF8000FFu, 0xFF0080FFu, 0xFF80FF00u}) {
    // Stored red first: bytes red, green, blue, alpha.
    effect.insert(effect.end(),
                  {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                   static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 24)});
  }
  put(0x26, 0, effect);
  put(0x17, 0, utf16("Hello"), 3);
  put(0x19, 0, utf16("Macro 1"), 3);
  put(0x16, 0, {}, 3);
  fill_sensor_and_lighting_store(model);
}

void SimKeyboard::fill_sensor_and_lighting_store(Model model) {
  const bool sixty = model == Model::Sixty;
  const size_t keys = key_count(model);
  // Hall travel with every key at rest: one byte per key in 50 um steps (index 0), one
  // little-endian 16-bit value per key in micrometres (index 1).
  put(kCmdHall, 0, std::vector<uint8_t>(keys, 0));
  put(kCmdHall, 1, std::vector<uint8_t>(keys * 2, 0));
  // The TKL model's light bar: 16 LEDs numbered after the key LEDs, driven by four records
  // (background, profile and status, key depth, typing speed), each naming the bar's LEDs.
  const size_t bar = sixty ? 0 : 16;
  if (!sixty) {
    struct Zone {
      uint8_t mode, sub_mode;
      uint32_t color, color1;
    };
    // Background solid orange, profile and status on with preset 0, key depth off, typing
    // speed on.
    const Zone zones[] = {{3, 0, 0xFF8000, 0}, {8, 0, 0, 0}, {255, 0, 0, 0xFF0000},
                          {7, 1, 0, 0x00FF00}};
    for (size_t i = 0; i < std::size(zones); ++i) {
      const Zone& z = zones[i];
      std::vector<uint8_t> record(36, 0);
      record[0] = 100;  // brightness
      record[1] = 2;    // speed
      record[2] = static_cast<uint8_t>(bar);
      record[4] = z.mode;
      record[5] = static_cast<uint8_t>(z.color >> 16);
      record[6] = static_cast<uint8_t>(z.color >> 8);
      record[7] = static_cast<uint8_t>(z.color);
      record[8] = z.sub_mode;
      record[9] = static_cast<uint8_t>(z.color1 >> 16);
      record[10] = static_cast<uint8_t>(z.color1 >> 8);
      record[11] = static_cast<uint8_t>(z.color1);
      record[20] = 0xFF;  // LED map: the bar's 16 LEDs
      record[21] = 0xFF;
      put(0x2A, static_cast<uint8_t>(i), record);
    }
  }
  // LED status: at index i the live colours of LED i and every later LED, four bytes each
  // (red, green, blue, unused); key LEDs white, the bar's LEDs a ramp of red.
  const size_t leds = keys + bar;
  std::vector<uint8_t> colours;
  for (size_t led = 0; led < leds; ++led) {
    const auto level = static_cast<uint8_t>(led < keys ? 0xFF : (led - keys + 1) * 15);
    colours.insert(colours.end(), {level, static_cast<uint8_t>(led < keys ? 0xFF : 0),
                                   static_cast<uint8_t>(led < keys ? 0xFF : 0), 0});
  }
  for (size_t led = 0; led < leds; ++led) {
    const auto from = colours.begin() + static_cast<std::ptrdiff_t>(led * 4);
    put(0x27, static_cast<uint8_t>(led), std::vector<uint8_t>(from, colours.end()));
  }
  // Gamepad: type 0, no options, a straight response curve over the whole travel (0 to 4 mm in
  // steps of 0.05 mm, 0 to 255), no bindings.
  std::vector<uint8_t> gamepad(56, 0);
  constexpr uint8_t kCurve[8][2] = {{0, 0},   {10, 32},  {20, 64},  {30, 96},
                                    {40, 128}, {50, 160}, {60, 192}, {80, 255}};
  for (size_t point = 0; point < 8; ++point) {
    gamepad[4 + 2 * point] = kCurve[point][0];
    gamepad[5 + 2 * point] = kCurve[point][1];
  }
  put(0x28, 0, gamepad);
}

bool SimKeyboard::is_profile_command(uint8_t cmd) {
  switch (cmd) {
    case 0x10:  // key records
    case 0x11:  // LED records
    case 0x14:  // analog settings
    case 0x1C:  // analog settings, second form
    case 0x1D:  // advanced keys
    case 0x26:  // LED effect
    case 0x28:  // gamepad configuration
      return true;
    default:
      return false;
  }
}

uint8_t SimKeyboard::active_profile_locked() const {
  auto it = store_.find({kCmdSystemInfo, 0});
  if (it == store_.end() || it->second.first.size() < 6) return 0;
  return static_cast<uint8_t>(it->second.first[5] & 0x0F);
}

uint8_t SimKeyboard::active_profile() const {
  std::lock_guard lock(mutex_);
  return active_profile_locked();
}

SimKeyboard::Store& SimKeyboard::store_of(uint8_t cmd, uint8_t profile) {
  if (!is_profile_command(cmd)) return store_;
  auto it = profiles_.find(profile);
  if (it == profiles_.end()) it = profiles_.emplace(profile, first_profile_).first;
  return it->second;
}

const SimKeyboard::Store* SimKeyboard::find_store(uint8_t cmd, uint8_t profile) const {
  if (!is_profile_command(cmd)) return &store_;
  auto it = profiles_.find(profile);
  return it == profiles_.end() ? &first_profile_ : &it->second;
}

void SimKeyboard::put(uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes, uint8_t encoding) {
  std::lock_guard lock(mutex_);
  store_of(cmd, active_profile_locked())[{cmd, index}] = {std::move(bytes), encoding};
}

std::optional<std::vector<uint8_t>> SimKeyboard::get(uint8_t cmd, uint8_t index) const {
  std::lock_guard lock(mutex_);
  const Store& store = *find_store(cmd, active_profile_locked());
  auto it = store.find({cmd, index});
  if (it == store.end()) return std::nullopt;
  return it->second.first;
}

void SimKeyboard::put_in_profile(uint8_t profile, uint8_t cmd, uint8_t index,
                                 std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  store_of(cmd, profile)[{cmd, index}] = {std::move(bytes), 0};
}

std::optional<std::vector<uint8_t>> SimKeyboard::get_in_profile(uint8_t profile, uint8_t cmd,
                                                                uint8_t index) const {
  std::lock_guard lock(mutex_);
  const Store& store = *find_store(cmd, profile);
  auto it = store.find({cmd, index});
  if (it == store.end()) return std::nullopt;
  return it->second.first;
}

void SimKeyboard::put_every_profile(uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (!is_profile_command(cmd)) {
    store_[{cmd, index}] = {std::move(bytes), 0};
    return;
  }
  first_profile_[{cmd, index}] = {bytes, 0};
  for (auto& [profile, store] : profiles_) store[{cmd, index}] = {bytes, 0};
}

bool SimKeyboard::set_invalid_keys(const std::set<uint8_t>& keys) {
  const std::vector<SimKey>& layout = keys_of(model_);
  for (const uint8_t k : keys) {
    if (k >= layout.size()) return false;
  }
  std::lock_guard lock(mutex_);
  const auto put_key = [this](uint8_t k, const std::vector<uint8_t>& bytes) {
    first_profile_[{kCmdKeyInfo, k}] = {bytes, 0};
    for (auto& [profile, store] : profiles_) store[{kCmdKeyInfo, k}] = {bytes, 0};
  };
  for (const uint8_t k : invalid_keys_) {
    if (!keys.contains(k)) put_key(k, key_record(layout[k]));
  }
  for (const uint8_t k : keys) put_key(k, key_record(kNoKey));
  invalid_keys_ = keys;
  return true;
}

std::set<uint8_t> SimKeyboard::invalid_keys() const {
  std::lock_guard lock(mutex_);
  return invalid_keys_;
}

void SimKeyboard::erase(uint8_t cmd) {
  std::lock_guard lock(mutex_);
  std::erase_if(store_of(cmd, active_profile_locked()),
                [cmd](const auto& e) { return e.first.first == cmd; });
}

void SimKeyboard::erase(uint8_t cmd, uint8_t index) {
  std::lock_guard lock(mutex_);
  store_of(cmd, active_profile_locked()).erase({cmd, index});
}

void SimKeyboard::set_model_code(uint16_t code) {
  std::lock_guard lock(mutex_);
  auto& info = store_[{kCmdDeviceInfo, 0}].first;
  if (info.size() < 2) info.resize(2, 0);
  info[0] = static_cast<uint8_t>(code & 0xFF);
  info[1] = static_cast<uint8_t>(code >> 8);
}

SimKeyboard::State SimKeyboard::state() const {
  std::lock_guard lock(mutex_);
  return State{store_,        profiles_,   first_profile_, text_commands_, areas_,
               screen_,       screen_chunk_, faults_,      area_faults_,   calibrating_,
               reply_max_,    reply_polls_, measuring_,    invalid_keys_};
}

void SimKeyboard::restore(const State& state) {
  std::lock_guard lock(mutex_);
  std::tie(store_, profiles_, first_profile_, text_commands_, areas_, screen_, screen_chunk_,
           faults_, area_faults_, calibrating_, reply_max_, reply_polls_, measuring_,
           invalid_keys_) =
      std::tie(state.store, state.profiles, state.first_profile, state.text_commands,
               state.areas, state.screen, state.screen_chunk, state.faults, state.area_faults,
               state.calibrating, state.reply_max, state.reply_polls, state.measuring,
               state.invalid_keys);
}

bool SimKeyboard::is_text_command(uint8_t cmd) const {
  std::lock_guard lock(mutex_);
  return text_commands_.contains(cmd);
}

void SimKeyboard::set_faults(SimFaults faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

void SimKeyboard::clear_faults() { set_faults(SimFaults{}); }

std::vector<SimRequest> SimKeyboard::requests() const {
  std::lock_guard lock(mutex_);
  return log_.held();
}

std::vector<SimRequest> SimKeyboard::requests_since(size_t from) const {
  std::lock_guard lock(mutex_);
  return log_.since(from);
}

size_t SimKeyboard::request_count() const {
  std::lock_guard lock(mutex_);
  return log_.count();
}

bool SimKeyboard::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return log_.count() >= count; });
}

void SimKeyboard::set_request_log_capacity(size_t capacity) {
  std::lock_guard lock(mutex_);
  log_.set_capacity(capacity);
}

void SimKeyboard::on_written(std::span<const uint8_t> report) {
  if (!report.empty() && report[0] == kReportIdBootloader) {
    on_bootloader_written(report);
    return;
  }
  if (report.size() < 8) return;
  const uint8_t report_id = report[0];
  if (report_id != 0x21 && report_id != 0x22) return;
  const unsigned word = word_at(report, 4);
  const size_t len = word & 0x3FF;
  const auto status = static_cast<uint8_t>(word >> 10);
  if (len < 4 || len + 4 > report.size()) return;
  if (report[1] == kEcho) {
    std::vector<uint8_t> copy(report.begin(), report.end());
    copy[2] = 0;
    copy[3] = 0;
    if (checksum(copy) != word_at(report, 2)) return;  // a broken request gets no answer
  }
  const auto key = std::make_tuple(report_id, report[6], report[7]);
  SimRequest request;
  {
    std::lock_guard lock(mutex_);
    Partial& partial = partial_[key];
    partial.bytes.insert(partial.bytes.end(), report.begin() + 8,
                         report.begin() + static_cast<std::ptrdiff_t>(len + 4));
    ++partial.packets;
    if (status == kMore) return;
    request = SimRequest{report_id, report[6], report[7], status, std::move(partial.bytes),
                         partial.packets};
    partial_.erase(key);
  }
  answer(request);
}

SimKeyboard::Answer SimKeyboard::answer_from_store(const SimRequest& request) {
  Answer a;
  const bool text = text_commands_.contains(request.cmd);
  const std::pair<uint8_t, uint8_t> at{request.cmd, request.index};
  if (!request.payload.empty()) {
    // The name is read back as UTF-16LE whatever status its write carried.
    const uint8_t stored = request.cmd == kCmdDeviceName ? uint8_t{3} : request.status;
    const uint8_t profile = active_profile_locked();
    store_of(request.cmd, profile)[at] = {request.payload, text ? stored : uint8_t{0}};
    a.payload = request.payload;
    a.status = text ? request.status : 0;
    // The keyboard takes up another profile's settings: a measurement under way ends.
    if (request.cmd == kCmdSystemInfo && active_profile_locked() != profile) end_measurements_locked();
  } else if (const Store& store = *find_store(request.cmd, active_profile_locked());
             store.find(at) != store.end()) {
    const auto it = store.find(at);
    a.payload = it->second.first;
    a.status = text ? it->second.second : 0;
  } else {
    a.status = kIndexMissing;
  }
  if (request.cmd == kCmdAnalogKeyInfo2 && a.status == 0) calibrate_locked(request, a);
  return a;
}

void SimKeyboard::calibrate_locked(const SimRequest& request, Answer& answer) {
  if (answer.payload.size() < kMaxValueAt + 2) return;
  const auto max_value = static_cast<uint16_t>(answer.payload[kMaxValueAt] |
                                               (answer.payload[kMaxValueAt + 1] << 8));
  if (!request.payload.empty()) {
    // A new write ends a measurement under way (the key is let go) and may start another.
    if (measuring_.erase(request.index) > 0) set_hall_travel_locked(request.index, 0);
    if (max_value == 0xFFFF) {
      const size_t reads = calibrating_ == Calibrating::Reply ? reply_polls_ : kCalibrationPressPolls;
      measuring_[request.index] = Measuring{reads, reads};
    }
    return;
  }
  const auto it = measuring_.find(request.index);
  if (it == measuring_.end() || calibrating_ == Calibrating::Never) return;
  Measuring& m = it->second;
  if (calibrating_ == Calibrating::Press && m.total > 0) {
    // The user's press: down to the full travel over the first half of the reads, back up
    // over the second; at rest when the key answers.
    const size_t step = m.total - m.left + 1;
    const double at = static_cast<double>(std::min(step, m.total)) / static_cast<double>(m.total);
    const size_t stroke = answer.payload.size() > kStrokeAt && answer.payload[kStrokeAt] != 0
                              ? answer.payload[kStrokeAt] * size_t{50}
                              : 4000;
    const double depth = m.left == 0 ? 0.0 : (at < 0.5 ? 2 * at : 2 * (1 - at));
    set_hall_travel_locked(request.index,
                           static_cast<uint16_t>(depth * static_cast<double>(stroke)));
    // The keyboard reports the key going down at the press and up again once it is at rest, as
    // it reports every key press (each report carries its last profile broadcast along).
    constexpr uint8_t kKeyPress = 0x10;
    constexpr uint8_t kKeyRelease = 0x11;
    if (step == 1) unasked_.push_back({kKeyPress, request.index});
    if (m.left == 0) unasked_.push_back({kKeyRelease, request.index});
  }
  if (m.left > 0) {
    --m.left;
    return;
  }
  measuring_.erase(it);
  const uint16_t measured =
      calibrating_ == Calibrating::Reply ? reply_max_ : measured_max(request.index);
  answer.payload[kMaxValueAt] = static_cast<uint8_t>(measured & 0xFF);
  answer.payload[kMaxValueAt + 1] = static_cast<uint8_t>(measured >> 8);
  // The key at rest after its press gives its zero position anew.
  const uint16_t zero = measured_zero(request.index);
  answer.payload[kZeroPosAt] = static_cast<uint8_t>(zero & 0xFF);
  answer.payload[kZeroPosAt + 1] = static_cast<uint8_t>(zero >> 8);
  auto& stored = store_of(request.cmd, active_profile_locked())[{request.cmd, request.index}];
  stored.first = answer.payload;
}

void SimKeyboard::end_measurements_locked() {
  for (const auto& [key, m] : measuring_) set_hall_travel_locked(key, 0);
  measuring_.clear();
}

bool SimKeyboard::switch_profile(uint8_t profile) {
  {
    std::lock_guard lock(mutex_);
    auto it = store_.find({kCmdSystemInfo, 0});
    if (it == store_.end() || it->second.first.size() < 6 || profile > 0x0F) return false;
    const uint8_t before = active_profile_locked();
    uint8_t& packed = it->second.first[5];
    packed = static_cast<uint8_t>((packed & 0xF0) | profile);
    if (profile != before) end_measurements_locked();
  }
  const std::array<uint8_t, 2> status = {0x05, profile};
  send_broadcast(status);
  return true;
}

uint16_t SimKeyboard::measured_max(uint8_t key) {
  return static_cast<uint16_t>(kFactoryMax - 40 + key % 80);
}

uint16_t SimKeyboard::measured_zero(uint8_t key) {
  return static_cast<uint16_t>(kFactoryZero + 3 + key % 5);
}

bool SimKeyboard::set_hall_travel(size_t key, uint16_t micrometres) {
  std::lock_guard lock(mutex_);
  return set_hall_travel_locked(key, micrometres);
}

bool SimKeyboard::set_hall_travel_locked(size_t key, uint16_t micrometres) {
  Store& store = store_of(kCmdHall, active_profile_locked());
  auto steps = store.find({kCmdHall, 0});
  auto um = store.find({kCmdHall, 1});
  if (steps == store.end() || um == store.end() || key >= steps->second.first.size() ||
      2 * key + 1 >= um->second.first.size()) {
    return false;
  }
  steps->second.first[key] = static_cast<uint8_t>(std::min(micrometres / 50, 255));
  um->second.first[2 * key] = static_cast<uint8_t>(micrometres & 0xFF);
  um->second.first[2 * key + 1] = static_cast<uint8_t>(micrometres >> 8);
  return true;
}

void SimKeyboard::set_calibration_reply(uint16_t new_max, size_t polls) {
  std::lock_guard lock(mutex_);
  calibrating_ = Calibrating::Reply;
  reply_max_ = new_max;
  reply_polls_ = polls;
}

void SimKeyboard::never_press_calibrated_keys() {
  std::lock_guard lock(mutex_);
  calibrating_ = Calibrating::Never;
}

void SimKeyboard::clear_calibration() {
  std::lock_guard lock(mutex_);
  calibrating_ = Calibrating::Press;
}

std::vector<uint8_t> SimKeyboard::measuring() const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> keys;
  for (const auto& [key, polls] : measuring_) keys.push_back(key);
  return keys;
}

void SimKeyboard::send_key_status(std::span<const uint8_t> pressed,
                                  std::span<const uint8_t> released) {
  constexpr uint8_t kKeyPress = 0x10;
  constexpr uint8_t kKeyRelease = 0x11;
  // Whole entries of two bytes in a message of one report's payload.
  constexpr size_t kEntriesPerMessage = 28;
  std::vector<uint8_t> message;
  const auto flush = [&] {
    if (!message.empty()) send_broadcast(message);
    message.clear();
  };
  const auto add = [&](uint8_t type, uint8_t key) {
    message.insert(message.end(), {type, key});
    if (message.size() >= 2 * kEntriesPerMessage) flush();
  };
  for (const uint8_t key : pressed) add(kKeyPress, key);
  for (const uint8_t key : released) add(kKeyRelease, key);
  flush();
}

void SimKeyboard::answer(const SimRequest& request) {
  Answer base;
  SimFaults faults;
  bool faulty = false;
  std::vector<std::vector<uint8_t>> unasked;
  {
    std::lock_guard lock(mutex_);
    if ((!faults_.cmd || *faults_.cmd == request.cmd) &&
        (!faults_.index || *faults_.index == request.index) &&
        (!faults_.writes_only || !request.payload.empty()) &&
        (!faults_.count || *faults_.count > 0)) {
      if (faults_.pass > 0) {
        --faults_.pass;
      } else {
        faults = faults_;
        faulty = true;
        if (faults_.count) --*faults_.count;
      }
    }
    if (faulty && faults.refuse_status) {
      // A refused request changes nothing: the record stays as it was, nothing restarts.
      base = Answer{};
    } else {
      auto special = answer_special(request);
      base = special ? std::move(*special) : answer_from_store(request);
    }
    // Logged once carried out: a test that sees a write in the log finds it stored.
    log_.push(request);
    unasked.swap(unasked_);
  }
  changed_.notify_all();
  // What the keyboard sent of its own while it carried the request out goes before its reply.
  for (const auto& payload : unasked) send_broadcast(payload);
  if (faulty && faults.refuse_status) base.saved = false;  // it answered otherwise
  if (base.saved) {
    std::lock_guard lock(mutex_);
    ++saves_;
  }
  if (faulty) {
    if (faults.drop) {
      if (base.restart != Restart::None) restart_later(base.restart);
      return;
    }
    if (faults.refuse_status) {
      // The keyboard answers (and so does not restart, nor send its screen).
      base.status = *faults.refuse_status;
      base.payload.clear();
      base.reply = true;
      base.restart = Restart::None;
      base.screen_reports.clear();
    }
    if (faults.short_payload && base.payload.size() > *faults.short_payload) {
      base.payload.resize(*faults.short_payload);
    }
    if (faults.extra_payload) base.payload.resize(base.payload.size() + *faults.extra_payload, kExtraByte);
  }
  const auto delay = faulty ? faults.delay : std::chrono::milliseconds{0};
  if (base.restart != Restart::None) restart_later(base.restart);
  if (!base.reply) {
    if (!base.screen_reports.empty()) deliver(std::move(base.screen_reports), delay);
    return;
  }
  const bool relabelled = faulty && (faults.label_cmd || faults.label_index);
  auto packets = frame(request.report_id, kEcho,
                       relabelled ? faults.label_cmd.value_or(request.cmd) : request.cmd,
                       relabelled ? faults.label_index.value_or(request.index) : request.index,
                       base.payload, base.status, /*pad_to_report=*/true);
  if (relabelled && faults.own_reply_after) {
    auto own = frame(request.report_id, kEcho, request.cmd, request.index, base.payload,
                     base.status, /*pad_to_report=*/true);
    packets.insert(packets.end(), own.begin(), own.end());
  }
  if (faulty) {
    if (faults.corrupt_checksum || faults.corrupt_first_packet) {
      for (auto& p : packets) {
        p[2] = static_cast<uint8_t>(p[2] + 1);
        if (faults.corrupt_first_packet) break;
      }
    }
    if (faults.drop_middle_packet && packets.size() >= 3) packets.erase(packets.begin() + 1);
    if (faults.drop_last_packet && packets.size() >= 2) packets.pop_back();
    if (faults.reply_twice) {
      const auto copy = packets;
      packets.insert(packets.end(), copy.begin(), copy.end());
    }
  }
  deliver(std::move(packets), delay);
}

void SimKeyboard::deliver(std::vector<std::vector<uint8_t>> reports,
                          std::chrono::milliseconds delay) {
  if (delay.count() == 0) {
    if (auto iface = current_iface()) {
      for (auto& r : reports) iface->push_input(std::move(r));
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    auto when = std::chrono::steady_clock::now() + delay;
    for (auto& r : reports) {
      later_.emplace(when, std::move(r));
      when += std::chrono::microseconds(1);  // keep the packets in order
    }
  }
  delivery_changed_.notify_all();
}

void SimKeyboard::delivery_loop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (later_.empty() && actions_.empty()) {
      delivery_changed_.wait(lock);
      continue;
    }
    const bool action_first =
        !actions_.empty() && (later_.empty() || actions_.begin()->first <= later_.begin()->first);
    const auto when = action_first ? actions_.begin()->first : later_.begin()->first;
    if (std::chrono::steady_clock::now() < when) {
      delivery_changed_.wait_until(lock, when);
      continue;
    }
    if (action_first) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      lock.unlock();
      action();
      lock.lock();
      continue;
    }
    auto report = std::move(later_.begin()->second);
    later_.erase(later_.begin());
    auto iface = iface_.lock();
    lock.unlock();
    if (iface) iface->push_input(std::move(report));
    lock.lock();
  }
}

void SimKeyboard::send_broadcast(std::span<const uint8_t> payload, uint8_t report_id) {
  deliver(frame(report_id, 0, 0xFF, 0, payload, 0, true), std::chrono::milliseconds{0});
}

void SimKeyboard::send_screen_buffer(uint32_t address, std::span<const uint8_t> data,
                                     uint8_t report_id) {
  std::vector<uint8_t> payload = {static_cast<uint8_t>(address & 0xFF),
                                  static_cast<uint8_t>((address >> 8) & 0xFF),
                                  static_cast<uint8_t>((address >> 16) & 0xFF),
                                  static_cast<uint8_t>(address >> 24)};
  payload.insert(payload.end(), data.begin(), data.end());
  deliver(frame(report_id, kEcho, 0x25, 0, payload, 0, true), std::chrono::milliseconds{0});
}

void SimKeyboard::send_raw(std::vector<uint8_t> report) {
  std::vector<std::vector<uint8_t>> one;
  one.push_back(std::move(report));
  deliver(std::move(one), std::chrono::milliseconds{0});
}

// ----- system commands, addressable areas, the screen, restarts

void SimKeyboard::fill_system_store() {
  // Device options and radio configuration: each setting followed by its range (the largest
  // value the keyboard takes) or its companion.
  std::vector<uint8_t> options(38, 0);
  options[0] = 0x80;  // display 1920 x 1080
  options[1] = 0x07;
  options[2] = 0x38;
  options[3] = 0x04;
  options[9] = 50;    // key release delay 0, up to 50
  options[11] = 30;   // display timeout 0, up to 30
  options[17] = 4;    // layout ANSI of ANSI, AZERTY, ISO, JIS and Unix
  options[19] = 3;    // language Chinese of four
  options[22] = 0;    // 1000 reports a second, of the four rates
  options[23] = 3;
  options[26] = 100;  // key press delay 0, up to 100
  options[32] = 2;    // multisampling 2 of 0 to 8
  options[33] = 8;
  options[34] = 5;    // LEDs dim after 5 minutes and turn off after 10, up to 60 each
  options[35] = 60;
  options[36] = 10;
  options[37] = 60;
  put(kCmdOptionalBytes, 0, options);
  put(kCmdRfConfig, 0, {0x78, 0x56, 0x34, 0x12, 1, 2, 40, 80, 5, 10, 30, 60, 10, 30, 5, 10});
  // Two draw items on the first screen layer: a filled box and a UTF-8 text.
  std::vector<uint8_t> box(20, 0);
  box[0] = 1;
  box[4] = 0x10;
  box[8] = 12;
  box[12] = 0xFF;
  put(kCmdFirstScreenLayer, 0, box);
  std::vector<uint8_t> label(20, 0);
  label[0] = 4;
  for (char c : std::string("Sim")) label.push_back(static_cast<uint8_t>(c));
  label.push_back(0);
  put(kCmdFirstScreenLayer, 1, label);
  // Script slot 0 holds one page, as an empty slot of a keyboard does: zero bytes, a script
  // without steps.
  put_area(kCmdScripts, 0, std::vector<uint8_t>(kAreaPageSize, 0));
  std::vector<uint8_t> screen(1024);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 7);
  set_screen(std::move(screen));
}

void SimKeyboard::put_area(uint8_t cmd, uint8_t index, std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  areas_[{cmd, index}] = std::move(bytes);
}

std::optional<std::vector<uint8_t>> SimKeyboard::area(uint8_t cmd, uint8_t index) const {
  std::lock_guard lock(mutex_);
  auto it = areas_.find({cmd, index});
  if (it == areas_.end()) return std::nullopt;
  return it->second;
}

void SimKeyboard::set_area_faults(SimAreaFaults faults) {
  std::lock_guard lock(mutex_);
  area_faults_ = std::move(faults);
}

void SimKeyboard::set_screen(std::vector<uint8_t> bytes, size_t chunk) {
  std::lock_guard lock(mutex_);
  screen_ = std::move(bytes);
  screen_chunk_ = chunk == 0 ? 1 : chunk;
}

void SimKeyboard::attach_bus(std::shared_ptr<SimHidBus> bus, size_t number,
                             std::chrono::milliseconds downtime) {
  std::lock_guard lock(mutex_);
  bus_ = bus;
  number_ = number;
  downtime_ = downtime;
}

size_t SimKeyboard::bus_number() const {
  std::lock_guard lock(mutex_);
  return number_;
}

bool SimKeyboard::in_bootloader() const {
  std::lock_guard lock(mutex_);
  return bootloader_;
}

size_t SimKeyboard::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

size_t SimKeyboard::saves() const {
  std::lock_guard lock(mutex_);
  return saves_;
}

std::optional<SimKeyboard::Answer> SimKeyboard::answer_special(const SimRequest& request) {
  switch (request.cmd) {
    case kCmdSaveAll: {
      Answer a;
      const auto& p = request.payload;
      if (p.size() == 2 && word_at(p, 0) == kCommandGuard) {
        a.saved = true;
      } else {
        a.status = kMismatch;
      }
      return a;
    }
    case kCmdRestart:
      return answer_restart(request);
    case kCmdScripts:
    case kCmdDisplayAssets:
      return answer_area(request);
    case 0x25:
      return answer_screen_pull(request);
    default:
      return std::nullopt;
  }
}

SimKeyboard::Answer SimKeyboard::answer_restart(const SimRequest& request) {
  Answer a;
  const auto& p = request.payload;
  const bool valid = p.size() == 4 && word_at(p, 0) == kCommandGuard &&
                     p[3] == static_cast<uint8_t>(~p[2]) &&
                     (p[2] == kRestartReboot || p[2] == kRestartRecovery ||
                      p[2] == kRestartBootloader);
  if (!valid) {
    a.status = kMismatch;
    return a;
  }
  a.reply = false;
  a.restart = p[2] == kRestartBootloader ? Restart::Bootloader : Restart::Reboot;
  return a;
}

SimKeyboard::Answer SimKeyboard::answer_area(const SimRequest& request) {
  Answer a;
  const auto& p = request.payload;
  auto it = areas_.find({request.cmd, request.index});
  std::vector<uint8_t>* bytes = it == areas_.end() ? nullptr : &it->second;
  const size_t size = bytes ? bytes->size() : 0;
  if (p.size() < 4) {
    a.status = kTooShort;
    return a;
  }
  const uint32_t address = u32_at(p, 0);
  if (p.size() == 4 && address == kAddressLengthQuery) {
    a.status = area_faults_.length_status.value_or(kStatusAreaLength);
    a.payload = area_faults_.length_reply.value_or(
        le32(area_faults_.reported_length.value_or(static_cast<uint32_t>(size))));
    return a;
  }
  if (p.size() == 4) {  // packet read
    if (auto drop = area_faults_.drop_reads.find(address);
        drop != area_faults_.drop_reads.end() && drop->second > 0) {
      --drop->second;
      a.reply = false;
      return a;
    }
    if (auto raw = area_faults_.raw_reads.find(address); raw != area_faults_.raw_reads.end()) {
      a.payload = raw->second;
      return a;
    }
    if (address >= size) {
      a.status = kIndexMissing;
      return a;
    }
    const size_t chunk = area_faults_.read_chunk.value_or(
        request.report_id == kReportIdLarge ? kAreaChunk1024 : kAreaChunk64);
    const size_t end = std::min(size, size_t{address} + chunk);
    a.payload = le32(address);
    a.payload.insert(a.payload.end(), bytes->begin() + address,
                     bytes->begin() + static_cast<std::ptrdiff_t>(end));
    return a;
  }
  // A write packet: stored only within the area.
  const size_t data = p.size() - 4;
  if (area_faults_.refuse_writes.contains(address)) {
    a.status = kNotWritable;
    return a;
  }
  if (size_t{address} + data > size) {
    a.status = kTooLong;
    return a;
  }
  std::copy(p.begin() + 4, p.end(), bytes->begin() + address);
  a.payload = le32(address);
  return a;
}

SimKeyboard::Answer SimKeyboard::answer_screen_pull(const SimRequest& request) {
  Answer a;
  a.reply = false;
  for (size_t at = 0; at < screen_.size(); at += screen_chunk_) {
    const size_t end = std::min(screen_.size(), at + screen_chunk_);
    std::vector<uint8_t> payload = le32(static_cast<uint32_t>(at));
    payload.insert(payload.end(), screen_.begin() + static_cast<std::ptrdiff_t>(at),
                   screen_.begin() + static_cast<std::ptrdiff_t>(end));
    for (auto& packet : frame(request.report_id, kEcho, 0x25, 0, payload, 0, true)) {
      a.screen_reports.push_back(std::move(packet));
    }
  }
  return a;
}

void SimKeyboard::restart_later(Restart kind) {
  std::shared_ptr<SimHidBus> leaving_bus;
  std::shared_ptr<SimInterface> leaving_iface;
  size_t leaving_number = 0;
  {
    std::lock_guard lock(mutex_);
    if (kind != Restart::Replug) ++restarts_;
    auto bus = bus_.lock();
    if (!bus) return;  // without the bus the keyboard only falls silent
    leaving_ = true;
    const size_t number = number_;
    auto old = iface_.lock();
    const auto now = std::chrono::steady_clock::now();
    leaving_bus = bus;
    leaving_iface = old;
    leaving_number = number;
    actions_.emplace(now + downtime_, [this, bus, kind, old] {
      if (!old) return;
      KeyboardConfig config = old->keyboard();
      {
        std::lock_guard relock(mutex_);
        // The application firmware's own look, kept while the bootloader runs.
        if (!bootloader_) app_config_ = config;
        if (kind == Restart::Reboot && bootloader_ && app_config_) config = *app_config_;
      }
      if (kind == Restart::Replug) {
        // Plugged back in as it was.
        for (auto& i : config.interfaces) i.path.reset();
      } else if (kind == Restart::Bootloader) {
        InterfaceConfig bootloader;
        bootloader.report_descriptor = bootloader_descriptor();
        config.interfaces = {bootloader};
      } else {
        for (auto& i : config.interfaces) i.path.reset();
      }
      const size_t fresh_number = bus->plug(config);
      std::shared_ptr<SimInterface> fresh = bus->interface(fresh_number, 0);
      {
        std::lock_guard relock(mutex_);
        number_ = fresh_number;
        iface_ = fresh;
        if (kind != Restart::Replug) bootloader_ = kind == Restart::Bootloader;
        leaving_ = false;
      }
      if (fresh) attach_peer(fresh);
    });
  }
  // The keyboard leaves the bus at once, while the command that restarts it is still being
  // written: a write after it fails, however soon it comes.
  if (leaving_iface) leaving_iface->set_peer(nullptr);
  leaving_bus->unplug(leaving_number);
  delivery_changed_.notify_all();
}

// ----- the bootloader

namespace {

constexpr size_t kBootReportSize = 64;
constexpr uint8_t kBootStatusUnknown = 1;
constexpr size_t kBootMaxBlock = 32;

uint8_t sum8(std::span<const uint8_t> bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum & 0xFF);
}

}  // namespace

void SimKeyboard::set_bootloader_layout(SimBootloaderLayout layout) {
  std::lock_guard lock(mutex_);
  boot_layout_ = layout;
}

void SimKeyboard::set_bootloader_faults(SimBootloaderFaults faults) {
  std::lock_guard lock(mutex_);
  boot_faults_ = faults;
}

void SimKeyboard::refuse_bootloader_erase(std::optional<uint8_t> status) {
  std::lock_guard lock(mutex_);
  boot_faults_.refuse_erase = status;
}

void SimKeyboard::duplicate_bootloader_replies(std::optional<uint8_t> cmd,
                                               std::chrono::milliseconds after) {
  std::lock_guard lock(mutex_);
  boot_faults_.duplicate_cmd = cmd;
  boot_faults_.duplicate_after = after;
}

void SimKeyboard::hold_bootloader_replies(std::optional<uint32_t> block) {
  std::lock_guard lock(mutex_);
  boot_faults_.hold_block = block;
}

void SimKeyboard::release_bootloader_replies() {
  std::vector<std::vector<uint8_t>> held;
  {
    std::lock_guard lock(mutex_);
    boot_faults_.hold_block.reset();
    if (boot_held_) held = std::move(*boot_held_);
    boot_held_.reset();
  }
  if (!held.empty()) deliver(std::move(held), std::chrono::milliseconds{0});
}

size_t SimKeyboard::held_bootloader_replies() const {
  std::lock_guard lock(mutex_);
  return boot_held_ ? boot_held_->size() : 0;
}

void SimKeyboard::replug() { restart_later(Restart::Replug); }

std::vector<uint8_t> SimKeyboard::bootloader_image() const {
  std::lock_guard lock(mutex_);
  return flash_;
}

size_t SimKeyboard::bootloader_packets() const {
  std::lock_guard lock(mutex_);
  return boot_log_.size();
}

std::vector<std::vector<uint8_t>> SimKeyboard::bootloader_log() const {
  std::lock_guard lock(mutex_);
  return boot_log_;
}

uint16_t SimKeyboard::firmware_version() const {
  std::lock_guard lock(mutex_);
  return firmware_version_locked();
}

uint16_t SimKeyboard::model_code() const {
  std::lock_guard lock(mutex_);
  return model_code_locked();
}

uint16_t SimKeyboard::firmware_version_locked() const {
  auto it = store_.find({kCmdDeviceInfo, 0});
  return it != store_.end() && it->second.first.size() >= 4 ? word_at(it->second.first, 2) : 0;
}

uint16_t SimKeyboard::model_code_locked() const {
  auto it = store_.find({kCmdDeviceInfo, 0});
  return it != store_.end() && it->second.first.size() >= 2 ? word_at(it->second.first, 0) : 0;
}

uint32_t SimKeyboard::boot_number(std::span<const uint8_t> bytes) const {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t shift = boot_layout_.big_endian ? bytes.size() - 1 - i : i;
    value |= uint32_t{bytes[i]} << (8 * shift);
  }
  return value;
}

std::vector<uint8_t> SimKeyboard::boot_reply(uint8_t status, std::span<const uint8_t> data) const {
  std::vector<uint8_t> r = {kReportIdBootloader, status, static_cast<uint8_t>(data.size())};
  if (boot_layout_.status_at_2) {
    // This bootloader family sends a zero, then the status where the length would be.
    r = {kReportIdBootloader, 0, status};
  }
  r.insert(r.end(), data.begin(), data.end());
  r.push_back(sum8(r));
  r.resize(std::max(r.size(), kBootReportSize), 0);
  return r;
}

void SimKeyboard::boot_run() {
  // The application firmware names its version in the image's trailer.
  if (flash_.size() >= 16) {
    const size_t at = flash_.size() - 16;
    if (std::equal(std::begin(kImageTrailerMagic), std::end(kImageTrailerMagic),
                   flash_.begin() + static_cast<std::ptrdiff_t>(at))) {
      auto it = store_.find({kCmdDeviceInfo, 0});
      if (it != store_.end() && it->second.first.size() >= 4) {
        it->second.first[2] = flash_[at + 4];
        it->second.first[3] = flash_[at + 5];
      }
    }
  }
}

void SimKeyboard::on_bootloader_written(std::span<const uint8_t> report) {
  if (report.size() < 3) return;
  std::vector<std::vector<uint8_t>> out;
  std::chrono::milliseconds delay{0};
  bool restart_boot = false;
  bool run = false;
  std::optional<std::vector<uint8_t>> duplicate;
  std::chrono::milliseconds duplicate_after{0};
  {
    std::lock_guard lock(mutex_);
    duplicate_after = boot_faults_.duplicate_after;
    boot_log_.emplace_back(report.begin(), report.end());
    if (!bootloader_ || leaving_) return;
    const uint8_t cmd = report[1];
    const size_t n = report[2];
    const SimBootloaderLayout& layout = boot_layout_;
    const bool is_write = cmd == layout.write_cmd;
    const bool has_checksum = !is_write || layout.write_checksum;
    if (3 + n + (has_checksum ? 1 : 0) > report.size()) return;  // not a packet: no answer
    const auto body = report.subspan(3, n);
    std::optional<std::vector<uint8_t>> reply;
    const bool checksum_ok = !has_checksum || sum8(report.first(3 + n)) == report[3 + n];
    if (!checksum_ok) {
      reply = boot_reply(kBootStatusBadChecksum, {});
    } else if (cmd == kBootIdentify && n == 0) {
      // Bootloader name and version, then one byte per API.
      std::vector<uint8_t> data = {'S', 'I', 'M', 'B', 'O', 'O', 'T', 1};
      for (uint8_t api : {kBootIdentify, kBootDeviceInfo, layout.write_cmd, layout.run_cmd,
                          kBootErase, layout.verify_cmd}) {
        data.push_back(api);
      }
      if (boot_faults_.app_mode > 0) data.push_back(kBootEnter);
      std::vector<uint8_t> r = {kReportIdBootloader, 0, static_cast<uint8_t>(data.size())};
      r.insert(r.end(), data.begin(), data.end());
      r.push_back(sum8(r));
      r.resize(kBootReportSize, 0);
      reply = std::move(r);
    } else if (cmd == kBootDeviceInfo && n == 0) {
      const uint16_t version = firmware_version_locked();
      const uint16_t model = model_code_locked();
      // Exactly the version word and the model code.
      const std::vector<uint8_t> data = {static_cast<uint8_t>(version >> 8),
                                         static_cast<uint8_t>(version & 0xFF),
                                         static_cast<uint8_t>(model >> 8),
                                         static_cast<uint8_t>(model & 0xFF)};
      std::vector<uint8_t> r = {kReportIdBootloader, 0, static_cast<uint8_t>(data.size())};
      r.insert(r.end(), data.begin(), data.end());
      r.push_back(sum8(r));
      r.resize(kBootReportSize, 0);
      reply = std::move(r);
    } else if (cmd == kBootEnter && boot_faults_.app_mode > 0) {
      if (n == 2 && body[0] == (kCommandGuard & 0xFF) && body[1] == (kCommandGuard >> 8)) {
        --boot_faults_.app_mode;
        restart_boot = true;
      } else {
        reply = boot_reply(kMismatch, {});
      }
    } else if (cmd == kBootErase && n == 4) {
      const uint32_t size = boot_number(body);
      if (boot_faults_.refuse_erase) {
        reply = boot_reply(*boot_faults_.refuse_erase, {});
      } else if (size > kBootFlashSize) {
        reply = boot_reply(kBootStatusOutOfRange, {});
      } else {
        flash_.clear();
        written_.clear();
        reply = boot_reply(0, {});
      }
    } else if (is_write) {
      const size_t head = layout.addr_len + (layout.encrypt_flag ? 1 : 0);
      if (n <= head || n - head > kBootMaxBlock ||
          (layout.encrypt_flag && body[layout.addr_len] != 1)) {
        reply = boot_reply(kTooShort, {});
      } else {
        const uint32_t offset = boot_number(body.first(layout.addr_len));
        const auto data = body.subspan(head);
        if (boot_faults_.hold_block && *boot_faults_.hold_block == offset && !boot_held_) {
          boot_held_.emplace();
        }
        if (boot_faults_.refuse_block && *boot_faults_.refuse_block == offset) {
          const uint8_t status = boot_faults_.refuse_status;
          static constexpr uint8_t kMessage[] = {'F', 'l', 'a', 's', 'h', ' ', 'l', 'o',
                                                 'c', 'k', 'e', 'd', 0x07, '\n'};
          reply = status == kBootStatusMessage ? boot_reply(status, kMessage)
                                               : boot_reply(status, {});
        } else if (size_t{offset} + data.size() > kBootFlashSize) {
          reply = boot_reply(kBootStatusOutOfRange, {});
        } else {
          const size_t end = size_t{offset} + data.size();
          if (flash_.size() < end) {
            flash_.resize(end, 0xFF);
            written_.resize(end, false);
          }
          const auto from = static_cast<std::ptrdiff_t>(offset);
          std::copy(data.begin(), data.end(), flash_.begin() + from);
          std::fill(written_.begin() + from, written_.begin() + static_cast<std::ptrdiff_t>(end),
                    true);
          reply = boot_reply(0, {});
        }
      }
    } else if (cmd == layout.verify_cmd && n == 4) {
      // The length excludes the trailer's 16 bytes; all of it must have been written.
      const size_t total = size_t{boot_number(body)} + 16;
      const bool whole = total <= written_.size() &&
                         std::all_of(written_.begin(),
                                     written_.begin() + static_cast<std::ptrdiff_t>(total),
                                     [](bool w) { return w; });
      reply = boot_reply(whole ? 0 : kBootStatusVerifyFailed, {});
    } else if (cmd == layout.run_cmd && n == 0) {
      boot_run();
      run = true;
    } else {
      reply = boot_reply(kBootStatusUnknown, {});
    }
    if (reply) {
      if (boot_faults_.bad_checksum_cmd && *boot_faults_.bad_checksum_cmd == cmd) {
        const size_t at = (*reply)[2] + 3u;
        if (at < reply->size()) (*reply)[at] = static_cast<uint8_t>((*reply)[at] + 1);
      }
      if (boot_faults_.stray_report_id) {
        std::vector<uint8_t> stray(kBootReportSize, 0);
        stray[0] = *boot_faults_.stray_report_id;
        out.push_back(std::move(stray));
      }
      out.push_back(std::move(*reply));
      if (boot_faults_.late_by.count() > 0 &&
          (!boot_faults_.late_cmd || *boot_faults_.late_cmd == cmd)) {
        delay = boot_faults_.late_by;
      }
      if (boot_faults_.duplicate_cmd && *boot_faults_.duplicate_cmd == cmd) {
        duplicate = out.back();
      }
    }
    if (boot_held_) {
      // Busy: this reply waits behind the held one.
      for (auto& r : out) boot_held_->push_back(std::move(r));
      out.clear();
    }
  }
  changed_.notify_all();
  if (restart_boot) restart_later(Restart::Bootloader);
  if (run) restart_later(Restart::Reboot);
  if (!out.empty()) deliver(std::move(out), delay);
  if (duplicate) {
    std::vector<std::vector<uint8_t>> again;
    again.push_back(std::move(*duplicate));
    deliver(std::move(again), delay + std::max(duplicate_after, std::chrono::milliseconds{1}));
  }
}

}  // namespace quillon::sim
