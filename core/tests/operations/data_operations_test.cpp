// Addressable data (scripts and display assets), LCD draw data and the screen-buffer pull,
// against the simulated keyboard.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/veyra_device/device_commands.h"
#include "api/veyra_device/device_data.h"
#include "system_data_fixture.h"

namespace quillon::test {
namespace {

using Whole = std::optional<std::pair<uint32_t, Bytes>>;

// One kind of addressable data through its operations, with results as bytes.
struct DataKind {
  const char* name;
  uint8_t cmd;
  std::function<uint32_t(VeyraDevice, uint8_t, DeviceLayer&)> length;
  std::function<std::optional<Bytes>(VeyraDevice, uint8_t, uint32_t, DeviceLayer&)> packet;
  std::function<Whole(VeyraDevice, uint8_t, DeviceLayer&)> whole;
  // The arguments after the index are the whole data, the start address within it, and the
  // progress callable, which is called once per packet.
  std::function<bool(VeyraDevice, uint8_t, Bytes, uint64_t, ProgressCallable, DeviceLayer&)> write;
};

// The first of the pair is the length the keyboard reported, the second the bytes read. They are
// kept apart because they may differ: WholeRead reports 5000 and receives 5060.
template <class R>
Whole whole_bytes(const std::optional<std::pair<uint32_t, R>>& area) {
  if (!area) return std::nullopt;
  return std::make_pair(area->first, bytes_of(area->second.bytes()));
}

// An absent packet stays absent instead of becoming empty bytes, so the tests can tell "no answer"
// from "an answer with nothing in it".
template <class R>
std::optional<Bytes> packet_bytes(const std::optional<R>& packet) {
  if (!packet) return std::nullopt;
  return bytes_of(packet->bytes());
}

// The lambdas reduce the typed records of both families to plain bytes, so one table of cases can
// run against either command. A rule checked through this list therefore has to hold for scripts
// and display assets alike.
std::vector<DataKind> kinds() {
  return {
      {"scripts", kCmdScripts,
       [](VeyraDevice d, uint8_t i, DeviceLayer& l) {
         return veyra_device_get_script_address_len(d, i, l);
       },
       [](VeyraDevice d, uint8_t i, uint32_t a, DeviceLayer& l) {
         return packet_bytes(veyra_device_get_script_with_addr(d, i, a, l));
       },
       [](VeyraDevice d, uint8_t i, DeviceLayer& l) {
         return whole_bytes(veyra_device_get_script(d, i, l));
       },
       [](VeyraDevice d, uint8_t i, Bytes b, uint64_t a, ProgressCallable p, DeviceLayer& l) {
         return veyra_device_set_script(d, i, std::move(b), a, std::move(p), l);
       }},
      {"display assets", kCmdDisplayAssets,
       [](VeyraDevice d, uint8_t i, DeviceLayer& l) {
         return veyra_device_get_display_assets_address_len(d, i, l);
       },
       [](VeyraDevice d, uint8_t i, uint32_t a, DeviceLayer& l) {
         return packet_bytes(veyra_device_get_display_assets_with_addr(d, i, a, l));
       },
       [](VeyraDevice d, uint8_t i, DeviceLayer& l) {
         return whole_bytes(veyra_device_get_display_assets(d, i, l));
       },
       [](VeyraDevice d, uint8_t i, Bytes b, uint64_t a, ProgressCallable p, DeviceLayer& l) {
         return veyra_device_set_display_assets(d, i, std::move(b), a, std::move(p), l);
       }},
  };
}

// A length query has the same four-byte form as a read, with the address 0xFFFFFFFF. That value
// can therefore not be read as an address, and the highest one SinglePacketRead tries is
// 0xFFFFFFFE.
const Bytes kLengthQuery = {0xFF, 0xFF, 0xFF, 0xFF};

// The range is half open: slice(b, 1012, 2024) holds 1012 bytes. Nothing is checked, so the caller
// must keep from <= to <= b.size().
Bytes slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}

class DataFixture : public SystemDataFixture {
 protected:
  // The request payloads of one command: "L" for a length query, else the address read
  // (or written, as "W<address>").
  std::vector<std::string> transfer_log(uint8_t cmd) const {
    std::vector<std::string> out;
    // The length query is tested first because it is four bytes long too and would otherwise be
    // logged as a read at 4294967295. Longer payloads are writes, as data follows the address;
    // shorter ones hold no address and are logged as "?" so that a comparison fails visibly.
    for (const auto& r : requests_of(cmd)) {
      if (r.payload == kLengthQuery) {
        out.push_back("L");
      } else if (r.payload.size() == 4) {
        out.push_back(std::to_string(address_of(r.payload)));
      } else if (r.payload.size() > 4) {
        out.push_back("W" + std::to_string(address_of(r.payload)));
      } else {
        out.push_back("?");
      }
    }
    return out;
  }

  static uint32_t address_of(const Bytes& p) {
    // The address is little-endian: F4 03 00 00 is 0x3F4, or 1012. At least four bytes must be
    // present, which transfer_log checks before it calls this. Each byte is widened to uint32_t
    // first, so the shift by 24 cannot overflow a signed int.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  }
};

TEST_F(DataFixture, LengthQuery) {
  struct Case {
    const char* name;
    std::optional<size_t> area;  // an area of that size at index 3
    sim::SimAreaFaults faults;
    bool unanswered;
    uint32_t expected;
  };
  std::vector<Case> cases;
  cases.push_back({"the area's size", 5000, {}, false, 5000});
  cases.push_back({"no area", std::nullopt, {}, false, 0});
  {
    sim::SimAreaFaults f;
    // 88 13 00 00 is 0x1388, or 5000. The fifth byte, 0x55, must not affect the result: the length
    // is taken from the first four.
    f.length_reply = Bytes{0x88, 0x13, 0x00, 0x00, 0x55};
    cases.push_back({"status 17 with 88 13 00 00", std::nullopt, f, false, 5000});
    // The earlier case holds its own copy of f, so changing the status here leaves it alone. The
    // payload still says 5000, yet status 0 or 3 must give 0: the bytes alone do not make a
    // length.
    f.length_status = 0;
    cases.push_back({"the same with status 0", std::nullopt, f, false, 0});
    f.length_status = 3;
    cases.push_back({"the same with status 3", std::nullopt, f, false, 0});
  }
  {
    sim::SimAreaFaults f;
    f.length_reply = Bytes{0x88, 0x13};
    cases.push_back({"a payload under four bytes", std::nullopt, f, false, 0});
  }
  // The area does hold 5000 bytes, so the 0 comes from the lost reply and not from an empty index.
  cases.push_back({"no reply", 5000, {}, true, 0});
  for (const auto& k : kinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k.name) + ": " + c.name);
      // The log must hold exactly one request per case, so every case starts its own keyboard. The
      // one whose request is dropped uses the start meant for timeouts.
      if (c.unanswered) {
        start_attached_timing_out();
      } else {
        start_attached();
      }
      keyboard->put_area(k.cmd, 3, c.area ? pattern(*c.area) : Bytes{});
      keyboard->set_area_faults(c.faults);
      if (c.unanswered) {
        sim::SimFaults f;
        f.cmd = k.cmd;
        f.drop = true;
        keyboard->set_faults(f);
      }
      EXPECT_EQ(k.length(device, 3, *layer), c.expected);
      const auto log = requests_of(k.cmd);
      // A lost or bad reply is not asked again: one request goes out whatever the outcome. It is
      // an ASSERT because log[0] is read next.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].index, 3);
      EXPECT_EQ(log[0].payload, kLengthQuery);
      EXPECT_EQ(log[0].report_id, 0x22);
    }
  }
}

TEST_F(DataFixture, WholeRead) {
  // 5060 is five full packets of 1012 bytes. With a reported length of 5000 the reads go to 0,
  // 1012, 2024, 3036 and 4048; the next address, 5060, is past the length, so the read stops
  // there. The last packet brings 60 bytes more than reported, and these are kept.
  const Bytes area = pattern(5060, 9);
  struct Case {
    const char* name;
    sim::SimAreaFaults faults;
    bool present;
    std::vector<std::string> log;
    const char* line;  // printed, when not null
  };
  auto base = [] {
    sim::SimAreaFaults f;
    f.reported_length = 5000;  // the last packet reaches past it
    f.read_chunk = 1012;
    return f;
  };
  // In the logs the first "L" asks for the length and the last one closes the transfer. The
  // closing query is sent after a failed read as well, but not when the length itself is refused
  // or 0, since no transfer has begun then.
  std::vector<Case> cases;
  cases.push_back(
      {"whole", base(), true, {"L", "0", "1012", "2024", "3036", "4048", "L"}, nullptr});
  {
    auto f = base();
    // One miss ends this read. The streamed read differs: it asks for the same address up to four
    // times (see StreamedRead).
    f.drop_reads[2024] = 1;
    cases.push_back({"a packet read unanswered",
                     f,
                     false,
                     {"L", "0", "1012", "2024", "L"},
                     "get_addressable_data: no packet at address 2024"});
  }
  {
    auto f = base();
    // The packet carries 50 bytes of data, so its address, 1000 in place of the requested 1012, is
    // the one thing wrong with it.
    Bytes wrong = le32_bytes(1000);
    wrong.insert(wrong.end(), 50, 0x11);
    f.raw_reads[1012] = wrong;
    cases.push_back({"another address", f, false, {"L", "0", "1012", "L"}, "Data addr not match"});
  }
  {
    auto f = base();
    // Here the address matches but nothing follows it. The read must fail instead of passing off
    // the first 1012 bytes as the whole area.
    f.raw_reads[1012] = le32_bytes(1012);
    cases.push_back({"no data",
                     f,
                     false,
                     {"L", "0", "1012", "L"},
                     "get_addressable_data: packet without data at address 1012"});
  }
  {
    auto f = base();
    // Length 0 means that there is no area: no value, no packet read and no message, unlike a
    // length above the bound, which is reported on stdout.
    f.reported_length = 0;
    cases.push_back({"length 0", f, false, {"L"}, nullptr});
  }
  {
    auto f = base();
    // The bound itself is allowed, so the smallest refused length is one more. The check has to
    // come before any packet read, as the single "L" in the log shows.
    f.reported_length = kMaxAreaBytes + 1;
    cases.push_back({"length above the bound", f, false, {"L"}, "is above"});
    f.reported_length = 0xFFFFFFFF;
    cases.push_back({"length 4 GiB", f, false, {"L"}, "is above"});
  }
  for (const auto& k : kinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k.name) + ": " + c.name);
      if (c.faults.drop_reads.empty()) {
        start_attached();
      } else {
        start_attached_timing_out();
      }
      keyboard->put_area(k.cmd, 2, area);
      keyboard->set_area_faults(c.faults);
      testing::internal::CaptureStdout();
      auto result = k.whole(device, 2, *layer);
      const auto out = testing::internal::GetCapturedStdout();
      // A mismatch has to stop the test here, because the result is dereferenced below when a
      // value is expected.
      ASSERT_EQ(result.has_value(), c.present);
      if (c.present) {
        EXPECT_EQ(result->first, 5000u);
        EXPECT_EQ(result->second, area);  // 5060 bytes: nothing cut
      }
      EXPECT_EQ(transfer_log(k.cmd), c.log);
      if (c.line) {
        EXPECT_TRUE(contains(out, c.line)) << out;
      }
    }
  }
}

TEST_F(DataFixture, PacketWithoutAnAddressIsAnInternalError) {
  for (const auto& k : kinds()) {
    SCOPED_TRACE(k.name);
    keyboard->put_area(k.cmd, 0, pattern(100));
    sim::SimAreaFaults f;
    // Three bytes cannot hold the four-byte address. This is raised as a Panic, whereas a packet
    // with a wrong address or without data merely gives no value.
    f.raw_reads[0] = Bytes{1, 2, 3};
    keyboard->set_area_faults(f);
    try {
      (void)k.whole(device, 0, *layer);
      // ADD_FAILURE records the failure and lets the loop go on to the other kind; FAIL would
      // return from the test.
      ADD_FAILURE() << "no internal error";
    } catch (const Panic& e) {
      EXPECT_STREQ(e.what(), "Can not get address for data_packet");
    }
  }
}

TEST_F(DataFixture, SinglePacketRead) {
  const Bytes area = pattern(3000, 4);
  struct Case {
    uint32_t address;
    std::optional<Bytes> packet;
  };
  // A single packet is returned with its address still in front: 4 + 1012 = 1016 bytes. The whole
  // read and the streamed read give the data without it.
  Bytes at_1012 = le32_bytes(1012);
  const Bytes data = slice(area, 1012, 2024);
  at_1012.insert(at_1012.end(), data.begin(), data.end());
  // 3000 is the first address past the area, and 0xFFFFFFFE the highest one that is not the length
  // query. Both must give no packet.
  const Case cases[] = {{1012, at_1012}, {3000, std::nullopt}, {0xFFFFFFFE, std::nullopt}};
  for (const auto& k : kinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(c.address));
      keyboard->put_area(k.cmd, 1, area);
      // The keyboard is not restarted between cases, so the log grows and requests are counted
      // from here. One per call means no retry after an empty answer and no closing length query.
      const auto before = requests_of(k.cmd).size();
      EXPECT_EQ(k.packet(device, 1, c.address, *layer), c.packet);
      const auto log = requests_of(k.cmd);
      ASSERT_EQ(log.size(), before + 1);
      EXPECT_EQ(log.back().payload, le32_bytes(c.address));
      EXPECT_EQ(log.back().index, 1);
    }
  }
}

// The list has no count to go by: it asks index after index and ends at the first length of 0,
// here index 2. An area beyond such a gap would not be found.
TEST_F(DataFixture, AllScriptsEndAtTheFirstEmptyIndex) {
  keyboard->put_area(kCmdScripts, 0, pattern(100, 1));
  keyboard->put_area(kCmdScripts, 1, pattern(3000, 2));
  auto scripts = veyra_device_get_all_scripts(device, *layer);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].first, 100u);
  EXPECT_EQ(bytes_of(scripts[0].second.bytes()), pattern(100, 1));
  EXPECT_EQ(scripts[1].first, 3000u);
  EXPECT_EQ(bytes_of(scripts[1].second.bytes()), pattern(3000, 2));
  std::vector<sim::SimRequest> at_2;
  for (const auto& r : requests_of(kCmdScripts)) {
    if (r.index == 2) at_2.push_back(r);
  }
  ASSERT_EQ(at_2.size(), 1u);  // the length query, no packet read
  EXPECT_EQ(at_2[0].payload, kLengthQuery);
}

TEST_F(DataFixture, AllScriptsStopAtIndex254) {
  // The counter is unsigned because a uint8_t would wrap from 255 to 0 and never end the loop. All
  // 256 indexes are filled, so the list cannot end on an empty one: it has to stop by itself after
  // 0 to 254, which makes 255 scripts, without asking for 0xFF.
  for (unsigned i = 0; i < 256; ++i) keyboard->put_area(kCmdScripts, static_cast<uint8_t>(i), {7});
  auto scripts = veyra_device_get_all_scripts(device, *layer);
  EXPECT_EQ(scripts.size(), 255u);
  for (const auto& r : requests_of(kCmdScripts)) EXPECT_NE(r.index, 0xFF);
}

// The callable receives the length as four little-endian bytes, then the data of each packet
// without its address, and at the end an empty call. For 3000 bytes that is 4, 1012, 1012, 976 and
// 0 bytes. The final empty call comes on failure too, so it marks the end and not success.
TEST_F(DataFixture, StreamedRead) {
  const Bytes area = pattern(3000, 6);
  const Bytes d0 = slice(area, 0, 1012);
  const Bytes d1 = slice(area, 1012, 2024);
  const Bytes d2 = slice(area, 2024, 3000);
  const Bytes length = le32_bytes(3000);
  struct Case {
    const char* name;
    sim::SimAreaFaults faults;
    // Calls are counted from 0 and the length is call 0, so refusing call 1 refuses the first data
    // packet.
    std::optional<size_t> refuse_call;  // the callable answers false to this call
    std::vector<Bytes> calls;
    std::vector<std::string> log;
    const char* line;
  };
  std::vector<Case> cases;
  cases.push_back({"whole",
                   {},
                   std::nullopt,
                   {length, d0, d1, d2, {}},
                   {"L", "0", "1012", "2024", "L"},
                   nullptr});
  // After the refusal no further packet is read, but the callable still gets its empty call and
  // the keyboard its closing length query.
  cases.push_back(
      {"stopped by the callable", {}, 1, {length, d0, {}}, {"L", "0", "L"}, "on_data_recv done"});
  {
    sim::SimAreaFaults f;
    // Three misses plus the answered try make four requests at 1012. With four misses the log
    // shows the same four requests, but none is answered and the stream ends without reaching
    // 2024.
    f.drop_reads[1012] = 3;
    cases.push_back({"three misses are asked again",
                     f,
                     std::nullopt,
                     {length, d0, d1, d2, {}},
                     {"L", "0", "1012", "1012", "1012", "1012", "2024", "L"},
                     nullptr});
    f.drop_reads[1012] = 4;
    cases.push_back({"four misses end it",
                     f,
                     std::nullopt,
                     {length, d0, {}},
                     {"L", "0", "1012", "1012", "1012", "1012", "L"},
                     nullptr});
  }
  {
    sim::SimAreaFaults f;
    // A packet with another address gives one empty call in the place of its data and then the
    // usual empty call at the end, hence two. The packet without data in the next case gives the
    // final one alone.
    Bytes wrong = le32_bytes(7);
    wrong.push_back(1);
    f.raw_reads[1012] = wrong;
    cases.push_back({"another address",
                     f,
                     std::nullopt,
                     {length, d0, {}, {}},
                     {"L", "0", "1012", "L"},
                     nullptr});
    f.raw_reads[1012] = le32_bytes(1012);
    cases.push_back({"a packet without data ends it",
                     f,
                     std::nullopt,
                     {length, d0, {}},
                     {"L", "0", "1012", "L"},
                     "packet without data at address 1012"});
  }
  {
    sim::SimAreaFaults f;
    // When the length is 0 or above the bound, the callable is not told the length at all: its one
    // call is the empty one.
    f.reported_length = 0;
    cases.push_back({"length 0", f, std::nullopt, {{}}, {"L"}, nullptr});
    f.reported_length = kMaxAreaBytes + 1;
    cases.push_back({"length above the bound", f, std::nullopt, {{}}, {"L"}, "is above"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.faults.drop_reads.empty()) {
      start_attached();
    } else {
      start_attached_timing_out();
    }
    keyboard->put_area(kCmdDisplayAssets, 4, area);
    sim::SimAreaFaults f = c.faults;
    f.read_chunk = 1012;
    keyboard->set_area_faults(f);
    std::vector<Bytes> calls;
    testing::internal::CaptureStdout();
    veyra_device_get_display_assets_data_stream(
        device, 4,
        [&](Bytes bytes) {
          calls.push_back(std::move(bytes));
          // The call is already recorded at this point, so its number is size() - 1. Answering
          // false asks the stream to stop.
          return !(c.refuse_call && calls.size() - 1 == *c.refuse_call);
        },
        *layer);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(transfer_log(kCmdDisplayAssets), c.log);
    if (c.line) {
      EXPECT_TRUE(contains(out, c.line)) << out;
    }
  }
}

// Writes: the packets of one write as the keyboard received them.
struct WritePacket {
  uint32_t address;
  Bytes data;
};

// Payloads of four bytes or fewer, such as the closing length query, are not writes and are
// skipped. In the rest the first four bytes are the little-endian address and the remainder is
// data.
std::vector<WritePacket> write_packets(const std::vector<sim::SimRequest>& log) {
  std::vector<WritePacket> out;
  for (const auto& r : log) {
    if (r.payload.size() <= 4) continue;
    out.push_back({uint32_t{r.payload[0]} | (uint32_t{r.payload[1]} << 8) |
                       (uint32_t{r.payload[2]} << 16) | (uint32_t{r.payload[3]} << 24),
                   slice(r.payload, 4, r.payload.size())});
  }
  return out;
}

// The report decides the chunk: 1012 bytes with 0x22 and 52 with 0x21. For one page of 4096 bytes
// that is 4 * 1012 + 48, or 5 packets, against 78 * 52 + 40, or 79. The last packet is short and
// is not padded to the chunk size.
TEST_F(DataFixture, TransferTable) {
  struct Case {
    uint8_t report_id;
    size_t range;
    size_t packets;
    size_t last;
  };
  const Case cases[] = {
      {0x22, 4096, 5, 48},  {0x22, 8192, 9, 96},   {0x22, 16384, 17, 192},
      {0x21, 4096, 79, 40}, {0x21, 8192, 158, 28}, {0x21, 16384, 316, 4},
  };
  for (const auto& k : kinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k.name) + " report " + std::to_string(c.report_id) + " range " +
                   std::to_string(c.range));
      if (c.report_id == 0x21) {
        start_small_reports();
      } else {
        start_attached();
      }
      // The area starts out as 0xAB throughout, so a write past the range would show in the final
      // comparison.
      keyboard->put_area(k.cmd, 6, Bytes(16384, 0xAB));
      const Bytes data = pattern(c.range, 3);
      std::vector<float> progress;
      testing::internal::CaptureStdout();
      const bool ok = k.write(
          device, 6, data, 0,
          [&](float p) {
            progress.push_back(p);
            return true;
          },
          *layer);
      const auto out = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(ok);
      const auto log = requests_of(k.cmd);
      const auto packets = write_packets(log);
      ASSERT_EQ(packets.size(), c.packets);
      const size_t chunk = c.report_id == 0x22 ? 1012 : 52;
      for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].address, i * chunk);
        const size_t take = i + 1 == packets.size() ? c.last : chunk;
        EXPECT_EQ(packets[i].data, slice(data, i * chunk, i * chunk + take)) << i;
      }
      for (const auto& r : log) {
        EXPECT_EQ(r.report_id, c.report_id);
        EXPECT_EQ(r.index, 6);
      }
      // The one extra request is the length query at the end. A write does not ask for the length
      // beforehand.
      ASSERT_EQ(log.size(), c.packets + 1);
      EXPECT_EQ(log.back().payload, kLengthQuery);  // closes the transfer
      ASSERT_EQ(progress.size(), c.packets);
      for (size_t i = 0; i < progress.size(); ++i) {
        // Progress is reported after counting the packet, so it runs from 1/n to exactly 1 and
        // never reports 0.
        EXPECT_FLOAT_EQ(progress[i], static_cast<float>(i + 1) / static_cast<float>(c.packets));
      }
      EXPECT_EQ(progress.back(), 1.0f);
      Bytes expected_area = data;
      expected_area.resize(16384, 0xAB);
      EXPECT_EQ(keyboard->area(k.cmd, 6), expected_area);
      EXPECT_TRUE(contains(out, "send addressable data complate with len " +
                                    std::to_string(c.range) + " in " + std::to_string(c.packets) +
                                    " packets"))
          << out;
    }
  }
}

TEST_F(DataFixture, WriteRange) {
  struct Case {
    const char* name;
    size_t length;
    uint64_t start;
    bool ok;
    uint32_t first;  // the first address written
    size_t range;    // bytes written; 0: nothing sent at all
    const char* line;
  };
  // Whole pages of 4096 bytes are written. The start is rounded down and the end of the data up:
  // start 5000 with 10000 bytes gives 4096 to 12288, a range of 8192. A start of 4100 belongs to
  // the page at 4096, which is just where 4096 bytes of data end, so nothing is left. Empty data
  // from 0 is the exception that still writes a page.
  const Case cases[] = {
      {"100 bytes from 0", 100, 0, true, 0, 4096,
       "set_addressable_data: address: 0 addr_end: 4096 data len: 100"},
      {"empty data from 0 clears one page", 0, 0, true, 0, 4096,
       "set_addressable_data: address: 0 addr_end: 4096 data len: 0"},
      {"two whole pages", 8192, 0, true, 0, 8192,
       "set_addressable_data: address: 0 addr_end: 8192 data len: 8192"},
      {"from the middle of a page", 10000, 5000, true, 4096, 8192,
       "set_addressable_data: address: 4096 addr_end: 12288 data len: 10000"},
      // At or past the end of the data nothing of it is left to write: no page of zeros.
      {"start at the end of the data", 4096, 4096, false, 0, 0, "nothing to write"},
      {"start past the end, same page", 4096, 4100, false, 0, 0, "nothing to write"},
      {"start pages past the data", 5000, 8192, false, 0, 0,
       "Can not get ref_at in set_addressable_data 0"},
      {"empty data from a later page", 0, 4096, false, 0, 0,
       "Can not get ref_at in set_addressable_data 0"},
      {"start beyond 32 bits", 100, uint64_t{1} << 32, false, 0, 0, "does not fit in 32 bits"},
      {"start far beyond 32 bits", 100, ~uint64_t{0}, false, 0, 0, "does not fit in 32 bits"},
  };
  const Bytes before(16384, 0xAB);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_attached();
    keyboard->put_area(kCmdScripts, 0, before);
    const Bytes data = pattern(c.length, 5);
    size_t calls = 0;
    testing::internal::CaptureStdout();
    // ++calls > 0 counts the call and answers true in one expression, so the transfer is not
    // stopped by the callable.
    const bool ok = veyra_device_set_script(
        device, 0, data, c.start, [&](float) { return ++calls > 0; }, *layer);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok);
    EXPECT_TRUE(contains(out, c.line)) << out;
    const auto packets = write_packets(requests_of(kCmdScripts));
    // A refused range must leave no trace: no request, no progress call and an unchanged area.
    if (c.range == 0) {
      EXPECT_TRUE(requests_of(kCmdScripts).empty());  // not even the length query
      EXPECT_EQ(calls, 0u);
      EXPECT_EQ(keyboard->area(kCmdScripts, 0), before);
      continue;
    }
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0].address, c.first);
    EXPECT_EQ(calls, packets.size());
    Bytes expected = before;
    for (size_t i = 0; i < c.range; ++i) {
      // Inside the range, addresses past the data are zeroed, and outside it the old 0xAB stays.
      // In the case from the middle of a page, 4096 to 9999 come from the data, 10000 to 12287
      // become 0, and 0 to 4095 are untouched.
      const size_t at = c.first + i;
      expected[at] = at < data.size() ? data[at] : 0;
    }
    EXPECT_EQ(keyboard->area(kCmdScripts, 0), expected);
  }
}

TEST_F(DataFixture, WriteGoesOnAfterARefusedPacket) {
  struct Case {
    std::set<uint32_t> refused;
    const char* line;
  };
  // The message lists packet numbers counted from 0, not addresses: 1012 / 1012 is 1 and 4048 /
  // 1012 is 4.
  const Case cases[] = {{{1012}, "send addressable data failed with packets [1]"},
                        {{1012, 4048}, "send addressable data failed with packets [1, 4]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    start_attached();
    keyboard->put_area(kCmdDisplayAssets, 0, Bytes(4096, 0));
    sim::SimAreaFaults f;
    f.refuse_writes = c.refused;
    keyboard->set_area_faults(f);
    std::vector<float> progress;
    testing::internal::CaptureStdout();
    const bool ok = veyra_device_set_display_assets(
        device, 0, pattern(100), 0,
        [&](float p) {
          progress.push_back(p);
          return true;
        },
        *layer);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(write_packets(requests_of(kCmdDisplayAssets)).size(), 5u);
    // Refused packets count towards the progress as well, so reaching 1.0 does not mean that the
    // write succeeded; the returned bool tells that.
    EXPECT_EQ(progress, (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));
    EXPECT_EQ(transfer_log(kCmdDisplayAssets).back(), "L");
    EXPECT_TRUE(contains(out, c.line)) << out;
  }
}

TEST_F(DataFixture, ProgressMayUseTheRecordDuringTheTransfer) {
  // The writer works on its own copy: the application may lock and change the record
  // while the transfer runs, and the keyboard still gets the bytes as they were.
  const Bytes original = pattern(3000, 8);
  VeyraScript script(RwBytes::new_(original));
  bool changed = false;
  const bool ok = veyra_device_set_script(
      device, 0, script.into_vec().value(), 0,
      [&](float) {
        // The callable overwrites the first byte of the record while packets are still being sent.
        // The flag proves that this really happened, as the comparisons below would also pass if
        // the record had never changed.
        changed = script.bytes().u8(0, 0xEE).has_value();
        return true;
      },
      *layer);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(changed);
  const auto packets = write_packets(requests_of(kCmdScripts));
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets[0].data[0], original[0]);
  EXPECT_EQ(slice(*keyboard->area(kCmdScripts, 0), 0, 3000), original);
}

TEST_F(DataFixture, WriteWithoutAChannel) {
  size_t calls = 0;
  const bool ok = veyra_device_set_script(
      VeyraDevice{DeviceId::random_v4()}, 0, pattern(10), 0, [&](float) { return ++calls > 0; },
      *layer);
  EXPECT_FALSE(ok);
  // An unknown device gets report 0x21 and its 52-byte chunks: 79 packets for the page,
  // each counted towards the progress although none could be sent.
  EXPECT_EQ(calls, 79u);
  // This counts requests of all commands, so the closing length query must not have reached the
  // keyboard either.
  EXPECT_EQ(keyboard->request_count(), 0u);
}

// --- LCD draw data ---

TEST_F(DataFixture, ScreenLayerTags) {
  struct Case {
    uint32_t tag;
    std::optional<uint8_t> cmd;
  };
  // Tag 2 is the last one with a layer. Anything above it gives no value instead of falling back
  // to some layer.
  for (const Case c : {Case{0, 0x21}, Case{1, 0x22}, Case{2, 0x23}, Case{3, std::nullopt},
                       Case{0xFFFFFFFF, std::nullopt}}) {
    SCOPED_TRACE(c.tag);
    const auto screen = screen_layer_from_tag(c.tag);
    ASSERT_EQ(screen.has_value(), c.cmd.has_value());
    if (screen) {
      EXPECT_EQ(screen_layer_command(*screen), *c.cmd);
    }
  }
}

TEST_F(DataFixture, DrawDataListPerLayer) {
  struct Case {
    ScreenLayer screen;
    uint8_t cmd;
    size_t entries;
  };
  // The test itself stores records under 0x22 alone. The two entries of 0x21 must already be on
  // the keyboard, and 0x23 must be empty, which shows that an empty layer gives an empty list.
  const Case cases[] = {{ScreenLayer::Layer0, 0x21, 2},
                        {ScreenLayer::Layer1, 0x22, 3},
                        {ScreenLayer::Layer2, 0x23, 0}};
  for (unsigned i = 0; i < 3; ++i)
    keyboard->put(0x22, static_cast<uint8_t>(i), pattern(24, static_cast<uint8_t>(i)));
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.cmd});
    testing::internal::CaptureStdout();
    auto items = veyra_device_get_lcd_draw_datas(device, c.screen, *layer);
    const auto out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(items.size(), c.entries);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(bytes_of(items[i].bytes()), keyboard->get(c.cmd, static_cast<uint8_t>(i)));
    }
    const auto log = requests_of(c.cmd);
    ASSERT_EQ(log.size(), c.entries + 1);  // the refused index ends the list
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].index, i);
      EXPECT_TRUE(log[i].payload.empty());
    }
    // Indexes start at 0, so the refused index named in the message equals the number of entries
    // found before it.
    EXPECT_TRUE(contains(out, "Request all index: Response from device with bad status " +
                                  hex_byte(c.cmd) + " " +
                                  hex_byte(static_cast<uint8_t>(c.entries)) + " 10"))
        << out;
  }
}

TEST_F(DataFixture, DrawDataWriteTakesOnlyLayerCommands) {
  struct Case {
    uint8_t cmd;
    bool sent;
  };
  const Bytes record = pattern(26, 2);
  // 0x20 and 0x24 lie just outside the accepted range, and 0x25 is the command of the
  // screen-buffer pull. Other commands are turned down before anything is sent, so a wrong number
  // cannot overwrite other data on the keyboard.
  for (const Case c :
       {Case{0x21, true}, Case{0x22, true}, Case{0x23, true}, Case{0x00, false}, Case{0x20, false},
        Case{0x24, false}, Case{0x25, false}, Case{0xFF, false}}) {
    SCOPED_TRACE(int{c.cmd});
    const auto before = keyboard->request_count();
    auto echo = veyra_device_set_lcd_draw_data(device, c.cmd, 7, LcdDrawData(RwBytes::new_(record)),
                                               *layer);
    const auto log = keyboard->requests();
    ASSERT_EQ(log.size(), before + (c.sent ? 1 : 0));
    ASSERT_EQ(echo.has_value(), c.sent);
    if (!c.sent) continue;
    EXPECT_EQ(log.back().cmd, c.cmd);
    EXPECT_EQ(log.back().index, 7);
    EXPECT_EQ(log.back().payload, record);
    EXPECT_EQ(bytes_of(echo->bytes()), record);
  }
  // The command is valid this time and the keyboard itself refuses the record. The caller sees the
  // same empty result as for a command that was never sent.
  sim::SimFaults f;
  f.cmd = 0x23;
  f.refuse_status = 5;
  keyboard->set_faults(f);
  EXPECT_FALSE(
      veyra_device_set_lcd_draw_data(device, 0x23, 7, LcdDrawData(RwBytes::new_(record)), *layer));
}

// --- screen-buffer pull ---

TEST_F(DataFixture, PullAnswersWhatEarlierPullsBrought) {
  Bytes screen = pattern(1024, 3);
  keyboard->set_screen(screen, 512);
  // Nothing arrived yet: zeros.
  EXPECT_EQ(veyra_device_pull_screen_buffer(device, 1024, *layer), Bytes(1024, 0));
  const auto log = requests_of(0x25);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].index, 0);
  EXPECT_TRUE(log[0].payload.empty());
  // The keyboard's answer fills the buffer for the next pull.
  ASSERT_TRUE(eventually([&] { return layer->screen_buffer(id) == screen; }));
  // With the keyboard's screen emptied, the following pulls bring no new bytes. Otherwise an
  // answer could arrive between the checks and change the buffer they compare.
  keyboard->set_screen({});
  EXPECT_EQ(veyra_device_pull_screen_buffer(device, 1024, *layer), screen);
  EXPECT_EQ(veyra_device_pull_screen_buffer(device, 256, *layer), slice(screen, 0, 256));
  // A pull also resizes the stored buffer, so asking for 256 bytes drops the other 768.
  EXPECT_EQ(layer->screen_buffer(id)->size(), 256u);
  EXPECT_EQ(requests_of(0x25).size(), 3u);
}

TEST_F(DataFixture, PullCutsABufferThatGrewPastItsSize) {
  // The first pull is there to size the buffer to 1024. The 100 bytes sent to offset 1000 then
  // stretch it to 1100, and the next pull must cut it back, keeping the first 24 of them.
  keyboard->set_screen({});
  (void)veyra_device_pull_screen_buffer(device, 1024, *layer);
  const Bytes tail = pattern(100, 9);
  keyboard->send_screen_buffer(1000, tail);
  ASSERT_TRUE(eventually([&] { return layer->screen_buffer(id)->size() == 1100; }));
  auto copy = veyra_device_pull_screen_buffer(device, 1024, *layer);
  ASSERT_EQ(copy.size(), 1024u);
  EXPECT_EQ(slice(copy, 1000, 1024), slice(tail, 0, 24));
  EXPECT_EQ(layer->screen_buffer(id)->size(), 1024u);
}

TEST_F(DataFixture, PullFailures) {
  enum class Fault { NoChannel, AboveTheBound, WriteFails };
  struct Case {
    Fault fault;
    size_t size;  // of the answer
    const char* line;
  };
  const Case cases[] = {
      {Fault::NoChannel, 0, "No codec found for device"},
      {Fault::AboveTheBound, 0, "is above"},
      // The copy is answered all the same.
      {Fault::WriteFails, 64, "Pull screen buffer: Send report failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // A fresh start per case keeps an earlier write fault from carrying over and lets the request
    // count be compared with 0.
    start_attached();
    VeyraDevice target = device;
    uint32_t size = 64;
    if (c.fault == Fault::NoChannel) target = VeyraDevice{DeviceId::random_v4()};
    if (c.fault == Fault::AboveTheBound) size = kMaxScreenBufferBytes + 1;
    if (c.fault == Fault::WriteFails) {
      bus->interface(number, 0)->set_write_fault(sim::WriteFault::Fail);
    }
    testing::internal::CaptureStdout();
    const auto copy = veyra_device_pull_screen_buffer(target, size, *layer);
    const auto out = testing::internal::GetCapturedStdout();
    // The first two failures answer with no bytes at all. A failed write still answers with the 64
    // requested bytes, which are zeros because nothing has arrived, so the size of the answer
    // tells the kinds of failure apart.
    EXPECT_EQ(copy, Bytes(c.size, 0));
    EXPECT_EQ(keyboard->request_count(), 0u);
    EXPECT_TRUE(contains(out, c.line)) << out;
    if (c.fault == Fault::AboveTheBound) {
      EXPECT_EQ(layer->screen_buffer(id)->size(), 0u);  // not sized either
    }
  }
}

}  // namespace
}  // namespace quillon::test
