// Report writes measured against the descriptor, failing and stalled writes, and reports
// read from the keyboard reaching the report listeners.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "hid/hid_fixture.h"

namespace quillon::test {
namespace {

using ::testing::HasSubstr;
using Event = ConnectionRecorder::Event;

class ReportIo : public HidFixture {
 protected:
  void SetUp() override {
    HidFixture::SetUp();
    // One keyboard: 0x21/0x22 on its first interface, an input-only report 0x30 and a feature
    // report 0x31 on its second.
    plug("A", {sim::InterfaceConfig{},
               interface_with(sim::vendor_descriptor({{0x02, 63, 63, 0}, {0x30, 7, 0, 0}, {0x31, 0, 0, 7}}))});
    refresh();
    id = only_id();
    iface = bus->interface(0, 0);
  }
  DeviceId id;
  std::shared_ptr<sim::SimInterface> iface;
};

// How often `line` appears as a whole line in `out` (the readers print lines of their own).
size_t count_lines(const std::string& out, const std::string& line) {
  size_t count = 0;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (out.compare(start, end - start, line) == 0) ++count;
    start = end + 1;
  }
  return count;
}

std::vector<uint8_t> report(std::initializer_list<uint8_t> head, size_t size) {
  std::vector<uint8_t> out(head);
  out.resize(size, 0);
  return out;
}

TEST_F(ReportIo, WritesAreMeasuredAgainstTheDescriptor) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<std::vector<uint8_t>> written;  // nothing: refused with `error`
    const char* error;
  };
  std::vector<uint8_t> full(64, 0xAB);
  full[0] = 0x21;
  std::vector<uint8_t> too_long(65, 1);
  too_long[0] = 0x21;
  const Case cases[] = {
      {"declared size: unchanged", full, full, ""},
      {"shorter: zero-padded", {0x21, 1, 2, 3}, report({0x21, 1, 2, 3}, 64), ""},
      {"report id only", {0x22}, report({0x22}, 1024), ""},
      {"longer", too_long, std::nullopt, "Data size too large max: 64, got: 65"},
      {"empty", {}, std::nullopt, "Data cannot be empty"},
      {"input-only report id", {0x30, 1}, std::nullopt, "Report id not found"},
      {"feature report id", {0x31, 1}, std::nullopt, "Report id not found"},
      {"undeclared report id", {0x05, 1}, std::nullopt, "Report id not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = iface->write_count();
    auto written = host->write_report(id, c.bytes);
    if (c.written) {
      ASSERT_TRUE(written.ok()) << written.error().details;
      ASSERT_EQ(iface->write_count(), before + 1);
      EXPECT_EQ(iface->written_reports().back(), *c.written);
    } else {
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error().details, c.error);
      EXPECT_EQ(iface->write_count(), before);
    }
  }
  EXPECT_EQ(host->write_report(DeviceId{9, 9}, {0x21}).error().details, "Device not found");
  EXPECT_TRUE(host->device_available(id)) << "refused writes leave the keyboard listed";
  // Report 2 lives on the second interface.
  ASSERT_TRUE(host->write_report(id, {0x02, 7}).ok());
  EXPECT_EQ(bus->interface(0, 1)->written_reports().back(), report({0x02, 7}, 64));
}

TEST_F(ReportIo, WriteRecordHoldsTheLatestAndCountsEveryWrite) {
  // Each report carries its number in bytes 1 and 2.
  constexpr size_t kHeld = sim::SimInterface::kWriteRecordCapacity;
  constexpr size_t kWrites = kHeld + 5;
  for (size_t n = 0; n < kWrites; ++n) {
    const std::vector<uint8_t> bytes = {0x21, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    ASSERT_TRUE(host->write_report(id, bytes).ok()) << n;
  }
  const auto numbers = [](const std::vector<std::vector<uint8_t>>& written) {
    std::vector<size_t> out;
    for (const auto& r : written) out.push_back(r.at(1) | size_t{r.at(2)} << 8);
    return out;
  };
  EXPECT_EQ(iface->write_count(), kWrites) << "the count is of every write";
  EXPECT_TRUE(iface->wait_for_writes(kWrites, 0ms));
  EXPECT_FALSE(iface->wait_for_writes(kWrites + 1, 0ms));
  const auto held = numbers(iface->written_reports());
  ASSERT_EQ(held.size(), kHeld);
  EXPECT_EQ(held.front(), 5u);
  EXPECT_EQ(held.back(), kWrites - 1);
  EXPECT_EQ(numbers(iface->written_reports_since(0)), held) << "what is still held";
  EXPECT_EQ(numbers(iface->written_reports_since(kWrites - 2)),
            (std::vector<size_t>{kWrites - 2, kWrites - 1}));
  EXPECT_TRUE(iface->written_reports_since(kWrites).empty());
}

TEST_F(ReportIo, SendReportWrapsAndPrintsTheError) {
  const HidDevice device{id};
  testing::internal::CaptureStdout();
  auto sent = device.send_report({}, *host);
  auto sliced = hid_api::hid_device_send_report_slice(device, std::span<const uint8_t>(), *host);
  const auto out = testing::internal::GetCapturedStdout();
  const std::string rendering = "HidError { details: \"Data cannot be empty\" }";
  EXPECT_EQ(sent.error().details, rendering);
  EXPECT_EQ(sliced.error().details, rendering);
  EXPECT_EQ(count_lines(out, "send_report failed: " + rendering), 2u);

  const std::vector<uint8_t> bytes = {0x21, 9, 8, 7};
  ASSERT_TRUE(hid_api::hid_device_send_report(device, bytes, *host).ok());
  ASSERT_TRUE(hid_api::hid_device_send_report_slice(device, bytes, *host).ok());
  const auto written = iface->written_reports();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], written[1]);

  testing::internal::CaptureStdout();
  EXPECT_FALSE((HidDevice{DeviceId{1, 1}}).has_report_id(0x21, *host));
  EXPECT_EQ(count_lines(testing::internal::GetCapturedStdout(),
                        "has_report_id failed: HidError { details: \"Device not found in device list\" }"),
            1u);

  testing::internal::CaptureStdout();
  EXPECT_EQ(hid_api::hid_device_send_firmware(device, {1, 2, 3}, 1, 2, 3, 4, 5, 6, [](double) { FAIL(); }), 0u);
  EXPECT_EQ(count_lines(testing::internal::GetCapturedStdout(),
                        "Send firmware intended for quick firmware transfer on web. This is not "
                        "supposed to be called on desktop"),
            1u);
}

TEST_F(ReportIo, FailedWriteRemovesTheKeyboard) {
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  iface->set_write_fault(sim::WriteFault::Fail);
  testing::internal::CaptureStdout();
  auto sent = HidDevice{id}.send_report({0x21, 1}, *host);
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sent.error().details, "HidError { details: \"Failed to write report\" }");
  // In order: the library's error, the removal, then the caller's failure line.
  const auto failed = out.find("Failed to write report: sim: write failed");
  const auto removed = out.find("Device removed");
  const auto reported = out.find("send_report failed: ");
  ASSERT_NE(failed, std::string::npos);
  ASSERT_NE(removed, std::string::npos);
  ASSERT_NE(reported, std::string::npos);
  EXPECT_LT(failed, removed);
  EXPECT_LT(removed, reported);
  EXPECT_EQ(connections.events().back(), (Event{id, false}));
  EXPECT_FALSE(host->device_available(id));
  EXPECT_EQ(host->write_report(id, {0x21}).error().details, "Device not found");
}

// Writes until the writer thread is inside a stalled write; every one of them times out.
// (A write that gives up before the writer took it up is never made, so the stalled one is
// whichever the writer started first.)
uint8_t stall_a_write(sim::SimInterface& iface, HidHost& host, DeviceId id) {
  uint8_t n = 0;
  while (iface.stalled_writes() == 0 && n < 100) {
    ++n;
    const auto started = std::chrono::steady_clock::now();
    auto sent = HidDevice{id}.send_report_within({0x21, n}, 30ms, host);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(!sent.ok() && sent.error().timed_out);
    EXPECT_GE(waited, 30ms);
    EXPECT_LT(waited, 1000ms);
    iface.wait_for_stalled_writes(1, 20ms);
  }
  EXPECT_EQ(iface.stalled_writes(), 1u);
  return n;
}

TEST_F(ReportIo, StalledWriteHitsTheLimit) {
  iface->set_write_fault(sim::WriteFault::Stall);
  const uint8_t tried = stall_a_write(*iface, *host, id);

  // A write queued behind the stalled one gives up too, and is never made afterwards.
  auto queued = HidDevice{id}.send_report_within({0x21, 0xF0}, 20ms, *host);
  EXPECT_TRUE(queued.error().timed_out);
  iface->set_write_fault(sim::WriteFault::None);
  iface->release_stalled_writes();
  ASSERT_TRUE(host->write_report_within(id, {0x21, 0xF1}, budget(5000ms)).ok());
  const auto written = iface->written_reports();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_GE(written[0][1], 1);
  EXPECT_LE(written[0][1], tried);
  EXPECT_EQ(written[1][1], 0xF1);
  EXPECT_TRUE(host->device_available(id)) << "a time-out is no failure of the keyboard";
}

TEST_F(ReportIo, AbandonedWriteThatFailsStillRemovesTheKeyboard) {
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  iface->set_write_fault(sim::WriteFault::Stall);
  stall_a_write(*iface, *host, id);
  bus->unplug(0);  // the stalled write now fails, with nobody waiting for it
  ASSERT_TRUE(eventually([&] { return !host->device_available(id); }));
  ASSERT_TRUE(connections.wait_for_count(2));
  EXPECT_EQ(connections.events()[1], (Event{id, false}));
}

TEST_F(ReportIo, InputReportsReachEveryListenerInOrder) {
  const HidDevice device{id};
  ASSERT_TRUE(device.add_report_listener(reports.listener(), *host).ok());
  ASSERT_TRUE(device.add_report_listener(reports2.listener(), *host).ok());
  const std::vector<uint8_t> big(1024, 0x5A);
  iface->push_input({0x21, 1, 2, 3});
  iface->push_input(big);
  bus->interface(0, 1)->push_input({0x30, 4});
  ASSERT_TRUE(reports.wait_for_count(3));
  ASSERT_TRUE(reports2.wait_for_count(3));
  // Each interface has a reader of its own: their reports interleave in any way, but each
  // listener gets every report, and those of one interface in their order.
  std::vector<std::vector<uint8_t>> expected = {{0x21, 1, 2, 3}, big, {0x30, 4}};
  std::sort(expected.begin(), expected.end());
  for (const auto* recorder : {&reports, &reports2}) {
    auto got = recorder->reports();
    std::vector<std::vector<uint8_t>> first_interface;
    for (const auto& r : got) {
      if (r[0] != 0x30) first_interface.push_back(r);
    }
    EXPECT_EQ(first_interface, (std::vector<std::vector<uint8_t>>{{0x21, 1, 2, 3}, big}));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
}

TEST_F(ReportIo, ThrowingReportListenerDoesNotStopTheReader) {
  const HidDevice device{id};
  std::atomic<int> thrown{0};
  auto thrower = std::make_shared<const std::function<void(DeviceId, std::vector<uint8_t>)>>(
      [&](DeviceId, std::vector<uint8_t>) {
        ++thrown;
        throw std::runtime_error("listener broke");
      });
  ASSERT_TRUE(device.add_report_listener(thrower, *host).ok());
  ASSERT_TRUE(device.add_report_listener(reports.listener(), *host).ok());
  iface->push_input({0x21, 1});
  iface->push_input({0x21, 2});
  ASSERT_TRUE(reports.wait_for_count(2));
  EXPECT_EQ(thrown.load(), 2);
  EXPECT_EQ(reports.reports()[1], (std::vector<uint8_t>{0x21, 2}));

  // Removed, it hears nothing more; removing what is not there succeeds.
  ASSERT_TRUE(device.remove_report_listener(thrower, *host).ok());
  ASSERT_TRUE(device.remove_report_listener(thrower, *host).ok());
  ASSERT_TRUE((HidDevice{DeviceId{5, 5}}).remove_report_listener(thrower, *host).ok());
  iface->push_input({0x21, 3});
  ASSERT_TRUE(reports.wait_for_count(3));
  EXPECT_EQ(thrown.load(), 2);
}

TEST_F(ReportIo, ReportListenersAreKeptPerId) {
  // A listener for an id that is not (yet) listed is kept and hears that id's reports.
  const DeviceId later{7, 7};
  ASSERT_TRUE(host->add_report_listener(later, reports.listener()).ok());
  host->notify_report_listeners(later, {0x21, 9});
  ASSERT_TRUE(reports.wait_for_count(1));
  EXPECT_EQ(reports.reports(), (std::vector<std::vector<uint8_t>>{{0x21, 9}}));

  // One object added twice is called twice; one removal takes one entry out.
  auto listener = reports2.listener();
  ASSERT_TRUE(host->add_report_listener(id, listener).ok());
  ASSERT_TRUE(host->add_report_listener(id, listener).ok());
  iface->push_input({0x21, 2});
  ASSERT_TRUE(reports2.wait_for_count(2));
  ASSERT_TRUE(host->remove_report_listener(id, listener).ok());
  iface->push_input({0x21, 3});
  ASSERT_TRUE(reports2.wait_for_count(3));
  EXPECT_FALSE(reports2.wait_for_count(4, 20ms));
}

TEST_F(ReportIo, PeerAnswersWrites) {
  // The simulated keyboard's place: answer each written report with an input report.
  std::weak_ptr<sim::SimInterface> weak = iface;
  iface->set_peer([weak](std::span<const uint8_t> written) {
    if (auto i = weak.lock()) i->push_input({written[0], static_cast<uint8_t>(written[1] + 1)});
  });
  ASSERT_TRUE(HidDevice{id}.add_report_listener(reports.listener(), *host).ok());
  for (uint8_t n = 0; n < 20; ++n) {
    ASSERT_TRUE(HidDevice{id}.send_report_within({0x22, n}, budget(5000ms), *host).ok());
    ASSERT_TRUE(reports.wait_for_count(n + 1u));
    EXPECT_EQ(reports.reports().back(), (std::vector<uint8_t>{0x22, static_cast<uint8_t>(n + 1)}));
  }
}

TEST_F(ReportIo, AnswersInStepAreHandledBeforeTheWriteReturns) {
  // Two input reports answer each write, each a millisecond in transfer; the listener has
  // both once the write went out.
  iface->set_latency(1ms);
  std::weak_ptr<sim::SimInterface> weak = iface;
  iface->set_peer([weak](std::span<const uint8_t> written) {
    auto i = weak.lock();
    if (!i || written[1] == 0xFF) return;
    i->push_input({written[0], written[1]});
    i->push_input({written[0], static_cast<uint8_t>(written[1] + 1)});
  });
  bus->set_answers_in_step(true);
  ASSERT_TRUE(HidDevice{id}.add_report_listener(reports.listener(), *host).ok());
  for (uint8_t n = 0; n < 40; n += 2) {
    ASSERT_TRUE(HidDevice{id}.send_report_within({0x22, n}, budget(5000ms), *host).ok());
    ASSERT_EQ(reports.reports().size(), n + 2u);
    EXPECT_EQ(reports.reports().back(), (std::vector<uint8_t>{0x22, static_cast<uint8_t>(n + 1)}));
  }
  // A write that gets no answer does not wait for one.
  ASSERT_TRUE(HidDevice{id}.send_report_within({0x22, 0xFF}, budget(5000ms), *host).ok());
  EXPECT_EQ(reports.reports().size(), 40u);
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// The reader waits for input on a clock that only the test moves: whatever ends its wait is
// the report itself (or a stop), never its time-out.
class WaitingReader : public HidFixture {
 protected:
  void SetUp() override {
    HidFixture::SetUp();
    plug("R");
    iface = bus->interface(0, 0);
    iface->use_manual_clock();
    refresh();
    id = only_id();
    ASSERT_TRUE(host->add_report_listener(id, reports.listener()).ok());
    ASSERT_TRUE(iface->wait_for_waiting_reads(1, 5s));
  }
  std::shared_ptr<sim::SimInterface> iface;
  DeviceId id;
};

TEST_F(WaitingReader, DeliversAReportPushedDuringItsWait) {
  for (uint8_t n = 1; n <= 3; ++n) {
    iface->push_input({0x21, n});
    ASSERT_TRUE(reports.wait_for_count(n));
    ASSERT_TRUE(iface->wait_for_waiting_reads(1, 5s));
  }
  EXPECT_EQ(reports.reports(), (std::vector<std::vector<uint8_t>>{{0x21, 1}, {0x21, 2}, {0x21, 3}}));
  EXPECT_EQ(iface->empty_reads(), 0u) << "no read ended without its report";
}

TEST_F(WaitingReader, WritesGoOutWhileItWaits) {
  for (int n = 0; n < 3; ++n) {
    auto written = host->write_report_within(id, {0x21, 0x13}, budget(5000ms));
    ASSERT_TRUE(written.ok()) << written.error().error.details;
  }
  EXPECT_EQ(iface->write_count(), 3u);
  EXPECT_EQ(iface->waiting_reads(), 1u) << "the reader's wait went on meanwhile";
  EXPECT_EQ(iface->empty_reads(), 0u);
}

TEST_F(WaitingReader, SeesItsKeyboardRemoved) {
  ConnectionRecorder heard;
  ASSERT_TRUE(host->sub_connection_changed(heard.listener()).ok());
  ASSERT_TRUE(host->remove_device(id).ok());
  EXPECT_TRUE(eventually([&] { return host->running_reader_count() == 0; }));
  EXPECT_EQ(heard.events().back(), (ConnectionRecorder::Event{id, false}));
}

TEST_F(WaitingReader, SeesItsKeyboardUnplugged) {
  ConnectionRecorder heard;
  ASSERT_TRUE(host->sub_connection_changed(heard.listener()).ok());
  bus->unplug(0);
  ASSERT_TRUE(heard.wait_for_count(2));
  EXPECT_EQ(heard.events()[1], (ConnectionRecorder::Event{id, false}));
  EXPECT_TRUE(eventually([&] { return host->running_reader_count() == 0; }));
}

TEST_F(WaitingReader, EndsWithItsHost) {
  const auto started = std::chrono::steady_clock::now();
  host.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the wait ends when the host stops";
  EXPECT_EQ(iface->waiting_reads(), 0u);
}

}  // namespace
}  // namespace quillon::test
