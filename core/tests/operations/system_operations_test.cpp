// Device information, name, system information, options, radio configuration, save-all,
// the restart commands and the text tables, against the simulated keyboard.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/veyra_device/device_commands.h"
#include "api/veyra_device/device_keys.h"
#include "api/veyra_device/device_system.h"
#include "system_data_fixture.h"

namespace quillon::test {
namespace {

// What a record operation answered, as bytes (absent: no record).
using RecordRun = std::function<std::optional<Bytes>(VeyraDevice, DeviceLayer&)>;

// Brings the differently typed records to one result type, so a single table can hold them all. An
// absent record stays absent and does not become an empty byte list: the tests treat "no record"
// and "a record of no bytes" as different answers.
template <class R>
std::optional<Bytes> bytes_or_none(const std::optional<R>& record) {
  if (!record) return std::nullopt;
  return bytes_of(record->bytes());
}

// One read or write of a record. An empty `sent` doubles as the mark of a read, and the tests
// choose the expected answer by it, so a write case needs a non-empty payload.
struct RecordCase {
  const char* name;
  uint8_t cmd;
  Bytes sent;  // the request payload; empty for a read
  RecordRun run;
};

// A record over the middle of a larger buffer: only the viewed bytes may go out.
template <class R>
R record_inside(const Bytes& bytes) {
  // For a 16-byte record the buffer has 19 bytes and the view covers offsets 2 to 17. A write that
  // ignored the view's offset or length would put an 0xEE on the wire and fail the payload
  // comparison.
  Bytes around = {0xEE, 0xEE};
  around.insert(around.end(), bytes.begin(), bytes.end());
  around.push_back(0xEE);
  return R(RwBytes(std::make_shared<ByteBuffer>(around), 2, bytes.size()));
}

// Pairs a read with a write for each record type. The write lambdas capture their bytes by value
// because they run after this function has returned and its locals are gone.
std::vector<RecordCase> record_cases() {
  // Each record has its own length and seed, so bytes that ended up in the wrong record would not
  // compare equal.
  const Bytes info = pattern(24, 3);
  const Bytes system = pattern(42, 5);
  const Bytes options = pattern(38, 7);
  const Bytes rf = pattern(16, 9);
  return {
      {"get_device_info",
       kCmdDeviceInfo,
       {},
       [](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(veyra_device_get_device_info(d, l));
       }},
      {"set_device_info", kCmdDeviceInfo, info,
       [info](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(veyra_device_set_device_info(d, record_inside<DeviceInfo>(info), l));
       }},
      {"get_system_info",
       kCmdSystemInfo,
       {},
       [](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(veyra_device_get_system_info(d, l));
       }},
      {"set_system_info", kCmdSystemInfo, system,
       [system](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(
             veyra_device_set_system_info(d, record_inside<SystemInfo>(system), l));
       }},
      {"get_optional_bytes",
       kCmdOptionalBytes,
       {},
       [](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(veyra_device_get_optional_bytes(d, l));
       }},
      {"set_optional_bytes", kCmdOptionalBytes, options,
       [options](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(
             veyra_device_set_optional_bytes(d, record_inside<OptionalBytes>(options), l));
       }},
      {"get_rf_config",
       kCmdRfConfig,
       {},
       [](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(veyra_device_get_rf_config(d, l));
       }},
      {"set_rf_config", kCmdRfConfig, rf,
       [rf](VeyraDevice d, DeviceLayer& l) {
         return bytes_or_none(veyra_device_set_rf_config(d, record_inside<RFConfig>(rf), l));
       }},
  };
}

// Runs the table against one keyboard, so a write changes what later cases would find there. The
// counts and the stored record are therefore taken anew for each case instead of once at the
// start.
TEST_F(SystemDataFixture, RecordReadsAndWritesOnTheWire) {
  for (const auto& c : record_cases()) {
    SCOPED_TRACE(c.name);
    const auto before = keyboard->request_count();
    // Has to be read before the operation runs, because a write replaces the stored record. Only
    // the read cases compare against it.
    const Bytes stored_before = keyboard->get(c.cmd, 0).value_or(Bytes{});
    auto result = c.run(device, *layer);
    const auto log = keyboard->requests();
    // Exactly one more request: a retry, or a read sent along with a write, would fail here.
    ASSERT_EQ(log.size(), before + 1);
    const auto& r = log.back();
    EXPECT_EQ(r.report_id, 0x22);
    EXPECT_EQ(r.cmd, c.cmd);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.payload, c.sent);
    ASSERT_TRUE(result.has_value());
    // A read answers the stored record, a write the keyboard's echo of what it sent.
    EXPECT_EQ(*result, c.sent.empty() ? stored_before : c.sent);
  }
}

// Crosses the eight operations with seven reply outcomes. Statuses 0, 2 and 3 count as success,
// while 1, 4, 16 and silence give no record. A read that succeeds without payload still gives a
// record, an empty one.
TEST_F(SystemDataFixture, RecordOperationsJudgeTheReplyStatus) {
  struct StatusCase {
    std::optional<uint8_t> status;  // absent: no reply
    bool present;
  };
  const StatusCase statuses[] = {
      {0, true}, {2, true}, {3, true}, {1, false}, {4, false}, {16, false}, {std::nullopt, false}};
  start_attached_timing_out();
  for (const auto& c : record_cases()) {
    for (const auto& s : statuses) {
      SCOPED_TRACE(std::string(c.name) + " status " +
                   (s.status ? std::to_string(*s.status) : "none"));
      sim::SimFaults f;
      f.cmd = c.cmd;
      f.count = 1;
      if (s.status) {
        // Despite its name the field sets whatever status the reply is to carry, so it serves the
        // accepted values 0, 2 and 3 as well as the refusals.
        f.refuse_status = *s.status;
      } else {
        f.drop = true;
      }
      keyboard->set_faults(f);
      // An accepted status carries no payload here: a write's echo then lacks the record
      // written, and the write gives nothing.
      EXPECT_EQ(c.run(device, *layer).has_value(), s.present && c.sent.empty());
      // The keyboard is shared by all the runs of this test, so a fault left in place could decide
      // the outcome of the next one.
      keyboard->clear_faults();
    }
  }
}

// A random id belongs to no channel, so reads and writes alike give nothing. The request count
// shows that they did not fall back to the keyboard that is attached.
TEST_F(SystemDataFixture, RecordOperationsWithoutAChannelAnswerNothing) {
  const VeyraDevice unknown{DeviceId::random_v4()};
  for (const auto& c : record_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.run(unknown, *layer).has_value());
  }
  EXPECT_EQ(keyboard->request_count(), 0u);
}

TEST_F(SystemDataFixture, WriteAnswersANewRecordAndLeavesTheArgument) {
  const Bytes sent = pattern(16, 40);
  RFConfig config(RwBytes::new_(sent));
  auto echo = veyra_device_set_rf_config(device, config, *layer);
  ASSERT_TRUE(echo.has_value());
  EXPECT_FALSE(echo->bytes().shares_buffer_with(config.bytes()));
  // Changes the echo through its setter and then looks at the argument again. If both viewed one
  // buffer, the new mode would show up in `config` and the comparison with `sent` would fail.
  echo->rf_mode(uint8_t{9});
  EXPECT_EQ(bytes_of(config.bytes()), sent);
}

// A device information read has a side effect: byte 9 of the reply becomes the device's Fn layer.
// Ten bytes are the shortest reply that carries it; with nine or none the read still succeeds but
// leaves the layer alone.
TEST_F(SystemDataFixture, DeviceInformationSetsTheFnLayer) {
  struct Case {
    const char* name;
    Bytes reply;
    std::optional<uint8_t> expected;  // fn_layer after the read; the layer was 2 before
  };
  Bytes with_fn = pattern(20, 1);
  // The pattern alone would put 1 + 9 * 13 = 118 here. The value 5 differs from that and from the
  // layer 2 set before the read.
  with_fn[9] = 5;
  const Case cases[] = {
      {"the Fn key at byte 9", with_fn, 5},
      {"ten bytes", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 7},
      // Too short to carry the Fn key: the layer known so far stays.
      {"nine bytes", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
      {"empty", Bytes{}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case. Otherwise the 7 taken over by the ten-byte case would remain, and
    // the short replies could not be seen to leave the layer at 2.
    layer->set_fn_layer(id, 2);
    keyboard->put(kCmdDeviceInfo, 0, c.reply);
    sim::SimFaults f;
    if (c.reply.empty()) {
      // The store cannot hold an empty record; cut the reply instead.
      f.cmd = kCmdDeviceInfo;
      f.short_payload = 0;
      keyboard->set_faults(f);
    }
    auto info = veyra_device_get_device_info(device, *layer);
    keyboard->clear_faults();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(bytes_of(info->bytes()), c.reply);
    EXPECT_EQ(device.get_status(*layer).auto_accessor_get_fn_layer(), c.expected);
  }
}

// A read that fails as a whole must not touch the layer either. It starts at 3, so a reset to some
// default or to the status value 1 would be noticed.
TEST_F(SystemDataFixture, FailedDeviceInformationReadLeavesTheFnLayer) {
  start_attached_timing_out();  // status 1 says more packets follow: the read waits in vain
  layer->set_fn_layer(id, 3);
  sim::SimFaults f;
  f.cmd = kCmdDeviceInfo;
  f.refuse_status = 1;
  keyboard->set_faults(f);
  EXPECT_FALSE(veyra_device_get_device_info(device, *layer).has_value());
  EXPECT_EQ(device.get_status(*layer).auto_accessor_get_fn_layer(), 3);
}

// The name arrives as raw bytes whose encoding is given by the reply's status: 3 is decoded as
// UTF-16LE, 2 as GB18030, and 0 gives no text. A name without text is still an answer; only a
// missing reply gives none.
TEST_F(SystemDataFixture, DeviceNameRead) {
  struct Case {
    const char* name;
    Bytes stored;
    uint8_t encoding;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-16LE", Bytes{'Z', 0, 'k', 0, 0, 0, 0, 0}, 3, "Zk"},
      {"GB18030", Bytes{0xC4, 0xE3, 'A', 0, 0}, 2,
       "\xE4\xBD\xA0"
       "A"},
      {"a text of status 0 reads as empty", Bytes{'Z', 0, 0, 0}, 0, ""},
      {"starts with its terminator", Bytes{0, 0, 'Z', 0}, 3, ""},
      {"shorter than one unit", Bytes{'Z'}, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is stored with the bytes and comes back as the status of the reply, which
    // is how the decoder learns the encoding.
    keyboard->put(kCmdDeviceName, 0, c.stored, c.encoding);
    const auto before = keyboard->request_count();
    auto name = veyra_device_get_device_name(device, *layer);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->first, c.text);
    // For the UTF-16LE case the text has two characters and this number is 8, counting the
    // terminator and the padding.
    EXPECT_EQ(name->second, c.stored.size());  // the payload's length, not the text's
    const auto log = keyboard->requests();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().cmd, kCmdDeviceName);
    EXPECT_TRUE(log.back().payload.empty());
    EXPECT_EQ(log.back().status, 3);  // framed as an empty UTF-16LE text
  }
  start_attached_timing_out();  // no reply
  sim::SimFaults f;
  f.cmd = kCmdDeviceName;
  f.drop = true;
  keyboard->set_faults(f);
  EXPECT_FALSE(veyra_device_get_device_name(device, *layer).has_value());
}

// `length` is the payload size in bytes. The UTF-8 text is converted to UTF-16LE, filled in as far
// as whole characters fit, and the rest is zeros. With length 4, "A" takes two bytes and the
// four-byte pair no longer fits, so two zeros follow; with length 6 the pair goes out as 3D D8 00
// DE.
TEST_F(SystemDataFixture, DeviceNameWriteFitsWholeCodeUnits) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t length;
    Bytes payload;
    std::optional<std::string> result;
  };
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, the pair D83D DE00
  const Case cases[] = {
      {"padded with zeros", "AB", 8, {0x41, 0, 0x42, 0, 0, 0, 0, 0}, "AB"},
      {"exactly the name and terminator", "AB", 6, {0x41, 0, 0x42, 0, 0, 0}, "AB"},
      {"without its terminator", "AB", 4, {0x41, 0, 0x42, 0}, "AB"},
      {"a unit is never cut", "AB", 3, {0x41, 0, 0}, "A"},
      {"a pair that does not fit is left out", "A" + smile, 4, {0x41, 0, 0, 0}, "A"},
      {"a pair that fits goes whole",
       "A" + smile,
       6,
       {0x41, 0, 0x3D, 0xD8, 0x00, 0xDE},
       "A" + smile},
      {"a reply that starts with its terminator", "", 4, {0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = keyboard->request_count();
    auto result = veyra_device_set_device_name(device, c.text, c.length, *layer);
    const auto log = keyboard->requests();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().cmd, kCmdDeviceName);
    EXPECT_EQ(log.back().status, 0);  // a plain payload: the encoding byte is not sent
    EXPECT_EQ(log.back().payload, c.payload);
    // The result is the text the keyboard echoed, so a shortened name comes back shortened: "AB"
    // at length 3 gives "A". An echo with no text gives no result, whereas the read operation
    // answers an empty string for such a name.
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(SystemDataFixture, DeviceNameWriteOfLengthZeroSendsAnEmptyPayload) {
  // The stored name differs from the "AB" passed in, so a "K" in the answer can only have come
  // from the keyboard's reply.
  keyboard->put(kCmdDeviceName, 0, {'K', 0, 0, 0}, 3);
  // The keyboard cannot tell it from a read and answers the stored name.
  EXPECT_EQ(veyra_device_set_device_name(device, "AB", 0, *layer), "K");
  ASSERT_EQ(keyboard->request_count(), 1u);
  EXPECT_TRUE(keyboard->requests()[0].payload.empty());
}

TEST_F(SystemDataFixture, DeviceNameWriteAboveTheBoundSendsNothing) {
  // Besides the first length over the bound, these catch arithmetic slips in the check: 2^40
  // becomes 0 when cut to 32 bits, and adding 1 to the largest 64-bit value wraps to 0.
  for (uint64_t length : {kMaxDeviceNameBytes + 1, uint64_t{1} << 40, ~uint64_t{0}}) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(veyra_device_set_device_name(device, "AB", length, *layer).has_value());
  }
  EXPECT_EQ(keyboard->request_count(), 0u);
  // The bound itself is allowed.
  EXPECT_TRUE(veyra_device_set_device_name(device, "AB", kMaxDeviceNameBytes, *layer));
  // The write at the bound is the first entry of the log because the refused lengths before it
  // sent nothing.
  EXPECT_EQ(keyboard->requests().at(0).payload.size(), kMaxDeviceNameBytes);
}

// --- save-all and the restart commands ---

struct CommandCase {
  const char* name;
  uint8_t cmd;
  Bytes payload;
  std::function<bool(VeyraDevice, DeviceLayer&)> run;
  // Selects which answer and which counter of the keyboard a test expects to see: restarts() for
  // these commands, saves() for the other.
  bool restarts;
};

// The three restart commands share one command byte and differ in the two bytes after the guard
// word. Those two are complements of each other: 01 FE, FE 01 and FF 00 each give FF when combined
// by exclusive or.
std::vector<CommandCase> command_cases() {
  // The guard word travels with its low byte first, so a word of 0x1234 would go out as 34 12.
  const uint8_t lo = kCommandGuard & 0xFF;
  const uint8_t hi = kCommandGuard >> 8;
  return {
      {"save_all",
       kCmdSaveAll,
       {lo, hi},
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_save_all(d, l); },
       false},
      {"reboot",
       kCmdRestart,
       {lo, hi, 0x01, 0xFE},
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_reboot(d, l); },
       true},
      {"recovery",
       kCmdRestart,
       {lo, hi, 0xFE, 0x01},
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_recovery(d, l); },
       true},
      {"into_bootloader",
       kCmdRestart,
       {lo, hi, 0xFF, 0x00},
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_into_bootloader(d, l); },
       true},
  };
}

// What happens to the one command of a run. The first three reach the keyboard and appear in its
// request log, the last two do not.
enum class Keyboard { Normal, AnswersStatus0, Refuses, Gone, WriteFails };

// Silence and an answer mean opposite things here. Save-all succeeds on a reply with status 0. A
// restart command succeeds when the request went out and no reply came, so the same status 0 makes
// it fail.
TEST_F(SystemDataFixture, CommandsAnswerByTheKeyboardsOutcome) {
  struct Outcome {
    Keyboard keyboard;
    bool save;     // what save-all answers
    bool restart;  // what the restart commands answer
  };
  const Outcome outcomes[] = {
      {Keyboard::Normal, true, true},           // saved; restarted without answering
      {Keyboard::AnswersStatus0, true, false},  // answered: it did not restart
      {Keyboard::Refuses, false, false},
      {Keyboard::Gone, false, false},        // no channel: nothing was sent
      {Keyboard::WriteFails, false, false},  // the request never left
  };
  for (const auto& o : outcomes) {
    for (const auto& c : command_cases()) {
      SCOPED_TRACE(std::string(c.name) + " case " + std::to_string(static_cast<int>(o.keyboard)));
      // Every run gets a keyboard of its own, since the log size and the counters below are
      // checked as absolute numbers and a restart changes the keyboard's place on the bus.
      start_attached_timing_out();  // a restarting keyboard does not answer
      // Copied only after the start above, which gives `device` the id of the new keyboard.
      VeyraDevice target = device;
      sim::SimFaults f;
      f.cmd = c.cmd;
      switch (o.keyboard) {
        case Keyboard::Normal:
          break;
        case Keyboard::AnswersStatus0:
          f.refuse_status = 0;
          keyboard->set_faults(f);
          break;
        case Keyboard::Refuses:
          f.refuse_status = 19;
          keyboard->set_faults(f);
          break;
        case Keyboard::Gone:
          target = VeyraDevice{DeviceId::random_v4()};
          break;
        case Keyboard::WriteFails:
          // The fault sits on the bus interface, ahead of the keyboard, so the keyboard's own log
          // stays empty.
          bus->interface(number, 0)->set_write_fault(sim::WriteFault::Fail);
          break;
      }
      const bool answer = c.run(target, *layer);
      EXPECT_EQ(answer, c.restarts ? o.restart : o.save);
      const auto log = keyboard->requests();
      // Neither case leaves a log entry, so the checks on log[0] must be skipped.
      if (o.keyboard == Keyboard::Gone || o.keyboard == Keyboard::WriteFails) {
        EXPECT_TRUE(log.empty());
        continue;
      }
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].report_id, 0x22);
      EXPECT_EQ(log[0].cmd, c.cmd);
      EXPECT_EQ(log[0].index, 0);
      EXPECT_EQ(log[0].payload, c.payload);
      // The counters move only when the keyboard really carries the command out. A forced status 0
      // leaves saves() at 0 although save-all then answers true, so that answer rests on the
      // reply's status alone.
      EXPECT_EQ(keyboard->restarts(), c.restarts && o.keyboard == Keyboard::Normal ? 1u : 0u);
      EXPECT_EQ(keyboard->saves(), !c.restarts && o.keyboard == Keyboard::Normal ? 1u : 0u);
    }
  }
}

TEST_F(SystemDataFixture, KeyboardRefusesACommandWithoutTheGuard) {
  // The simulated keyboard checks the guard word as the firmware does.
  auto reply = layer->request(id, 0x22, kCmdSaveAll, 0, RwBytes::new_({0x00, 0x00}));
  // A refusal is still a reply: the request itself succeeds and the 19 is found in the status,
  // which the caller has to check separately.
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->status().value(), 19);
  // The guard word is right this time, but 01 01 is not a pair of complements, and the keyboard
  // refuses that too.
  auto restart = layer->request(id, 0x22, kCmdRestart, 0,
                                RwBytes::new_({kCommandGuard & 0xFF, kCommandGuard >> 8, 1, 1}));
  ASSERT_TRUE(restart.ok());
  EXPECT_EQ(restart->status().value(), 19);
  EXPECT_EQ(keyboard->saves() + keyboard->restarts(), 0u);
}

// A restart unplugs the keyboard and plugs it in again under a new bus number and a new device id.
// The handle used for the command is therefore of no use afterwards, and the test looks the
// keyboard up again through the host.
TEST_F(SystemDataFixture, RestartsComeBackOnTheBus) {
  struct Case {
    const char* name;
    std::function<bool(VeyraDevice, DeviceLayer&)> run;
    bool bootloader;
  };
  const Case cases[] = {
      {"reboot", [](VeyraDevice d, DeviceLayer& l) { return veyra_device_reboot(d, l); }, false},
      {"recovery", [](VeyraDevice d, DeviceLayer& l) { return veyra_device_recovery(d, l); },
       false},
      {"into_bootloader",
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_into_bootloader(d, l); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_attached_timing_out();  // a restarting keyboard does not answer
    // Kept to recognise the re-plug, and to check at the end that the old interface is gone from
    // the bus.
    const size_t before = number;
    EXPECT_TRUE(c.run(device, *layer));
    // The restart completes in its own time after the command has returned, so the new number is
    // waited for; reading it at once could give the old one.
    ASSERT_TRUE(eventually([&] { return keyboard->bus_number() != before; }));
    EXPECT_EQ(keyboard->in_bootloader(), c.bootloader);
    const size_t now = keyboard->bus_number();
    // The keyboard that came back has an id of its own. Until the reader of the one that left
    // has seen it go, a pass may still list the old id, with the new interface beside the
    // gone one; that entry goes when the reader ends (its reader of the new interface with
    // it), and a later pass adds the keyboard.
    ASSERT_TRUE(eventually([&] {
      (void)host->refresh_now();
      // All the conditions must hold in the same pass: a single id, not the old one, its channel
      // active, and the new interface opened exactly once. A single id by itself could still be
      // the keyboard that left.
      const auto ids = host->list_device_ids();
      return ids.size() == 1 && ids[0] != id && layer->is_active_mode(ids[0]) &&
             bus->interface(now, 0)->open_now() == 1;
    }, budget(5000ms)));
    const DeviceId back = host->list_device_ids()[0];
    const HidDevice hid{back};
    // The declared reports tell the two modes apart. Normal operation has 0x21 and 0x22 but not
    // 0x02; the bootloader has 0x02 and neither of the others.
    EXPECT_EQ(hid.has_report_id(0x21, *host), !c.bootloader);
    EXPECT_EQ(hid.has_report_id(0x22, *host), !c.bootloader);
    EXPECT_EQ(hid.has_report_id(0x02, *host), c.bootloader);
    EXPECT_TRUE(bus->interface(before, 0)->unplugged());
    EXPECT_FALSE(bus->interface(now, 0)->unplugged());
    if (!c.bootloader) {
      // The keyboard answers again after its restart.
      EXPECT_TRUE(veyra_device_get_device_info(VeyraDevice{back}, *layer).has_value());
    }
  }
}

// --- text tables ---

struct TextTable {
  const char* name;
  uint8_t cmd;
  std::function<std::vector<StringContent>(VeyraDevice, DeviceLayer&)> read;
  std::function<std::optional<StringContent>(VeyraDevice, uint8_t, StringContent, DeviceLayer&)>
      write;
};

// The three tables are read and written by the same rules, so the text tests loop over this list.
// The lambdas give the operations one common signature.
std::vector<TextTable> text_tables() {
  return {
      {"passwords", kCmdPassword,
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_get_passwords(d, l); },
       [](VeyraDevice d, uint8_t i, StringContent t, DeviceLayer& l) {
         return veyra_device_set_password(d, i, std::move(t), l);
       }},
      {"strings", kCmdStrings,
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_get_strings(d, l); },
       [](VeyraDevice d, uint8_t i, StringContent t, DeviceLayer& l) {
         return veyra_device_set_string(d, i, std::move(t), l);
       }},
      {"script names", kCmdScriptNames,
       [](VeyraDevice d, DeviceLayer& l) { return veyra_device_get_script_names(d, l); },
       [](VeyraDevice d, uint8_t i, StringContent t, DeviceLayer& l) {
         return veyra_device_set_script_name(d, i, std::move(t), l);
       }},
  };
}

// The table's length is not asked for. Indexes are read upwards from 0 until one is refused, so
// three entries cost four requests, and the refused one adds nothing to the list.
TEST_F(SystemDataFixture, TextTablesReadEveryIndexUntilRefused) {
  for (const auto& t : text_tables()) {
    SCOPED_TRACE(t.name);
    // Clears what the keyboard holds for this command, so that index 3 is certain to be the first
    // one refused.
    keyboard->erase(t.cmd);
    keyboard->put(t.cmd, 0, {'a', 0, 0, 0}, 3);
    // The second argument group is GB18030: C4 E3 is a single character, which reads as the UTF-8
    // bytes E4 BD A0. Each entry keeps the encoding it was stored with, so one table may mix
    // encodings.
    keyboard->put(t.cmd, 1, {0xC4, 0xE3, 0}, 2);
    keyboard->put(t.cmd, 2, {'c', 0}, 0);
    const auto before = keyboard->request_count();
    auto list = t.read(device, *layer);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].auto_accessor_get_encoding_byte(), 3);
    EXPECT_EQ(list[0].str(), "a");
    EXPECT_EQ(list[1].auto_accessor_get_encoding_byte(), 2);
    EXPECT_EQ(list[1].str(), "\xE4\xBD\xA0");
    // Status 0 is accepted; the entry carries encoding byte 0 and reads no text.
    EXPECT_EQ(list[2].auto_accessor_get_encoding_byte(), 0);
    EXPECT_EQ(bytes_of(list[2].bytes()), (Bytes{'c', 0}));
    const auto log = keyboard->requests();
    ASSERT_EQ(log.size(), before + 4);  // indexes 0 to 3, the last refused
    for (size_t i = 0; i < 4; ++i) {
      const auto& r = log[before + i];
      EXPECT_EQ(r.cmd, t.cmd);
      EXPECT_EQ(r.index, i);
      EXPECT_TRUE(r.payload.empty());
      EXPECT_EQ(r.status, 3);  // the empty UTF-16LE text
    }
  }
}

// The three ways a list comes to an end: a refusal, the last index, and silence. The final output
// line has to report the number of entries in each of them.
TEST_F(SystemDataFixture, TextListEnds) {
  struct Case {
    const char* name;
    std::function<void(sim::SimKeyboard&)> prepare;
    size_t entries;
    size_t requests;
    bool unanswered = false;
  };
  const Case cases[] = {
      {"refused at index 2",
       [](sim::SimKeyboard& k) {
         // Only index 1 is added, yet two entries are expected: a fresh keyboard already has one
         // at index 0. The third request, for index 2, is the refused one.
         k.put(kCmdStrings, 1, {'b', 0, 0, 0}, 3);
       },
       2, 3},
      {"every index answered",
       [](sim::SimKeyboard& k) {
         // The counter is wider than a byte because a uint8_t would wrap from 255 to 0 and the
         // loop would not end. All 256 indexes are filled, yet the read stops after 254, so 255
         // entries come back and 0xFF is not requested.
         for (unsigned i = 0; i < 256; ++i)
           k.put(kCmdStrings, static_cast<uint8_t>(i), {'x', 0, 0, 0}, 3);
       },
       255, 255},
      {"index 0 never answered",
       [](sim::SimKeyboard& k) {
         // Eight requests go out before the read gives up, and the list is empty. Silence is thus
         // retried, while a refusal ends the list at once.
         sim::SimFaults f;
         f.cmd = kCmdStrings;
         f.drop = true;
         k.set_faults(f);
       },
       0, 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unanswered) {
      start_attached_timing_out();
    } else {
      start_attached();
    }
    c.prepare(*keyboard);
    // The capture encloses just the read and is closed before the checks, so that their failure
    // messages still reach the console.
    testing::internal::CaptureStdout();
    auto list = veyra_device_get_strings(device, *layer);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(list.size(), c.entries);
    const auto log = requests_of(kCmdStrings);
    EXPECT_EQ(log.size(), c.requests);
    for (const auto& r : log) EXPECT_NE(r.index, 0xFF);
    EXPECT_TRUE(
        contains(out, "Request all index: Done with " + std::to_string(c.entries) + " elements"))
        << out;
  }
}

// Looks at the raw reports, because the keyboard's log holds a request as a whole and would not
// show how it was split. 100 bytes go as 56 and 44, and an empty text still takes one packet.
TEST_F(SystemDataFixture, TextWritesCarryTheEncodingInTheLastPacket) {
  start_small_reports();
  struct Case {
    size_t length;
    std::vector<size_t> shares;  // payload bytes per packet
  };
  const Case cases[] = {{40, {40}}, {100, {56, 44}}, {0, {0}}};
  for (const auto& t : text_tables()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(c.length) + " bytes");
      const Bytes text = pattern(c.length, 0x30);
      auto iface = bus->interface(number, 0);
      const auto written_before = iface->write_count();
      auto echo = t.write(device, 5, StringContent(RwBytes::new_(text), 3), *layer);
      const auto written = iface->written_reports_since(written_before);
      ASSERT_EQ(written.size(), c.shares.size());
      for (size_t i = 0; i < c.shares.size(); ++i) {
        const auto& p = written[i];
        // The low ten bits hold the payload length plus 4, the upper six the status. For 100 bytes
        // the first packet has 56 + 4 with status 1, the word 0x43C; the last has 44 + 4 with
        // status 3, the word 0xC30.
        const unsigned word = p[4] | (unsigned{p[5]} << 8);
        EXPECT_EQ(p[0], 0x21);
        EXPECT_EQ(p[6], t.cmd);
        EXPECT_EQ(p[7], 5);
        EXPECT_EQ((word & 0x3FF) - 4, c.shares[i]);
        // Status 1 announces further packets, so the encoding byte has room only in the final one.
        EXPECT_EQ(word >> 10, i + 1 == c.shares.size() ? 3u : 1u);
      }
      if (c.length == 0) continue;  // an empty text reads as the stored one
      ASSERT_TRUE(echo.has_value());
      EXPECT_EQ(bytes_of(echo->bytes()), text);
      EXPECT_EQ(echo->auto_accessor_get_encoding_byte(), 3);
      EXPECT_EQ(keyboard->get(t.cmd, 5), text);
    }
  }
}

TEST_F(SystemDataFixture, TextWritesFail) {
  for (const auto& t : text_tables()) {
    SCOPED_TRACE(t.name);
    const auto before = keyboard->request_count();
    // No encoding byte: the request cannot be framed and nothing goes out.
    EXPECT_FALSE(t.write(device, 1, StringContent(RwBytes::new_({'a', 0}), std::nullopt), *layer));
    EXPECT_EQ(keyboard->request_count(), before);
    // For text replies small statuses are encodings, and the password test reads one with 4. Both
    // values here lie above that and must count as a refusal, not as an unknown encoding.
    for (uint8_t status : {uint8_t{5}, uint8_t{62}}) {
      sim::SimFaults f;
      f.cmd = t.cmd;
      f.refuse_status = status;
      f.count = 1;
      keyboard->set_faults(f);
      EXPECT_FALSE(t.write(device, 1, StringContent(RwBytes::new_({'a', 0, 0, 0}), 3), *layer));
    }
    keyboard->clear_faults();
  }
}

// Reading and writing a password may log the request but not its content. The checks that the text
// was read and echoed show that it really passed through both operations while the output was
// captured.
TEST_F(SystemDataFixture, PasswordsNeverReachTheOutput) {
  const std::string secret = "Hunter2Secret";
  Bytes stored(secret.begin(), secret.end());
  stored.push_back(0);
  keyboard->put(kCmdPassword, 0, stored, 4);
  testing::internal::CaptureStdout();
  auto list = veyra_device_get_passwords(device, *layer);
  Bytes written(secret.begin(), secret.end());
  written.push_back(0);
  auto echo =
      veyra_device_set_password(device, 1, StringContent(RwBytes::new_(written), 4), *layer);
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].str(), secret);
  ASSERT_TRUE(echo.has_value());
  EXPECT_FALSE(contains(out, secret)) << out;
  // Also looks for a piece of the password's hex form, since a byte dump would give it away
  // without matching the plain text. A piece is enough to match inside a longer dump.
  EXPECT_FALSE(contains(out, hex_list(std::span<const uint8_t>(stored).first(6)).substr(1, 10)))
      << out;
}


// The keyboard keeps the records of a profile (key, LED, analog and advanced-key records,
// the LED effect, the gamepad configuration) per profile: switching the profile through the
// system information shows that profile's own, and the records of no profile stay shared.
TEST_F(SystemDataFixture, EachProfileKeepsItsOwnRecords) {
  struct Case {
    uint8_t cmd;
    uint8_t index;
    // Decides what profile 0 shows once profile 2 has been written: its own old record if true,
    // the changed one if false.
    bool per_profile;
  };
  const Case cases[] = {{0x10, 3, true},  {0x11, 1, true}, {0x1C, 2, true}, {0x1D, 0, true},
                        {0x26, 0, true},  {0x28, 0, true}, {kCmdOptionalBytes, 0, false},
                        {kCmdRfConfig, 0, false}};
  // Changes the active profile by reading the system information, setting one field and writing
  // the record back, so the other fields keep their values. The lambda returns nothing because
  // ASSERT macros leave the function with a bare return.
  const auto switch_to = [&](uint8_t profile) {
    auto info = veyra_device_get_system_info(device, *layer);
    ASSERT_TRUE(info.has_value());
    ASSERT_TRUE(info->cfg_selection(profile).ok());
    ASSERT_TRUE(veyra_device_set_system_info(device, *info, *layer).has_value());
    auto now = veyra_device_get_system_info(device, *layer);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->cfg_selection().value(), std::optional<uint8_t>(profile));
    EXPECT_EQ(keyboard->active_profile(), profile);
  };
  const auto read_record = [&](const Case& c) -> std::optional<Bytes> {
    // An empty payload makes this a read. It goes straight to the layer, so one helper covers
    // commands whose records have different types.
    auto reply = layer->request(id, 0x22, c.cmd, c.index, RwBytes());
    if (!reply.ok() || reply->status().value() != 0) return std::nullopt;
    return bytes_of(reply->payload);
  };
  // Gives 0x1D the same record in every profile. The test relies on that when it expects profile 2
  // to start out equal to the records collected here.
  keyboard->put_every_profile(0x1D, 0, Bytes(48, 0));
  // Records as they were before any write, in the order of `cases`; the later loops pair the two
  // by index.
  std::vector<Bytes> first;
  for (const Case& c : cases) {
    const auto record = read_record(c);
    ASSERT_TRUE(record.has_value()) << int{c.cmd};
    first.push_back(*record);
  }

  // Profile 2 starts with the same records; what is written there stays there.
  switch_to(2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(int{c.cmd});
    EXPECT_EQ(read_record(c), first[i]);
    Bytes changed = first[i];
    // Exclusive or with a non-zero value always alters the byte, and applying it to the same
    // original again gives the same result, so the later loops can rebuild the expected record.
    // The record needs at least two bytes, or at() throws.
    changed.at(1) ^= 0x5A;
    auto written = layer->request(id, 0x22, c.cmd, c.index, RwBytes::new_(changed));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(read_record(c), changed);
  }
  switch_to(0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(int{c.cmd});
    Bytes changed = first[i];
    changed.at(1) ^= 0x5A;
    EXPECT_EQ(read_record(c), c.per_profile ? first[i] : changed);
    // Reads profile 2 while profile 0 is active, which shows that the change is still stored there
    // and is merely out of view. Shared records give the changed bytes in either profile.
    EXPECT_EQ(keyboard->get_in_profile(2, c.cmd, c.index), changed);
  }
  switch_to(2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Bytes changed = first[i];
    changed.at(1) ^= 0x5A;
    EXPECT_EQ(read_record(cases[i]), changed) << int{cases[i].cmd};
  }
  // The list reads see the profile's own records too.
  const auto keys = veyra_device_get_key_infos(device, *layer);
  // Entry 3 is compared because the first case wrote command 0x10 at index 3; first[0] is that
  // record's original.
  ASSERT_GT(keys.size(), 3u);
  Bytes changed_key = first[0];
  changed_key.at(1) ^= 0x5A;
  EXPECT_EQ(bytes_of(keys[3].bytes()), changed_key);
}

TEST_F(SystemDataFixture, TheKeyboardsReportModelCodesOfTheirAnsiBoards) {
  for (const auto& [model, code] : {std::pair{sim::Model::Tkl, sim::SimKeyboard::kTklAnsiModelCode},
                                    std::pair{sim::Model::Sixty, sim::SimKeyboard::kSixtyAnsiModelCode}}) {
    // Each model gets a fresh keyboard, so the code 7 set below does not carry over to the next
    // one.
    start_attached(model);
    auto info = veyra_device_get_device_info(device, *layer);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->model_code(), std::optional<uint16_t>(code));
    // Changes the code behind the host's back. The second read must show 7, which it could not if
    // the information from the first read were simply handed out again.
    keyboard->set_model_code(7);
    info = veyra_device_get_device_info(device, *layer);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->model_code(), std::optional<uint16_t>(7));
    EXPECT_EQ(keyboard->model_code(), 7);
  }
}

}  // namespace
}  // namespace quillon::test
