// Tables of record commands run against the simulated keyboard.
//
// A table row names one operation with the request it must put on the wire (command, index,
// payload) and a call that runs it; the fixture checks the keyboard's request log, the
// result and the lines printed, for a healthy keyboard and with one fault flipped at a time.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/veyra_device/device.h"
#include "channel/channel_fixture.h"

namespace quillon::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(const RecordView& record) { return record.into_vec().value(); }

// n bytes counting up from `seed`.
inline Bytes rampBytes(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i);
  return b;
}

template <class T>
std::optional<Bytes> record_result(const std::optional<T>& record) {
  if (!record) return std::nullopt;
  return bytes_of(*record);
}

template <class T>
std::vector<Bytes> list_result(const std::vector<T>& records) {
  std::vector<Bytes> out;
  for (const auto& r : records) out.push_back(bytes_of(r));
  return out;
}

// One single request: a read, a record write, a byte read or write.
struct SingleOp {
  enum class Kind {
    Record,    // optional record: absent on failure
    Flag,      // true on an accepted reply (run answers an empty list for true)
    ByteList,  // a byte list: empty on failure
  };
  std::string name;
  uint8_t cmd = 0;
  uint8_t index = 0;
  Bytes sent;  // the request payload; a write's record holds exactly these bytes
  Kind kind = Kind::Record;
  std::function<std::optional<Bytes>(DeviceLayer&, VeyraDevice)> run;
  bool echoed = false;  // a record write, answered by its echo (as long as the record sent)
};

// A read of T at `index` through `fn`.
template <class T, class Fn>
SingleOp read_at(std::string name, uint8_t cmd, uint8_t index, Fn fn) {
  return SingleOp{std::move(name), cmd, index, {}, SingleOp::Kind::Record,
                  [fn, index](DeviceLayer& layer, VeyraDevice d) {
                    return record_result(fn(d, index, layer));
                  }};
}

// A write of a T holding `bytes` at `index` through `fn`.
template <class T, class Fn>
SingleOp write_at(std::string name, uint8_t cmd, uint8_t index, Bytes bytes, Fn fn) {
  return SingleOp{std::move(name), cmd, index, bytes, SingleOp::Kind::Record,
                  [fn, index, bytes](DeviceLayer& layer, VeyraDevice d) {
                    return record_result(fn(d, index, T::new_(RwBytes::new_(bytes)), layer));
                  },
                  true};
}

// One indexed list read. A count is answered as that many empty entries.
struct ListOp {
  std::string name;
  uint8_t cmd = 0;
  std::function<std::vector<Bytes>(DeviceLayer&, VeyraDevice)> run;
  bool counts_only = false;
  std::optional<std::string> first_line;  // a line the operation prints before its requests
};

// One record write, given the view its argument record is made over.
struct WriteOp {
  std::string name;
  uint8_t cmd = 0;
  uint8_t index = 0;
  std::function<std::optional<RwBytes>(DeviceLayer&, VeyraDevice, RwBytes)> run;
};

template <class T, class F>
WriteOp write_op(std::string name, uint8_t cmd, uint8_t index, F call) {
  return WriteOp{std::move(name), cmd, index,
                 [call](DeviceLayer& layer, VeyraDevice device,
                        RwBytes view) -> std::optional<RwBytes> {
                   const T record = T::new_(std::move(view));
                   auto echo = call(layer, device, record);
                   if (!echo) return std::nullopt;
                   return echo->auto_accessor_get_bytes();
                 }};
}

// Lines that the layers below print of their own accord, whatever the operation: the traces
// of requests and replies, the reply-status notes of the decoder, and the reader threads'
// start and end.
inline bool is_background_line(const std::string& line) {
  static const char* const prefixes[] = {
      "Sending report: ",  "Report arrived: ",  "UTF16LE string: ",  "Index does not exist: ",
      "Data length too ",  "Data mismatch: ",   "Alignment error: ", "CRC error: ",
      "Index cannot be written: ", "Cmd does not exist: ", "Unknown status: ", "Reading thread ",
  };
  for (const char* p : prefixes) {
    if (line.starts_with(p)) return true;
  }
  return false;
}

// The printed lines less the background ones: the operation's, the request path's and the
// list read's.
inline std::vector<std::string> own_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!is_background_line(line)) lines.push_back(line);
  }
  return lines;
}

inline std::string lines_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

class RecordCommandFixture : public ChannelFixture {
 protected:
  void SetUp() override { start(sim::Model::Tkl, channel_timings()); }

  VeyraDevice device() const { return VeyraDevice{id}; }

  // A TKL keyboard whose configuration interface declares only the 64-byte report.
  void start_with_small_reports_only() {
    start(sim::Model::Tkl, channel_timings(), small_reports_config());
  }

  // What one call did: its printed output and the requests the keyboard received.
  struct Observed {
    std::string out;
    std::vector<sim::SimRequest> requests;
  };

  template <class F>
  auto observe(F&& call, Observed& seen) {
    const size_t before = keyboard->request_count();
    testing::internal::CaptureStdout();
    auto result = call();
    seen.out = testing::internal::GetCapturedStdout();
    seen.requests = keyboard->requests_since(before);
    return result;
  }

  // The record the keyboard keeps at the row's command and index before each call.
  static Bytes stored_for(const SingleOp& op) {
    return rampBytes(20, static_cast<uint8_t>(op.cmd * 7 + op.index));
  }

  static std::optional<Bytes> failure_result(const SingleOp& op) {
    if (op.kind == SingleOp::Kind::ByteList) return Bytes{};
    return std::nullopt;
  }

  // The result of an accepted reply that carries `reply`.
  static std::optional<Bytes> success_result(const SingleOp& op, const Bytes& reply) {
    if (op.kind == SingleOp::Kind::Flag) return Bytes{};
    return reply;
  }

  void expect_one_request(const SingleOp& op, const Observed& seen, uint8_t report_id) {
    ASSERT_EQ(seen.requests.size(), 1u) << "no retry, no read-back";
    EXPECT_EQ(seen.requests[0].report_id, report_id);
    EXPECT_EQ(seen.requests[0].cmd, op.cmd);
    EXPECT_EQ(seen.requests[0].index, op.index);
    EXPECT_EQ(seen.requests[0].payload, op.sent);
  }

  // Healthy keyboard: one request of the row, answered by the stored record or the echo.
  void check_accepted(const std::vector<SingleOp>& table, uint8_t report_id) {
    for (const auto& op : table) {
      SCOPED_TRACE(op.name);
      const Bytes stored = stored_for(op);
      keyboard->put(op.cmd, op.index, stored);
      Observed seen;
      auto result = observe([&] { return op.run(*layer, device()); }, seen);
      expect_one_request(op, seen, report_id);
      EXPECT_EQ(result, success_result(op, op.sent.empty() ? stored : op.sent));
      EXPECT_EQ(own_lines(seen.out), std::vector<std::string>{}) << seen.out;
      if (op.cmd == 0x13 || op.cmd == 0x15 || op.cmd == 0x27) {
        EXPECT_EQ(seen.out, "") << "the polled commands leave no trace";
      }
    }
  }

  // Replies with the given status (and no payload bytes).
  void check_status(const std::vector<SingleOp>& table, uint8_t status, bool accepted) {
    for (const auto& op : table) {
      SCOPED_TRACE(op.name + " status " + std::to_string(status));
      keyboard->put(op.cmd, op.index, stored_for(op));
      sim::SimFaults f;
      f.refuse_status = status;
      f.count = 1;
      keyboard->set_faults(f);
      Observed seen;
      auto result = observe([&] { return op.run(*layer, device()); }, seen);
      keyboard->clear_faults();
      expect_one_request(op, seen, 0x22);
      // A write's empty echo does not hold the record written: the write gives nothing.
      const bool cutEcho = accepted && op.echoed;
      EXPECT_EQ(result, accepted && !cutEcho ? success_result(op, Bytes{}) : failure_result(op));
      if (cutEcho && result != failure_result(op)) continue;
      EXPECT_EQ(own_lines(seen.out),
                cutEcho ? std::vector<std::string>{"Echo cut short: " + hex_byte(op.cmd) + " " +
                                                   hex_byte(op.index) + " 0 of " +
                                                   std::to_string(op.sent.size()) + " bytes"}
                        : std::vector<std::string>{})
          << seen.out;
    }
  }

  // On a fresh TKL keyboard for time-outs.
  void check_no_reply(const std::vector<SingleOp>& table) {
    start_timing_out();
    for (const auto& op : table) {
      SCOPED_TRACE(op.name);
      keyboard->put(op.cmd, op.index, stored_for(op));
      sim::SimFaults f;
      f.drop = true;
      f.count = 1;
      keyboard->set_faults(f);
      Observed seen;
      auto result = observe([&] { return op.run(*layer, device()); }, seen);
      keyboard->clear_faults();
      expect_one_request(op, seen, 0x22);
      EXPECT_EQ(result, failure_result(op));
      EXPECT_EQ(own_lines(seen.out),
                (std::vector<std::string>{"request_response Timeout",
                                          "Request with header: No response from device"}));
    }
  }

  // A device id the HID layer does not know: report id 0x21, no channel, nothing sent.
  void check_unknown_device(const std::vector<SingleOp>& table) {
    const VeyraDevice stranger{DeviceId{0x1234, 0x5678}};
    for (const auto& op : table) {
      SCOPED_TRACE(op.name);
      Observed seen;
      auto result = observe([&] { return op.run(*layer, stranger); }, seen);
      EXPECT_TRUE(seen.requests.empty());
      EXPECT_EQ(result, failure_result(op));
      const auto lines = own_lines(seen.out);
      ASSERT_EQ(lines.size(), 2u) << seen.out;
      EXPECT_TRUE(lines[0].starts_with("has_report_id failed: ")) << lines[0];
      EXPECT_EQ(lines[1], "No codec found for device");
    }
  }

  // --- list reads ---

  // Puts records of the command at indexes 0 .. n-1 and nothing else.
  std::vector<Bytes> fill_list(uint8_t cmd, size_t n) {
    keyboard->erase(cmd);
    std::vector<Bytes> records;
    for (size_t i = 0; i < n; ++i) {
      records.push_back(rampBytes(6 + i % 5, static_cast<uint8_t>(cmd + i)));
      keyboard->put(cmd, static_cast<uint8_t>(i), records.back());
    }
    return records;
  }

  // The list an operation should answer for the records read.
  static std::vector<Bytes> expected_list(const ListOp& op, const std::vector<Bytes>& read) {
    if (!op.counts_only) return read;
    return std::vector<Bytes>(read.size());
  }

  // Lines before the list read's own: the operation's first line, if any.
  static std::vector<std::string> with_first_line(const ListOp& op,
                                                  std::vector<std::string> lines) {
    if (op.first_line) lines.insert(lines.begin(), *op.first_line);
    return lines;
  }

  static std::vector<uint8_t> indexes_of(const std::vector<sim::SimRequest>& requests) {
    std::vector<uint8_t> out;
    for (const auto& r : requests) out.push_back(r.index);
    return out;
  }

  static std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(i));
    return out;
  }

  void check_lists(const std::vector<ListOp>& table);
};

inline void RecordCommandFixture::check_lists(const std::vector<ListOp>& table) {
  start_timing_out();  // a fresh TKL keyboard: unanswered indexes among answered ones
  for (const auto& op : table) {
    SCOPED_TRACE(op.name);
    const std::string cmd = hex_byte(op.cmd);
    {
      SCOPED_TRACE("ends where the keyboard refuses an index");
      const auto records = fill_list(op.cmd, 5);
      Observed seen;
      const auto list = observe([&] { return op.run(*layer, device()); }, seen);
      EXPECT_EQ(list, expected_list(op, records));
      EXPECT_EQ(indexes_of(seen.requests), counting(6));
      for (const auto& r : seen.requests) {
        EXPECT_EQ(r.report_id, 0x22);
        EXPECT_EQ(r.cmd, op.cmd);
        EXPECT_TRUE(r.payload.empty());
      }
      EXPECT_EQ(own_lines(seen.out),
                with_first_line(op, {"Request all index: Response from device with bad status " +
                                         cmd + " 05 10",
                                     "Request all index: Done with 5 elements"}));
    }
    {
      SCOPED_TRACE("a refused first reply gives nothing");
      fill_list(op.cmd, 5);
      sim::SimFaults f;
      f.cmd = op.cmd;
      f.refuse_status = 4;
      f.count = 1;
      keyboard->set_faults(f);
      Observed seen;
      const auto list = observe([&] { return op.run(*layer, device()); }, seen);
      keyboard->clear_faults();
      EXPECT_TRUE(list.empty());
      EXPECT_EQ(seen.requests.size(), 1u);
      EXPECT_EQ(own_lines(seen.out),
                with_first_line(op, {"Request all index: Response from device with bad status " +
                                         cmd + " 00 04",
                                     "Request all index: Done with 0 elements"}));
    }
    {
      SCOPED_TRACE("status 2 and 3 count like 0");
      auto records = fill_list(op.cmd, 4);
      for (uint8_t status : {uint8_t{2}, uint8_t{3}}) {
        sim::SimFaults f;
        f.cmd = op.cmd;
        f.index = 1;
        f.refuse_status = status;  // an accepted status with an empty payload
        f.count = 1;
        keyboard->set_faults(f);
        const auto list = op.run(*layer, device());
        keyboard->clear_faults();
        auto expected = records;
        expected[1] = Bytes{};
        EXPECT_EQ(list, expected_list(op, expected)) << int{status};
      }
    }
    {
      SCOPED_TRACE("an index unanswered twice, then answered");
      const auto records = fill_list(op.cmd, 5);
      sim::SimFaults f;
      f.cmd = op.cmd;
      f.index = 3;
      f.drop = true;
      f.count = 2;
      keyboard->set_faults(f);
      Observed seen;
      const auto list = observe([&] { return op.run(*layer, device()); }, seen);
      keyboard->clear_faults();
      EXPECT_EQ(list, expected_list(op, records)) << "index 3 once";
      EXPECT_EQ(indexes_of(seen.requests), (std::vector<uint8_t>{0, 1, 2, 3, 3, 3, 4, 5}));
    }
    {
      SCOPED_TRACE("an index unanswered eight times keeps what was read");
      const auto records = fill_list(op.cmd, 5);
      sim::SimFaults f;
      f.cmd = op.cmd;
      f.index = 3;
      f.drop = true;
      keyboard->set_faults(f);
      Observed seen;
      const auto list = observe([&] { return op.run(*layer, device()); }, seen);
      keyboard->clear_faults();
      EXPECT_EQ(list, expected_list(op, {records[0], records[1], records[2]}));
      EXPECT_EQ(indexes_of(seen.requests), (std::vector<uint8_t>{0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3}))
          << "no ninth attempt";
      std::vector<std::string> lines;
      for (int i = 0; i < 8; ++i) {
        lines.push_back("request_response Timeout");
        lines.push_back("Request with header: No response from device");
        lines.push_back("Request all index: No response from device " + cmd + " 03");
      }
      lines.push_back("Request all index: Too many consecutive failures for cmd " + cmd);
      lines.push_back("Request all index: Done with 3 elements");
      EXPECT_EQ(lines_text(own_lines(seen.out)), lines_text(with_first_line(op, lines)));
    }
    {
      SCOPED_TRACE("every index answered: 255 entries, index 255 never asked");
      const auto records = fill_list(op.cmd, 256);
      Observed seen;
      const auto list = observe([&] { return op.run(*layer, device()); }, seen);
      const std::vector<Bytes> first_255(records.begin(), records.begin() + 255);
      EXPECT_EQ(list, expected_list(op, first_255));
      EXPECT_EQ(indexes_of(seen.requests), counting(255));
      EXPECT_EQ(own_lines(seen.out),
                with_first_line(op, {"Request all index: Reached end of index " + cmd + " ",
                                     "Request all index: Done with 255 elements"}));
    }
    {
      SCOPED_TRACE("a device without a channel: eight attempts at index 0");
      const VeyraDevice stranger{DeviceId{0x1234, 0x5678}};
      Observed seen;
      const auto list = observe([&] { return op.run(*layer, stranger); }, seen);
      EXPECT_TRUE(list.empty());
      EXPECT_TRUE(seen.requests.empty());
      const auto lines = own_lines(seen.out);
      size_t no_codec = 0;
      for (const auto& l : lines) no_codec += l == "No codec found for device" ? 1u : 0u;
      EXPECT_EQ(no_codec, 8u);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "Request all index: Done with 0 elements");
    }
  }
}

// The rules every record write keeps, whatever its record type.
class WriteRules : public RecordCommandFixture {
 protected:
  void check_writes(const std::vector<WriteOp>& table) {
    for (const auto& op : table) {
      SCOPED_TRACE(op.name);
      {
        SCOPED_TRACE("the result is the keyboard's echo in a buffer of its own");
        const Bytes original = rampBytes(12, op.cmd);
        const RwBytes argument = RwBytes::new_(original);
        auto echo = op.run(*layer, device(), argument);
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->into_vec().value(), original);
        EXPECT_FALSE(echo->shares_buffer_with(argument));
        ASSERT_TRUE(echo->u8(0, 0xEE));
        EXPECT_EQ(argument.into_vec().value(), original) << "the argument is left alone";
      }
      {
        SCOPED_TRACE("a view over part of a larger buffer sends only the viewed bytes");
        const RwBytes whole = RwBytes::new_(rampBytes(30, 1));
        const RwBytes part = whole.ref_at(10, 8).value();
        const size_t before = keyboard->request_count();
        auto echo = op.run(*layer, device(), part);
        ASSERT_TRUE(echo);
        ASSERT_EQ(keyboard->request_count(), before + 1);
        EXPECT_EQ(keyboard->requests().back().payload, rampBytes(8, 11));
        EXPECT_EQ(keyboard->requests().back().index, op.index);
        EXPECT_EQ(echo->into_vec().value(), rampBytes(8, 11));
      }
      {
        SCOPED_TRACE("an echo longer than the record: the bytes past it are not the record written");
        const Bytes original = rampBytes(12, op.cmd);
        sim::SimFaults f;
        f.extra_payload = 8;
        f.count = 1;
        keyboard->set_faults(f);
        auto echo = op.run(*layer, device(), RwBytes::new_(original));
        keyboard->clear_faults();
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->into_vec().value(), original);
        EXPECT_EQ(keyboard->get(op.cmd, op.index), original) << "the keyboard holds what was sent";
      }
      {
        SCOPED_TRACE("an echo cut short of the record is no echo: the write gives nothing");
        sim::SimFaults f;
        f.short_payload = 11;
        f.count = 1;
        keyboard->set_faults(f);
        testing::internal::CaptureStdout();
        auto echo = op.run(*layer, device(), RwBytes::new_(rampBytes(12, op.cmd)));
        const std::string out = testing::internal::GetCapturedStdout();
        keyboard->clear_faults();
        EXPECT_FALSE(echo);
        EXPECT_NE(out.find("Echo cut short: " + hex_byte(op.cmd) + " " + hex_byte(op.index) +
                           " 11 of 12 bytes"),
                  std::string::npos)
            << out;
      }
      {
        SCOPED_TRACE("an empty record sends the read's request");
        const Bytes stored = rampBytes(9, 0x40);
        keyboard->put(op.cmd, op.index, stored);
        auto reply = op.run(*layer, device(), RwBytes());
        ASSERT_TRUE(reply);
        EXPECT_TRUE(keyboard->requests().back().payload.empty());
        EXPECT_EQ(reply->into_vec().value(), stored) << "whatever the keyboard answers a read";
      }
      {
        SCOPED_TRACE("a view that leaves its buffer fails the call and sends nothing");
        const RwBytes broken(std::make_shared<ByteBuffer>(rampBytes(4, 0)), 2, 8);
        const size_t before = keyboard->request_count();
        try {
          (void)op.run(*layer, device(), broken);
          ADD_FAILURE() << "no internal failure";
        } catch (const Panic& e) {
          EXPECT_EQ(std::string(e.what()).rfind("Index out of bounds for bytes: ", 0), 0u)
              << e.what();
        }
        EXPECT_EQ(keyboard->request_count(), before);
      }
    }
  }
};

}  // namespace quillon::test
