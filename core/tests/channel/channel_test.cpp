// The device channel through the simulated bus and the simulated keyboard.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "counting_bytes.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<uint8_t>;


Bytes bytes_of(const RwBytes& view) { return view.into_vec().value(); }

// Matches anywhere in the captured output, so unrelated lines around the expected text do no harm.
// Where the expected text holds a newline, it also pins where a line ends or that two lines follow
// each other directly.
bool contains(const std::string& out, const std::string& what) {
  return out.find(what) != std::string::npos;
}

// A read is a request with an empty payload, so one packet carries it. The logged header has 04 in
// byte 4 for no payload bytes at all; the packets of WriteOf57BytesGoesAsTwoPackets show the same
// byte growing with the payload.
TEST_F(ChannelFixture, SingleRecordRead) {
  testing::internal::CaptureStdout();
  auto reply = read(0x00, 0);
  // The capture ends before the first ASSERT: a failed ASSERT returns at once, and googletest
  // allows only one stdout capture at a time, so one left open would upset the next test that
  // starts its own.
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ(bytes_of(reply->payload), *keyboard->get(0x00, 0));
  EXPECT_EQ(reply->status().value(), 0);
  const auto requests = keyboard->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].packets, 1u);
  EXPECT_TRUE(requests[0].payload.empty());
  EXPECT_TRUE(contains(out, "Sending report: [21, 13, 25, 13, 04, 00, 00, 00] []\n")) << out;
}

// A 64-byte report has an 8-byte header and room for 56 payload bytes, so 57 bytes are the
// shortest payload that needs a second packet.
TEST_F(ChannelFixture, WriteOf57BytesGoesAsTwoPackets) {
  const Bytes record = seq(57, 1);
  auto reply = layer->request(id, 0x21, 0x10, 5, RwBytes::new_(record));
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(bytes_of(reply->payload), record);  // echoed
  const auto written = bus->interface(number, 0)->written_reports();
  ASSERT_EQ(written.size(), 2u);
  // Byte 4 counts the packet's payload plus 4: 56 + 4 = 0x3C in the full first packet and 1 + 4 =
  // 0x05 in the second.
  EXPECT_EQ(written[0][4], 0x3C);
  EXPECT_EQ(written[0][5], 0x04);
  EXPECT_EQ(written[1][4], 0x05);
  // Offset 8 is the first payload byte after the header. The second packet carries just the last
  // byte of the record, the 57th, whose value in this sequence is 57.
  EXPECT_EQ(written[1][8], 57);
  EXPECT_EQ(keyboard->requests().at(0).packets, 2u);
  EXPECT_EQ(*keyboard->get(0x10, 5), record);
}

TEST_F(ChannelFixture, JoinsAThreePacketReply) {
  // At 56 payload bytes a packet, 150 bytes split into 56 + 56 + 38, which gives a first, a middle
  // and a last packet to join.
  const Bytes record = seq(150, 3);
  keyboard->put(0x1C, 0, record);
  auto reply = read(0x1C, 0);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(bytes_of(reply->payload), record);
  // The same over the 1024-byte report: one packet.
  auto big = read(0x1C, 0, 0x22);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(bytes_of(big->payload), record);
}

// Statuses 0, 2 and 3 give a record, while 4, 16 and 63 give none although a reply came. Status 1
// also ends without a record, but by time-out, since the channel goes on waiting for the rest of
// the reply.
TEST_F(ChannelFixture, RequestPayloadJudgesTheStatus) {
  start_timing_out();  // status 1 says more packets follow: that request waits in vain
  struct Case {
    uint8_t status;
    bool accepted;
  };
  for (Case c : {Case{0, true}, Case{2, true}, Case{3, true}, Case{1, false}, Case{4, false},
                 Case{16, false}, Case{63, false}}) {
    SCOPED_TRACE(int{c.status});
    sim::SimFaults f;
    f.refuse_status = c.status;
    keyboard->set_faults(f);
    auto record = layer->request_payload(id, 0x21, kRequestEcho, 0x00, 0, RwBytes());
    EXPECT_EQ(record.has_value(), c.accepted);
    if (record) {
      EXPECT_EQ(record->len(), 0u);  // an empty accepted reply is a record
    }
  }
}

// The list length is not asked for beforehand: indexes are read upwards from 0 until the keyboard
// refuses one. Here 0 to 86 answer and 87 (0x57) is refused with status 0x10, which is what the
// logged "10 57 10" shows as command, index and status.
TEST_F(ChannelFixture, ListReadsEndAtTheRefusedIndex) {
  testing::internal::CaptureStdout();
  const auto keys = layer->request_all_index(id, 0x21, 0x10);
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(keys.size(), 87u);
  EXPECT_EQ(bytes_of(keys[86]), *keyboard->get(0x10, 86));
  EXPECT_TRUE(contains(out, "Request all index: Response from device with bad status 10 57 10\n"));
  EXPECT_TRUE(contains(out, "Request all index: Done with 87 elements\n"));
  // 87 answered reads plus the refused one that ended the list.
  EXPECT_EQ(keyboard->request_count(), 88u);

  // With no record left under the command, index 0 is already refused, and the result is an empty
  // list.
  keyboard->erase(0x11);
  EXPECT_TRUE(layer->request_all_index(id, 0x21, 0x11).empty());
}

// Finds the limit from both sides. With seven lost replies the eighth try at index 0 is answered
// and the list goes on; with eight lost the read gives up, although a ninth try would have been
// answered.
TEST_F(ChannelFixture, ListReadsRetryAnIndexSevenTimes) {
  start_timing_out();
  keyboard->erase(0x10);
  // Each record holds its own index, and five of them are enough to show that the read continues
  // normally after the retries.
  for (uint8_t i = 0; i < 5; ++i) keyboard->put(0x10, i, {i});
  sim::SimFaults f;
  // The fault is limited to this command and to a number of requests, so it wears off by itself
  // and the tries after it get real answers.
  f.cmd = 0x10;
  f.count = 7;
  f.drop = true;
  keyboard->set_faults(f);
  testing::internal::CaptureStdout();
  auto list = layer->request_all_index(id, 0x21, 0x10);
  EXPECT_EQ(list.size(), 5u) << "seven lost replies at index 0, then the whole list";

  // The first seven losses are used up by now, so setting the faults again starts a new count of
  // eight for the second list read.
  f.count = 8;
  keyboard->set_faults(f);
  list = layer->request_all_index(id, 0x21, 0x10);
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(contains(out, "Request all index: Too many consecutive failures for cmd 10\n"));
  EXPECT_TRUE(contains(out, "Request all index: No response from device 10 00\n"));
}

// All 256 indexes hold a record, so no refusal can end the list. The read stops by itself after
// index 0xFE: 255 elements from 255 requests, and index 0xFF is never asked for.
TEST_F(ChannelFixture, ListReadStopsBeforeIndexFF) {
  keyboard->erase(0x2A);
  for (int i = 0; i < 256; ++i) keyboard->put(0x2A, static_cast<uint8_t>(i), {1});
  testing::internal::CaptureStdout();
  const auto list = layer->request_all_index(id, 0x22, 0x2A);
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(list.size(), 255u);
  EXPECT_TRUE(contains(out, "Request all index: Reached end of index 2A \n"));
  EXPECT_EQ(keyboard->request_count(), 255u);
}

// For texts the reply's status is the encoding byte, not a verdict in the sense of
// request_payload: the text stored with 4 is delivered here, whereas RequestPayloadJudgesTheStatus
// shows a plain record with status 4 being refused.
TEST_F(ChannelFixture, TextRequestsCarryTheEncodingByte) {
  keyboard->put(0x17, 1, {0x68, 0x69, 0}, 4);  // a UTF-8 text
  const auto texts = layer->request_all_index_text(id, 0x21, 0x17);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].auto_accessor_get_encoding_byte(), 3);
  EXPECT_EQ(texts[1].auto_accessor_get_encoding_byte(), 4);
  EXPECT_EQ(StringContent(texts[1]).str(), "hi");

  // A write: the last packet's status is the encoding byte, which the keyboard echoes.
  auto name = layer->request_payload_text(id, 0x21, kRequestEcho, 0x17, 2,
                                          StringContent(RwBytes::new_({0x41, 0}), 2));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->auto_accessor_get_encoding_byte(), 2);
  EXPECT_EQ(keyboard->requests().back().status, 2);

  // Encoding byte 5 is rejected while the request is being framed, before anything is written. The
  // unchanged request count and the empty waiter queue show that the failed request leaves no
  // trace for later ones.
  const size_t before = keyboard->request_count();
  testing::internal::CaptureStdout();
  auto refused = layer->request_payload_text(id, 0x21, kRequestEcho, 0x17, 2,
                                             StringContent(RwBytes::new_({0x41, 0}), 5));
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(refused);
  EXPECT_TRUE(contains(out, "Request with header: Encode report failed: Bad encoding byte in "
                            "StringContent\n"));
  EXPECT_EQ(keyboard->request_count(), before);
  EXPECT_EQ(layer->queued_waiters(id, {0x21, 0x17, 2}).value(), 0u)
      << "a request that cannot be framed queues no waiter";
}

// Starts the fixture again with default timings, because its usual ones replace the reply wait
// with a much longer one. The lower bound is exact, while the upper one leaves room for a slow
// machine.
TEST_F(ChannelFixture, ReplyWaitIs800MsByDefault) {
  start(sim::Model::Sixty, ChannelTimings{});
  EXPECT_EQ(layer->timings().reply_wait, 800ms);
  sim::SimFaults f;
  f.drop = true;
  keyboard->set_faults(f);
  testing::internal::CaptureStdout();
  const auto t0 = std::chrono::steady_clock::now();
  auto reply = read(0x00, 0);
  const auto waited = std::chrono::steady_clock::now() - t0;
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, CodecError::Kind::RequestResponseTimeout);
  EXPECT_GE(waited, 800ms);
  EXPECT_LT(waited, 800ms + budget(2500ms)) << "not a much longer wait";
  EXPECT_TRUE(contains(out, "request_response Timeout\nRequest with header: No response from device\n"));

  // An injected wait ends the request long before the layer's own, here the fixture's
  // seconds.
  start(sim::Model::Sixty, channel_timings());
  // start() has built a new simulated keyboard, so the fault set on the earlier one is gone and
  // must be set again.
  keyboard->set_faults(f);
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_FALSE(layer->request(id, 0x21, 0x00, 0, RwBytes(), 30ms).ok());
  const auto injected = std::chrono::steady_clock::now() - t1;
  EXPECT_GE(injected, 30ms);
  // The layer's own wait is still the long one here, so ending within half of it shows that the 30
  // ms passed to the request took its place.
  EXPECT_LT(injected, channel_timings().reply_wait / 2);
}

// A waiter is found by report id, command and index together. The dropped reply keeps the request
// of index 6 waiting, so the test can feed it a reply for index 7 first and its own afterwards.
TEST_F(ChannelFixture, ReplyWithAnotherIndexDoesNotComplete) {
  keyboard->put(0x10, 6, {6});
  sim::SimFaults f;
  f.drop = true;
  f.count = 1;
  keyboard->set_faults(f);
  std::atomic<bool> done{false};
  std::optional<Result<Reply, CodecError>> answer;
  std::thread requester([&] {
    answer = read(0x10, 6);
    done = true;
  });
  // The request must have reached the keyboard before replies are sent by hand, since a reply that
  // arrives before its waiter is queued would find nobody to take it.
  EXPECT_TRUE(keyboard->wait_for_requests(1, budget(5000ms)));
  // The keyboard answers index 7 unasked: the request of index 6 goes on waiting.
  keyboard->send_raw(sim::frame(0x21, kRequestEcho, 0x10, 7, Bytes{7}, 0, true)[0]);
  // Without this wait the next two checks could pass merely because the reader had not yet taken
  // the reply for index 7.
  EXPECT_TRUE(wait_for_input_handled());
  EXPECT_FALSE(done);
  EXPECT_EQ(layer->queued_waiters(id, {0x21, 0x10, 6}), 1u);
  // Its own reply ends it.
  keyboard->send_raw(sim::frame(0x21, kRequestEcho, 0x10, 6, Bytes{6}, 0, true)[0]);
  // The answer is a plain variable written by the other thread, so it may be read only after the
  // join.
  requester.join();
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(bytes_of((*answer)->payload), Bytes{6});
}

// Both requests fail before anything reaches the keyboard, but with different errors: report id
// 0x20 (logged as 32) cannot be framed, and the unknown device has no open channel.
TEST_F(ChannelFixture, UnknownReportIdAndMissingChannel) {
  testing::internal::CaptureStdout();
  auto bad = layer->request(id, 0x20, 0x10, 0, RwBytes());
  auto none = layer->request(DeviceId{9, 9}, 0x21, 0x10, 0, RwBytes());
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), CodecError::unsupported_report_id(0x20));
  EXPECT_TRUE(contains(out, "Request with header: Encode report failed: Unsupported report id: 32\n"));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind, CodecError::Kind::ChannelError);
  EXPECT_TRUE(contains(out, "No codec found for device\n"));
  EXPECT_EQ(keyboard->request_count(), 0u);
}

// The 57-byte payload needs two packets, so the write that fails still has a packet behind it. The
// request reports the failed send and the interface records no write.
TEST_F(ChannelFixture, FailedWriteSendsNoLaterPacket) {
  bus->interface(number, 0)->set_write_fault(sim::WriteFault::Fail);
  testing::internal::CaptureStdout();
  auto reply = layer->request(id, 0x21, 0x10, 0, RwBytes::new_(seq(57)));
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(contains(out, "Send report failed: HidError"));
  EXPECT_TRUE(contains(out, "Request with header: Send report failed\n"));
  EXPECT_EQ(bus->interface(number, 0)->write_count(), 0u);
}

// A write that hangs ends by the write limit, shortened here to 50 ms, and counts as a failed
// send: the error is ChannelError, not the time-out kind that a missing reply gives.
TEST_F(ChannelFixture, StalledWriteTimesOut) {
  ChannelTimings timings = channel_timings();
  timings.write_limit = 50ms;
  start(sim::Model::Tkl, timings);
  bus->interface(number, 0)->set_write_fault(sim::WriteFault::Stall);
  testing::internal::CaptureStdout();
  auto reply = read(0x00, 0);
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, CodecError::Kind::ChannelError);
  EXPECT_TRUE(contains(out, "Request with header: Send report failed\n"));
  // Lets go of the write still held on the bus before TearDown takes the layer and the host apart.
  bus->interface(number, 0)->release_stalled_writes();
}

// The late reply carries {1, 1} and the stored record is {2, 2}, so the payload of the second read
// tells whether it was answered by its own reply or by the one meant for the request that had
// given up.
TEST_F(ChannelFixture, LateReplyIsStaleAndDropped) {
  keyboard->put(0x26, 0, {2, 2});
  sim::SimFaults f;
  f.drop = true;
  f.count = 1;
  keyboard->set_faults(f);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(read(0x26, 0, 0x21, kTimeoutReplyWait).ok());
  // The reply comes after the request stopped waiting for it.
  keyboard->send_raw(sim::frame(0x21, kRequestEcho, 0x26, 0, Bytes{1, 1}, 0, true)[0]);
  // The second read uses the same report id, command and index, so it starts only once no waiter
  // is queued under that key.
  ASSERT_TRUE(eventually([&] {
    return layer->queued_waiters(id, {0x21, 0x26, 0}) == 0u;
  }, budget(5000ms)));
  auto fresh = read(0x26, 0);
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(bytes_of(fresh->payload), (Bytes{2, 2}));
  EXPECT_TRUE(contains(out, "No waiter found\n"));
}

TEST_F(ChannelFixture, DoubleReplyGoesNowhere) {
  sim::SimFaults f;
  f.reply_twice = true;
  f.count = 1;
  keyboard->set_faults(f);
  keyboard->put(0x26, 0, {1});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(read(0x26, 0).ok());
  // Both replies have the same key. If the second request were sent before the duplicate was
  // handled, the duplicate could be taken for its answer, so the reader must first have dealt with
  // it while nobody was waiting.
  ASSERT_TRUE(wait_for_input_handled()) << "the duplicate too";
  keyboard->put(0x26, 0, {2});
  auto second = read(0x26, 0);
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contains(out, "No waiter found\n")) << out;
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(bytes_of(second->payload), Bytes{2}) << "the duplicate never answers a later request";
}

// Each case damages one three-packet reply in another way, then reads the same record again
// undamaged. The short reply wait is far below the age limit for partial replies, so the second
// read cannot rely on leftovers having expired: the new reply's first packet has to push them out.
TEST_F(ChannelFixture, BrokenPacketsNeverReachARequest) {
  start_timing_out();  // a broken reply is none: its request times out
  const Bytes record = seq(150, 9);
  keyboard->put(0x1C, 0, record);
  struct Case {
    const char* name;
    sim::SimFaults faults;
  };
  sim::SimFaults crc;
  crc.corrupt_checksum = true;
  sim::SimFaults first;
  first.corrupt_first_packet = true;
  sim::SimFaults last;
  last.drop_last_packet = true;
  for (auto c : {Case{"crc", crc}, Case{"first", first}, Case{"last", last}}) {
    SCOPED_TRACE(c.name);
    // One damaged reply only, so the first read times out and the second gets a whole one.
    c.faults.count = 1;
    keyboard->set_faults(c.faults);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(read(0x1C, 0).ok());
    auto next = read(0x1C, 0);
    const auto out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(bytes_of(next->payload), record) << "no stale part in front of the next reply";
    if (c.faults.corrupt_checksum) {
      EXPECT_TRUE(contains(out, "Failed to join packet: CRC error, broken packet\n"));
    }
  }
}

TEST_F(ChannelFixture, DroppedMiddlePacketLeavesTheNextReplyWhole) {
  const Bytes record = seq(150, 9);
  keyboard->put(0x1C, 0, record);
  sim::SimFaults f;
  f.drop_middle_packet = true;
  f.count = 1;
  keyboard->set_faults(f);
  testing::internal::CaptureStdout();
  auto damaged = read(0x1C, 0);
  auto next = read(0x1C, 0);
  testing::internal::GetCapturedStdout();
  // Without sequence numbers a lost middle packet cannot be seen: the first and last join.
  ASSERT_TRUE(damaged.ok());
  // The first and last packets carry 56 and 38 bytes, together 94 of the 150. The read succeeds
  // with a shortened record, so a caller cannot take success as proof of full length.
  EXPECT_EQ(damaged->payload.len(), 150u - 56u);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(bytes_of(next->payload), record);
}

// A reply labelled with another command or index is not the request's answer: the request
// takes its own when it follows, and runs out of time without it.
TEST_F(ChannelFixture, AReplyLabelledOtherwiseIsNotTheAnswer) {
  start_timing_out();
  const Bytes record = {1, 2, 3, 4};
  struct Case {
    const char* what;
    std::optional<uint8_t> cmd, index;
  };
  const Case cases[] = {{"another index", std::nullopt, uint8_t{4}},
                        {"another command", uint8_t{0x1D}, std::nullopt},
                        {"both", uint8_t{0x1D}, uint8_t{4}}};
  for (const auto& c : cases) {
    // The same wrong label is tried twice: once with the proper reply following, which must
    // complete the request, and once alone, which must leave it to time out rather than hand over
    // a stranger's payload.
    for (const bool own : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (own ? ", then its own" : ", alone"));
      sim::SimFaults f;
      // Only requests of this command are touched, and only the next one, so every round starts
      // with a keyboard that answers properly again.
      f.cmd = 0x1C;
      f.count = 1;
      f.label_cmd = c.cmd;
      f.label_index = c.index;
      f.own_reply_after = own;
      keyboard->set_faults(f);
      testing::internal::CaptureStdout();
      auto reply = layer->request(id, 0x21, 0x1C, 3, RwBytes::new_(record));
      testing::internal::GetCapturedStdout();
      if (own) {
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply->payload.into_vec().value(), record);
      } else {
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().kind, CodecError::Kind::RequestResponseTimeout);
      }
      // A time-out says nothing about whether a write took effect: the record is stored even when
      // the request fails, so a caller may not assume the old value is still there.
      EXPECT_EQ(keyboard->get(0x1C, 3), record) << "the keyboard took the record either way";
    }
  }
}

// The channel does not compare the payload's length with what the command normally returns. An
// accepted reply cut to 3 bytes arrives as 3 bytes, and checking the length is left to whoever
// decodes the record.
TEST_F(ChannelFixture, ShortPayloadIsHandedOverAsIs) {
  sim::SimFaults f;
  f.short_payload = 3;
  keyboard->set_faults(f);
  auto record = layer->request_payload(id, 0x21, kRequestEcho, 0x00, 0, RwBytes());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->len(), 3u);
}

TEST_F(ChannelFixture, ConcurrentRequestsGetTheirOwnReplies) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The pair of thread and round number is unique among all 80 requests, and the keyboard
        // echoes it. If waiters were queued in another order than their packets were written, a
        // thread would see a pair that is not its own and count it as wrong.
        const Bytes record = {static_cast<uint8_t>(t), static_cast<uint8_t>(i)};
        // One key for all: only the order of the queue matches replies to requests.
        auto reply = layer->request(id, 0x21, 0x26, 0, RwBytes::new_(record));
        if (!reply.ok()) {
          ++failed;
        } else if (bytes_of(reply->payload) != record) {
          ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(keyboard->request_count(), size_t{kThreads * kEach});
}

// The log keeps a limited number of requests while the total goes on counting. Positions given to
// requests_since are numbers in that total, not offsets into the held part, so they stay valid
// when old entries are dropped.
TEST_F(ChannelFixture, RequestLogHoldsTheLatestAndCountsEveryRequest) {
  // Each write's payload is its number, so the held requests show which ones they are.
  const auto write = [&](size_t n) {
    const Bytes record = {static_cast<uint8_t>(n)};
    ASSERT_TRUE(layer->request(id, 0x21, 0x26, 0, RwBytes::new_(record)).ok()) << n;
  };
  const auto numbers = [](const std::vector<sim::SimRequest>& log) {
    std::vector<size_t> out;
    // An empty payload becomes SIZE_MAX, so a request without a number cannot pass for write 0.
    for (const auto& r : log) out.push_back(r.payload.empty() ? SIZE_MAX : r.payload[0]);
    return out;
  };
  for (size_t n = 0; n < 5; ++n) write(n);
  keyboard->set_request_log_capacity(3);  // drops the oldest at once
  EXPECT_EQ(numbers(keyboard->requests()), (std::vector<size_t>{2, 3, 4}));
  for (size_t n = 5; n < 20; ++n) write(n);

  EXPECT_EQ(keyboard->request_count(), 20u) << "the count is of every request";
  // A wait of 0 ms only asks whether the count has been reached: 20 has, 21 has not, although just
  // three requests are still held.
  EXPECT_TRUE(keyboard->wait_for_requests(20, 0ms));
  EXPECT_FALSE(keyboard->wait_for_requests(21, 0ms));
  EXPECT_EQ(numbers(keyboard->requests()), (std::vector<size_t>{17, 18, 19}));
  struct Case {
    size_t from;
    std::vector<size_t> held;
  };
  // With 17 to 19 held, a start before 17 gives everything still held, a start inside gives the
  // rest from there (18 gives 18 and 19), and a start at or past the total gives nothing.
  for (const Case& c : {Case{0, {17, 18, 19}}, Case{17, {17, 18, 19}}, Case{18, {18, 19}},
                        Case{19, {19}}, Case{20, {}}, Case{1000, {}}}) {
    EXPECT_EQ(numbers(keyboard->requests_since(c.from)), c.held) << "from " << c.from;
  }
  // A reader that took the count before the next request gets exactly that one.
  const size_t before = keyboard->request_count();
  write(20);
  EXPECT_EQ(numbers(keyboard->requests_since(before)), (std::vector<size_t>{20}));
}

TEST_F(ChannelFixture, OperationsGoOutInCallOrder) {
  // A slow write, then a save-all from another thread while the write is still being sent:
  // the save-all goes out after it.
  bus->interface(number, 0)->set_write_fault(sim::WriteFault::Stall);
  std::thread writer([&] { (void)layer->request(id, 0x21, 0x10, 0, RwBytes::new_(seq(57)), 500ms); });
  // The second thread may start only when the first write is known to be held on the bus;
  // otherwise the save-all could go out first and the order would prove nothing.
  ASSERT_TRUE(bus->interface(number, 0)->wait_for_stalled_writes(1, 1000ms));
  std::thread saver([&] { (void)layer->request(id, 0x21, 0x0D, 0, RwBytes::new_({0xA5, 0x5A})); });
  // Gives the save-all time to arrive behind the held write. Should its thread start later than
  // that, the expected order still holds, so a slow machine cannot make the test fail here.
  std::this_thread::sleep_for(20ms);
  // The fault is cleared before the held write is released. The other way round, the second packet
  // of the 57-byte write could run into the stall again.
  bus->interface(number, 0)->set_write_fault(sim::WriteFault::None);
  bus->interface(number, 0)->release_stalled_writes();
  writer.join();
  saver.join();
  const auto requests = keyboard->requests();
  // The two-packet write counts as one request, so two entries mean that the save-all did not slip
  // in between its packets.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].cmd, 0x10);
  EXPECT_EQ(requests[1].cmd, 0x0D);
}

// The same status must be visible in three ways: as the callback's argument, from the layer's
// stored copy and through the device object that asks the layer.
TEST_F(ChannelFixture, BroadcastReachesTheStatusCallback) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<DeviceStatus> seen;
  layer->sub_device_status_changed(
      id, std::make_shared<const std::function<void(DeviceStatus)>>([&](DeviceStatus s) {
        std::lock_guard lock(m);
        seen.push_back(std::move(s));
        cv.notify_all();
      }));
  keyboard->send_broadcast(Bytes{5, 2, 0x10, 4, 1, 21});
  // The callback runs on another thread, so the list is read under the lock, and the wait looks at
  // the list itself, which covers a callback that came before the wait began.
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 2000ms, [&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].auto_accessor_get_profile(), 2);
  EXPECT_EQ(seen[0].auto_accessor_get_led(), 1u);
  EXPECT_EQ(seen[0].auto_accessor_get_key_status().at(4), true);
  lock.unlock();
  EXPECT_EQ(layer->get_status(id).auto_accessor_get_profile(), 2);
  EXPECT_EQ(VeyraDevice{id}.get_status(*layer).auto_accessor_get_profile(), 2);
}

// The callback is held inside its own wait until the test releases it, which makes "the callback
// is still running" a certain state and not a matter of timing.
TEST_F(ChannelFixture, SlowStatusCallbackDoesNotHoldTheDecoder) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  layer->sub_device_status_changed(
      id, std::make_shared<const std::function<void(DeviceStatus)>>([&](DeviceStatus) {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
      }));
  keyboard->send_broadcast(Bytes{5, 1});
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 2000ms, [&] { return entered; }));
  }
  std::thread requester([&] { EXPECT_TRUE(layer->request(id, 0x21, 0x00, 0, RwBytes()).ok()); });
  // The request registers and goes out while the callback still runs.
  EXPECT_TRUE(keyboard->wait_for_requests(1, 1000ms));
  {
    // The flag changes under the mutex that guards the callback's wait, so the notify cannot fall
    // between the callback's check and its going to sleep and be lost.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  requester.join();
}

// Closing and opening may both be repeated and still report success. While the channel is closed,
// requests fail, broadcasts leave no trace and the status reads as a new one; an unknown device
// cannot be opened at all.
TEST_F(ChannelFixture, PassiveAndActiveMode) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(layer->passiv_mode(id));
  EXPECT_FALSE(layer->is_active_mode(id));
  EXPECT_TRUE(layer->passiv_mode(id));
  EXPECT_FALSE(read(0x00, 0).ok());
  keyboard->send_broadcast(Bytes{5, 2});
  // The reader goes on taking reports off the interface with the channel closed, so this wait
  // ends, and the missing broadcast line then means that the report was ignored and not merely
  // late.
  ASSERT_TRUE(wait_for_input_handled());
  const auto closed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(contains(closed, "Broadcast arrived")) << "the channel's listener is gone";
  EXPECT_TRUE(contains(closed, "Device connection changed " + id.to_decimal() +
                                   " false\nDevice connection changed done\n"));
  EXPECT_EQ(layer->get_status(id), DeviceStatus::new_());
  EXPECT_FALSE(layer->status_levels_updated(id));

  testing::internal::CaptureStdout();
  EXPECT_TRUE(layer->active_mode(id));
  EXPECT_TRUE(layer->active_mode(id));  // already open: the listener stays registered once
  EXPECT_TRUE(layer->is_active_mode(id));
  // Asking clears the mark: the first call after opening says true, the next says false until the
  // levels are updated again.
  EXPECT_TRUE(layer->status_levels_updated(id));
  EXPECT_FALSE(layer->status_levels_updated(id));
  EXPECT_TRUE(read(0x00, 0).ok());
  ASSERT_TRUE(wait_for_input_handled());
  const auto out = testing::internal::GetCapturedStdout();
  // Were the listener registered twice, the reply would be fed twice, and its second copy would
  // find no waiter and log it.
  EXPECT_FALSE(contains(out, "No waiter")) << "each report is fed to the decoder once\n" << out;
  EXPECT_TRUE(contains(out, "Device connection changed " + id.to_decimal() + " true\n"));

  EXPECT_FALSE(layer->active_mode(DeviceId{5, 5}));
  EXPECT_FALSE(layer->is_active_mode(DeviceId{5, 5}));
}

TEST_F(ChannelFixture, ReportForAClosedChannelIsDropped) {
  testing::internal::CaptureStdout();
  layer->feed_report(DeviceId{7, 7}, Bytes(64, 0));
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contains(out, "No codec found for device " + DeviceId{7, 7}.to_decimal() + "\n"));
}

// Nothing here asks the host to refresh, as start() does after plugging. The host has to notice
// the missing device by itself, so the test polls for the closed channel.
TEST_F(ChannelFixture, UnplugClosesTheChannel) {
  bus->unplug(number);
  ASSERT_TRUE(eventually([&] { return !layer->is_active_mode(id); }));
  EXPECT_TRUE(layer->get_device_list().empty());
}

// Sends the password through the paths that print: a normal write, a refused write and a damaged
// reply.
TEST_F(ChannelFixture, PasswordsNeverAppearInOutput) {
  start_timing_out();  // the broken reply of the list read
  // "s3cr3t" in UTF-16LE with its terminator.
  const Bytes secret = {0x73, 0, 0x33, 0, 0x63, 0, 0x72, 0, 0x33, 0, 0x74, 0, 0, 0};
  testing::internal::CaptureStdout();
  auto stored = layer->request_payload_text(id, 0x21, kRequestEcho, kCmdPassword, 1,
                                            StringContent(RwBytes::new_(secret), 3));
  ASSERT_TRUE(stored);
  sim::SimFaults f;
  f.refuse_status = 17;  // the "too long" line lists the payload
  f.count = 1;
  keyboard->set_faults(f);
  (void)layer->request_payload_text(id, 0x21, kRequestEcho, kCmdPassword, 1,
                                    StringContent(RwBytes::new_(secret), 3));
  // Starts from fresh faults, so that the refusal status set before does not also apply to the
  // damaged read.
  f = sim::SimFaults{};
  f.corrupt_checksum = true;
  f.count = 1;
  keyboard->set_faults(f);
  (void)layer->request_all_index_text(id, 0x21, kCmdPassword);
  const auto passwords = layer->request_all_index_text(id, 0x21, kCmdPassword);
  const auto out = testing::internal::GetCapturedStdout();
  ASSERT_GE(passwords.size(), 2u);
  EXPECT_EQ(passwords[1].bytes().into_vec().value(), secret);
  // The send line and the checksum line must be there, or the search for leaked bytes would
  // succeed simply because nothing was printed.
  EXPECT_TRUE(contains(out, "Sending report: [21, 13")) << out;
  EXPECT_TRUE(contains(out, "CRC error, broken packet: ")) << out;
  // The first three characters in the forms a byte list could take: padded hex, unpadded hex and
  // decimal (0x73 is 115, 0x33 is 51).
  for (const char* leak : {"73, 00, 33", "73, 0, 33", "115, 0, 51"}) {
    EXPECT_FALSE(contains(out, leak)) << leak << "\n" << out;
  }
}

TEST_F(ChannelFixture, ScreenBufferFromTheKeyboard) {
  ASSERT_TRUE(layer->resize_screen_buffer(id, 8));
  keyboard->send_screen_buffer(2, Bytes{1, 2, 3});
  keyboard->send_screen_buffer(6, Bytes{4, 5, 6, 7});
  // Only the second part makes the buffer longer than the 8 bytes set before: it starts at 6 and
  // holds 4, so the size becomes 10. It was sent last, so this size also means that the first part
  // is in.
  ASSERT_TRUE(eventually([&] { return layer->screen_buffer(id)->size() == 10; }, 2000ms));
  // Offsets 0, 1 and 5 were covered by neither part and keep their zeros.
  EXPECT_EQ(*layer->screen_buffer(id), (Bytes{0, 0, 1, 2, 3, 0, 4, 5, 6, 7}));
}

// Questions about a device that is not there are answered with fallbacks, not errors: ids of 0, no
// name, report id 0x21 and a status with 1600 levels. A caller must therefore not take an answer
// as a sign that the device is connected.
TEST_F(ChannelFixture, QuickQuestions) {
  VeyraDevice device{id};
  EXPECT_EQ(device.pid(*host), 0x2504);
  EXPECT_EQ(device.vid(*host), 0x3710);
  EXPECT_TRUE(device.is_hispeed(*host));
  EXPECT_EQ(device.get_report_id(*host), 0x22);
  EXPECT_EQ(device.get_product_name(*host), "Sim TKL HE");
  EXPECT_EQ(layer->report_id_for(id), 0x22);

  testing::internal::CaptureStdout();
  VeyraDevice gone{DeviceId{3, 3}};
  EXPECT_EQ(gone.pid(*host), 0);
  EXPECT_EQ(gone.vid(*host), 0);
  EXPECT_FALSE(gone.has_report_id(0x21, *host));
  EXPECT_EQ(gone.get_report_id(*host), 0x21);
  EXPECT_FALSE(gone.get_product_name(*host));
  EXPECT_EQ(gone.get_status(*layer).auto_accessor_get_levels().size(), 1600u);
  EXPECT_TRUE(gone.get_status(*layer).auto_accessor_get_levels_refreshed());
  EXPECT_FALSE(gone.levels_updated(*layer));
  EXPECT_EQ(VeyraDevice::from_uuid(id).get_uuid(), id);
  testing::internal::GetCapturedStdout();
}

TEST(LibraryIdentity, GeneratedAtBuildTime) {
  EXPECT_EQ(get_lib_name(), "quillon_core");
  // The whole string must match: three numbers, a fourth that may be "unknown", then a dash and
  // eight lowercase hex digits or again "unknown".
  EXPECT_TRUE(std::regex_match(get_lib_version(),
                               std::regex(R"(\d+\.\d+\.\d+\.(\d+|unknown)-([0-9a-f]{8}|unknown))")))
      << get_lib_version();
  // A date and time to the second that must end in a zone, either an offset such as +02:00 or Z.
  EXPECT_TRUE(std::regex_match(get_lib_build_time(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z))")))
      << get_lib_build_time();
  testing::internal::CaptureStdout();
  debug_log("from the application");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "from the application\n");
}

}  // namespace
}  // namespace quillon::test
