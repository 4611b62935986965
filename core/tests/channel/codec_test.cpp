// The report codec on its own: framing, checks on receipt, joining, routing, errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/veyra_device/report_codec.h"
#include "channel/counting_bytes.h"
#include "testing/sim_keyboard/sim_keyboard.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<uint8_t>;


// A refused report fails the expectation here and comes back as an empty list, so the caller's
// comparison fails too instead of reading a missing value.
Packets encode(uint8_t id, uint8_t cmd, uint8_t index, const Bytes& payload) {
  auto r = encode_report(id, kRequestEcho, cmd, index, RwBytes::new_(payload));
  EXPECT_TRUE(r.ok());
  return r ? r.value() : Packets{};
}

// Bytes 4 and 5 hold sta_len, low byte first. Its low 10 bits are a length and its high 6 bits a
// status: 0x043C is status 1 with length 60.
uint16_t word(const Bytes& p) { return static_cast<uint16_t>(p[4] | (p[5] << 8)); }

TEST(Encoder, WorkedExamples) {
  // The checksum is the sum of the little-endian 16-bit words with its own field taken as zero:
  // 0x1321 + 0x0004 + 0x0026 = 0x134B, stored as 4B 13.
  EXPECT_EQ(encode(0x21, 0x26, 0, {}), (Packets{{0x21, 0x13, 0x4B, 0x13, 0x04, 0x00, 0x26, 0x00}}));
  EXPECT_EQ(encode(0x21, 0x10, 2, {1, 2, 3}),
            (Packets{{0x21, 0x13, 0x3C, 0x17, 0x07, 0x00, 0x10, 0x02, 1, 2, 3, 0}}));
  EXPECT_EQ(encode(0x22, 0x11, 0, {}), (Packets{{0x22, 0x13, 0x37, 0x13, 0x04, 0x00, 0x11, 0x00}}));
}

TEST(SimFraming, WorkedExamples) {
  // The simulated keyboard's own framing, held against the same examples.
  EXPECT_EQ(sim::frame(0x21, 0x13, 0x26, 0, Bytes{}, 0),
            (Packets{{0x21, 0x13, 0x4B, 0x13, 0x04, 0x00, 0x26, 0x00}}));
  // The length counts the four bytes from sta_len through the index plus the payload, so three
  // bytes give 7. The zero at the end only brings the packet to a multiple of four bytes.
  EXPECT_EQ(sim::frame(0x21, 0x13, 0x10, 2, Bytes{1, 2, 3}, 0),
            (Packets{{0x21, 0x13, 0x3C, 0x17, 0x07, 0x00, 0x10, 0x02, 1, 2, 3, 0}}));
  EXPECT_EQ(sim::frame(0x22, 0x13, 0x17, 0, Bytes{}, 3),
            (Packets{{0x22, 0x13, 0x3D, 0x1F, 0x04, 0x0C, 0x17, 0x00}}));
  EXPECT_EQ(sim::frame(0x21, 0x13, 0x16, 0, Bytes{}, 3),
            (Packets{{0x21, 0x13, 0x3B, 0x1F, 0x04, 0x0C, 0x16, 0x00}}));
  // A 64-byte report has room for 56 payload bytes after its 8-byte header, so byte 57 needs a
  // second packet. The first carries length 0x3C and status 1. The second holds 9 bytes padded to
  // 12.
  const auto two = sim::frame(0x21, 0x13, 0x10, 0, seq(57), 0);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0][4], 0x3C);
  EXPECT_EQ(two[0][5], 0x04);
  EXPECT_EQ(two[1].size(), 12u);
  EXPECT_EQ(sim::frame(0x22, 0x13, 0x10, 0, seq(1017), 0).at(0).size(), 1024u);
}

TEST(Encoder, TextWorkedExamples) {
  // An empty text still makes one packet. The encoding byte takes the place of the status: 3 << 10
  // | 4 = 0x0C04, stored as 04 0C.
  auto text = [](uint8_t id, uint8_t cmd) {
    auto r = encode_string_report(id, kRequestEcho, cmd, 0, StringContent(RwBytes(), 3));
    EXPECT_TRUE(r.ok());
    return r ? r.value() : Packets{};
  };
  EXPECT_EQ(text(0x22, 0x17), (Packets{{0x22, 0x13, 0x3D, 0x1F, 0x04, 0x0C, 0x17, 0x00}}));
  EXPECT_EQ(text(0x21, 0x16), (Packets{{0x21, 0x13, 0x3B, 0x1F, 0x04, 0x0C, 0x16, 0x00}}));
}

// One payload length and the packets it must become. The payload values sit on both sides of the
// point where a report is exactly full.
struct SplitCase {
  uint8_t report_id;
  size_t payload;
  std::vector<size_t> sizes;     // packet lengths after padding
  std::vector<uint16_t> words;   // sta_len of each packet
};

TEST(Encoder, SplitsIntoPackets) {
  const SplitCase cases[] = {
      {0x21, 0, {8}, {0x0004}},
      {0x21, 56, {64}, {0x003C}},
      {0x21, 57, {64, 12}, {0x043C, 0x0005}},
      {0x21, 113, {64, 64, 12}, {0x043C, 0x043C, 0x0005}},
      {0x22, 1016, {1024}, {0x03FC}},
      {0x22, 1017, {1024, 12}, {0x07FC, 0x0005}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.report_id} << " " << c.payload);
    // Counting from 1 keeps a payload byte left alone in the last packet apart from zero padding:
    // 57 bytes end with the value 57.
    const Bytes payload = seq(c.payload, 1);
    const auto packets = encode(c.report_id, 0x10, 0, payload);
    ASSERT_EQ(packets.size(), c.sizes.size());
    Bytes joined;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].size(), c.sizes[i]);
      EXPECT_EQ(word(packets[i]), c.words[i]);
      const size_t len = word(packets[i]) & 0x3FF;
      // The length is counted from byte 4, so the payload runs from byte 8 to byte 4 + len. For
      // length 5 that is byte 8 alone, and the padding after it stays out.
      joined.insert(joined.end(), packets[i].begin() + 8, packets[i].begin() + 4 + long(len));
      // The checksum covers the packet and its zero padding alike.
      Bytes copy = packets[i];
      // The sum is taken with the checksum field zeroed, so the copy has to be cleared before it
      // is compared with the stored value.
      copy[2] = copy[3] = 0;
      EXPECT_EQ(report_checksum(copy), packets[i][2] | (packets[i][3] << 8));
    }
    EXPECT_EQ(joined, payload);
    // The keyboard's own framing agrees byte for byte.
    EXPECT_EQ(sim::frame(c.report_id, kRequestEcho, 0x10, 0, payload, 0), packets);
  }
}

// A last byte without a partner is added as the low half of a word: 01 02 03 gives 0x0201 +
// 0x0003, not 0x0201 + 0x0300.
TEST(Encoder, OddLengthCountsLastByteLow) {
  EXPECT_EQ(report_checksum(Bytes{0x01, 0x02, 0x03}), 0x0201 + 0x03);
  EXPECT_EQ(sim::checksum(Bytes{0x01, 0x02, 0x03}), 0x0201 + 0x03);
  // 35000 words of 0xFFFF go far past 16 bits, so this holds both implementations to the same
  // result when the sum overflows.
  EXPECT_EQ(report_checksum(Bytes(70000, 0xFF)) , sim::checksum(Bytes(70000, 0xFF)));
}

// The refused id is kept in the error and printed in decimal, so 0x20 reads as 32.
TEST(Encoder, RefusesOtherReportIds) {
  auto r = encode_report(0x20, kRequestEcho, 0x10, 0, RwBytes());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), CodecError::unsupported_report_id(0x20));
  EXPECT_EQ(r.error().text(), "Unsupported report id: 32");
}

TEST(Encoder, TextStatusIsEncodingByte) {
  for (uint8_t e : Bytes{2, 3, 4}) {
    // 60 bytes take two packets under 0x21, 56 and 4. Only the last can carry the encoding byte,
    // because the one before it needs status 1 to say that more follows.
    auto r = encode_string_report(0x21, kRequestEcho, 0x17, 1, StringContent(RwBytes::new_(seq(60)), e));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(word((*r)[0]) >> 10, 1);
    EXPECT_EQ(word((*r)[1]) >> 10, e);
  }
  // A missing encoding byte and the values just outside 2 to 4 are refused before any packet is
  // made. Value 1 would read as the status of a packet with more to come.
  for (std::optional<uint8_t> e : {std::optional<uint8_t>{}, std::optional<uint8_t>{0},
                                   std::optional<uint8_t>{1}, std::optional<uint8_t>{5}}) {
    auto r = encode_string_report(0x21, kRequestEcho, 0x17, 1, StringContent(RwBytes::new_(seq(3)), e));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "Bad encoding byte in StringContent");
  }
}

// Kinds that carry a number have a factory of their own and print it. The others are made from the
// kind alone.
TEST(CodecErrors, Texts) {
  using K = CodecError::Kind;
  EXPECT_EQ(CodecError::bad_header_length(7).text(), "Bad Report Header Length: 7");
  EXPECT_EQ(CodecError::of(K::BadReportHeader).text(), "Bad Report Header");
  EXPECT_EQ(CodecError::bad_length(64).text(), "Bad Report Length: 64");
  EXPECT_EQ(CodecError::of(K::CrcError).text(), "CRC error, broken packet");
  EXPECT_EQ(CodecError::of(K::RequestResponseTimeout).text(), "Request response timeout");
  EXPECT_EQ(CodecError::of(K::ChannelError).text(), "Channel error");
  EXPECT_EQ(CodecError::unsupported_report_id(2).text(), "Unsupported report id: 2");
  EXPECT_EQ(CodecError::of(K::BadScreenBuffer).text(), "Bad Screen Buffer");
  EXPECT_EQ(CodecError::of(K::BadEncodingByte).text(), "Bad encoding byte in StringContent");
}

// A decoder with a recorded broadcast handler.
class DecoderTest : public ::testing::Test {
 protected:
  // The handler keeps a pointer to the fixture and records the id and the payload of each
  // broadcast in step, so equal positions in the two lists belong together.
  DecoderTest()
      : decoder(DeviceId{1, 2}, [this](DeviceId id, BroadCast& b) {
          broadcast_ids.push_back(id);
          broadcasts.push_back(b.into_vec().value());
        }) {}

  // A keyboard reply as it arrives: padded to the whole report.
  static Packets reply(uint8_t id, uint8_t cmd, uint8_t index, const Bytes& payload,
                       uint8_t status = 0, uint8_t echo = kRequestEcho) {
    return sim::frame(id, echo, cmd, index, payload, status, true);
  }
  // Taken by value because decode_report writes into the report it is given. The caller's packet
  // stays intact and can be compared or fed again.
  Result<Unit, CodecError> feed(Bytes report) { return decoder.decode_report(report); }
  void feed_all(const Packets& packets) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the packets after a
    // refused one are not fed.
    for (const auto& p : packets) ASSERT_TRUE(feed(p).ok());
  }
  // Asks without waiting: the deadline is already now. That is enough because decode_report
  // delivers a finished message before it returns. No reply yet, or a closed receiver, gives
  // nullopt.
  std::optional<ReplyMessage> take(ReplyReceiver& rx) {
    if (rx.wait_until(std::chrono::steady_clock::now()) != ReplyReceiver::Outcome::Reply) {
      return std::nullopt;
    }
    return rx.take();
  }

  // Declared before the decoder, so the lists exist before its handler can run and are destroyed
  // after it.
  std::vector<DeviceId> broadcast_ids;
  std::vector<Bytes> broadcasts;
  ReportDecoder decoder;
};

TEST_F(DecoderTest, RejectsShortAndBrokenReports) {
  testing::internal::CaptureStdout();
  // Seven bytes are one short of the header, so the report is refused before its fields count.
  auto r = feed(Bytes(7, 0x21));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), CodecError::bad_header_length(7));

  Bytes broken = reply(0x21, 0x10, 0, {1, 2})[0];
  broken[63] = 1;  // padding is covered by the checksum
  // Decoded directly rather than through feed, which would hide the change made in place: the
  // check leaves the checksum field zeroed.
  r = decoder.decode_report(broken);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, CodecError::Kind::CrcError);
  EXPECT_EQ(broken[2], 0);
  EXPECT_EQ(broken[3], 0);

  // The length must fit the report and cover the four bytes it always counts. 61 would end at byte
  // 65 of 64, and 3 is less than those four.
  for (uint8_t len : Bytes{61, 3}) {
    Bytes bad(64, 0);
    bad[0] = 0x21;
    bad[4] = len;
    r = feed(bad);  // echo 0: no checksum check
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), CodecError::bad_length(64));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Bad Report Header Length 7\n"), std::string::npos);
  // The dump is printed after the checksum field was zeroed, hence 00, 00 in the third and fourth
  // places. The 06 is the length of a two-byte payload.
  EXPECT_NE(out.find("CRC error, broken packet: [21, 13, 00, 00, 06, 00, 10, 00, 01, 02"),
            std::string::npos);
  EXPECT_NE(out.find("Bad Report Length 64\n"), std::string::npos);
}

TEST_F(DecoderTest, IgnoresForeignReportsAndEchoes) {
  auto rx = decoder.add_waiter({0x21, 0x10, 0});
  // A report id or an echo byte that is not the decoder's own is no error: the call succeeds and
  // the waiter under the same command and index stays empty.
  EXPECT_TRUE(feed({0x02, 0x13, 0, 0, 4, 0, 0x10, 0}).ok());
  EXPECT_TRUE(feed(reply(0x21, 0x10, 0, {}, 0, 0x05)[0]).ok());
  EXPECT_FALSE(take(rx));
  // Echo 0 is not checked: a wrong checksum is accepted.
  Bytes unchecked = reply(0x21, 0x10, 0, {9}, 0, 0)[0];
  unchecked[2] ^= 0xFF;
  EXPECT_TRUE(feed(unchecked).ok());
  auto m = take(rx);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, Bytes{9});
}

TEST_F(DecoderTest, JoinsPacketsPerKey) {
  auto a = decoder.add_waiter({0x21, 0x1C, 0});
  auto b = decoder.add_waiter({0x21, 0x1C, 1});
  // 150 bytes take three packets (56, 56, 38) and 70 take two (56, 14). The payloads start at 0
  // and 100, so a part joined to the wrong message shows.
  const Bytes pa = seq(150, 0), pb = seq(70, 100);
  const auto ra = reply(0x21, 0x1C, 0, pa), rb = reply(0x21, 0x1C, 1, pb);
  ASSERT_EQ(ra.size(), 3u);
  ASSERT_EQ(rb.size(), 2u);
  // The packets of the two messages alternate and differ only in the index, so parts must be kept
  // apart by the whole key, not by command.
  feed_all({ra[0], rb[0], ra[1], rb[1], ra[2]});
  auto ma = take(a), mb = take(b);
  ASSERT_TRUE(ma && mb);
  EXPECT_EQ(ma->payload, pa);
  EXPECT_EQ(mb->payload, pb);
  // A joined message carries the header of its last packet, whose status is the final one, and the
  // checksum bytes are still in it.
  EXPECT_EQ(ma->header.bytes().into_vec().value(), Bytes(ra[2].begin(), ra[2].begin() + 8));
  EXPECT_EQ(decoder.partial_messages(), 0u);
}

// Every packet but the last of a message fills its report: a status-1 packet that does not is
// the last one, and its message (the keyboard's answer with status 1, which every request
// refuses) goes to its waiter at once; a full one waits for the rest.
TEST_F(DecoderTest, AStatusOnePacketThatDoesNotFillItsReportEndsItsMessage) {
  for (const uint8_t id : {kReportId64, kReportId1024}) {
    SCOPED_TRACE(int{id});
    auto rx = decoder.add_waiter({id, 0x1C, 3});
    // The reply is padded to the whole report, so its size says nothing. What counts is the length
    // field: 4 here, where a full packet has 60 or 1020.
    feed_all(reply(id, 0x1C, 3, {}, 1));
    auto m = take(rx);
    ASSERT_TRUE(m) << "a refusal, not a reply still coming";
    EXPECT_TRUE(m->payload.empty());
    ASSERT_TRUE(m->status().ok());
    EXPECT_EQ(*m->status(), 1);
    EXPECT_FALSE(accepts_status(ReplyForm::Bytes, *m->status()));
    EXPECT_EQ(decoder.partial_messages(), 0u);
  }
  auto rx = decoder.add_waiter({0x21, 0x1C, 3});
  // 80 bytes split into 56 and 24, so the first packet has status 1 and is full, which makes it a
  // part and not an answer.
  const auto packets = reply(0x21, 0x1C, 3, seq(80));
  ASSERT_EQ(packets.size(), 2u);
  ASSERT_TRUE(feed(packets[0]).ok());
  EXPECT_FALSE(take(rx)) << "a full status-1 packet waits for the rest";
  ASSERT_TRUE(feed(packets[1]).ok());
  auto m = take(rx);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, seq(80));
}

TEST_F(DecoderTest, RejectedPacketIsNeverJoined) {
  auto rx = decoder.add_waiter({0x21, 0x1C, 0});
  testing::internal::CaptureStdout();
  auto packets = reply(0x21, 0x1C, 0, seq(150));
  packets[1][2] ^= 1;  // the middle packet is broken
  EXPECT_TRUE(feed(packets[0]).ok());
  EXPECT_FALSE(feed(packets[1]).ok());
  // The last packet is valid by itself and is accepted, but delivering it would hand over 150
  // bytes with 56 missing.
  EXPECT_TRUE(feed(packets[2]).ok());
  EXPECT_FALSE(take(rx)) << "a message with a lost part is not delivered";
  // The request gives up; the next reply under the key is whole.
  rx.close();
  // The second waiter must get exactly the ten new bytes: nothing left from the failed message may
  // be put in front of them.
  auto rx2 = decoder.add_waiter({0x21, 0x1C, 0});
  feed_all(reply(0x21, 0x1C, 0, seq(10, 7)));
  testing::internal::GetCapturedStdout();
  auto m = take(rx2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, seq(10, 7));
}

TEST(DecoderLimits, StaleAndOversizedPartsAreDiscarded) {
  ReassemblyLimits limits;
  limits.max_partial_age = std::chrono::milliseconds(20);
  limits.max_message_bytes = 100;
  ReportDecoder decoder(DeviceId{}, nullptr, limits);
  testing::internal::CaptureStdout();
  // 60 bytes make two packets. Only the first is fed, which leaves 56 bytes waiting under the key.
  auto packets = sim::frame(0x21, kRequestEcho, 0x10, 0, seq(60), 0, true);
  Bytes first = packets[0];
  ASSERT_TRUE(decoder.decode_report(first).ok());  // the rest never comes
  // Twice the allowed age, so the part has expired when the next packet with its key arrives.
  // Joined to it, the reply would be 57 bytes instead of one.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  auto rx = decoder.add_waiter({0x21, 0x10, 0});
  Bytes single = sim::frame(0x21, kRequestEcho, 0x10, 0, Bytes{5}, 0, true)[0];
  ASSERT_TRUE(decoder.decode_report(single).ok());
  ASSERT_EQ(rx.wait_until(std::chrono::steady_clock::now()), ReplyReceiver::Outcome::Reply);
  EXPECT_EQ(rx.take().payload, Bytes{5});

  auto rx2 = decoder.add_waiter({0x21, 0x10, 0});
  // 170 bytes come as 56, 56, 56 and 2, and pass the limit of 100 with the second packet. The drop
  // is only logged, and each packet is still accepted.
  for (auto p : sim::frame(0x21, kRequestEcho, 0x10, 0, seq(170), 0, true)) {
    ASSERT_TRUE(decoder.decode_report(p).ok());
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Message too long, dropped: 10 00"),
            std::string::npos);
  // The final two-byte packet must not pass for a short message of its own after the parts before
  // it were dropped.
  EXPECT_NE(rx2.wait_until(std::chrono::steady_clock::now()), ReplyReceiver::Outcome::Reply);
}

TEST_F(DecoderTest, WaitersAreServedInOrderSkippingClosedOnes) {
  const MessageKey key{0x21, 0x26, 0};
  // Several requests may wait under one key. Each reply goes to the oldest waiter still open, so
  // with the first closed, reply 1 goes to the second.
  auto first = decoder.add_waiter(key);
  auto second = decoder.add_waiter(key);
  auto third = decoder.add_waiter(key);
  first.close();
  feed_all(reply(0x21, 0x26, 0, {1}));
  feed_all(reply(0x21, 0x26, 0, {2}));
  EXPECT_EQ(take(second)->payload, Bytes{1});
  EXPECT_EQ(take(third)->payload, Bytes{2});
  // Closed waiters are purged when a new one is queued.
  auto a = decoder.add_waiter(key);
  a.close();
  auto b = decoder.add_waiter(key);
  EXPECT_EQ(decoder.queued_waiters(key), 1u);

  testing::internal::CaptureStdout();
  b.close();
  // The two lines differ in cause: this key has a list but no open waiter in it, while command
  // 0x27 never had a waiter queued.
  feed_all(reply(0x21, 0x26, 0, {3}));
  feed_all(reply(0x21, 0x27, 0, {3}));
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("No waiter found\n"), std::string::npos);
  EXPECT_NE(out.find("No waiter list found for: 27\n"), std::string::npos);
}

TEST_F(DecoderTest, RoutesBroadcastsAndScreenBuffer) {
  auto rx = decoder.add_waiter({0x21, 0xFF, 0});
  testing::internal::CaptureStdout();
  // With echo 0, command 0xFF is a broadcast and goes to the handler, even though a waiter is
  // queued for the same key.
  feed_all(reply(0x21, 0xFF, 0, {5, 2}, 0, 0));
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(broadcasts[0], (Bytes{5, 2}));
  EXPECT_EQ(broadcast_ids[0], (DeviceId{1, 2}));
  EXPECT_FALSE(take(rx));
  feed_all(reply(0x21, 0xFF, 0, {7}, 0, kRequestEcho));  // echo 0x13: a reply
  EXPECT_EQ(take(rx)->payload, Bytes{7});

  decoder.resize_screen_buffer(10);
  auto screen = decoder.add_waiter({0x21, 0x25, 0});
  // The first four payload bytes are an offset, low byte first, and the rest is copied there.
  // Offset 0 fills the first four of the ten bytes.
  feed_all(reply(0x21, 0x25, 0, {0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(decoder.screen_buffer(), (Bytes{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  // Offset 8 with four bytes ends at 12, so the buffer grows from 10 to 12.
  feed_all(reply(0x21, 0x25, 0, {8, 0, 0, 0, 9, 9, 9, 9}));
  EXPECT_EQ(decoder.screen_buffer().size(), 12u);
  // Three bytes cannot hold the offset. Like the offset far past the end, this is logged, leaves
  // the buffer as it was and does not fail the decode call.
  feed_all(reply(0x21, 0x25, 0, {1, 2, 3}));
  feed_all(reply(0x21, 0x25, 0, {0xFF, 0xFF, 0xFF, 0xFF, 1}));  // far past the end
  EXPECT_EQ(decoder.screen_buffer().size(), 12u);
  EXPECT_FALSE(take(screen));
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Report arrived: [21, 13, 00"), out.rfind("Report arrived: "))
      << "only the echo-0x13 message of command 0xFF prints its arrival\n" << out;
  EXPECT_NE(out.find("Failed to fill screen buffer: Bad Screen Buffer"), std::string::npos);
}

TEST_F(DecoderTest, StatusLinesAndPasswordsHidden) {
  testing::internal::CaptureStdout();
  // The lines name command and index (10 03), but the one for an unknown status shows the status
  // in place of the index: 10 07.
  for (uint8_t s : Bytes{3, 16, 17, 18, 19, 20, 60, 61, 62, 63, 7}) {
    feed_all(reply(0x21, 0x10, 3, {0xAB}, s));
  }
  // Status 17 would normally print the payload as a maximum length, and a failed checksum would
  // dump the whole packet. For command 0x16 neither may show the payload bytes.
  feed_all(reply(0x21, 0x16, 0, {0x70, 0x77}, 17));
  Bytes broken = reply(0x21, 0x16, 0, {0x70, 0x77})[0];
  broken[2] ^= 1;
  EXPECT_FALSE(feed(broken).ok());
  const auto out = testing::internal::GetCapturedStdout();
  // Two lines start alike. The newline in the second pins the form that ends after the index,
  // without a maximum length.
  for (const char* line : {"UTF16LE string: 10 03", "Index does not exist: 10 03",
                           "Data length too long: 10 03 max len [AB]", "Data length too short: 10 03",
                           "Data mismatch: 10 03", "Alignment error: 10 03", "CRC error: 10 03",
                           "Data length too long: 10 03\n", "Index cannot be written: 10 03",
                           "Cmd does not exist: 10 03", "Unknown status: 10 07"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(out.find("70, 77"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillon::test

namespace quillon {
namespace {

// The one reply-status rule, as every path reads it: the status bits of the header word, the
// acceptance of each form, and a header too short for the word refused with one text.
TEST(ReplyStatus, OneRuleForEveryForm) {
  // An empty status stands for a header too short to hold sta_len, which no form accepts.
  struct Case {
    std::vector<uint8_t> header;
    std::optional<uint8_t> status;
    bool bytes_accept;
    bool text_accept;
  };
  const auto word = [](uint16_t w) {
    return std::vector<uint8_t>{0x21, 0x13, 0, 0, static_cast<uint8_t>(w & 0xFF),
                                static_cast<uint8_t>(w >> 8), 0x10, 0};
  };
  // 0x0FFF has all the length bits set and still reads as status 3, so the length must not leak
  // into it. 0x1000 is status 4, the one value here that only the text form accepts.
  const Case cases[] = {
      {word(0x0000), 0, true, true},    {word(0x0400), 1, false, false},
      {word(0x0800), 2, true, true},    {word(0x0C00), 3, true, true},
      {word(0x0FFF), 3, true, true},    {word(0x1000), 4, false, true},
      {word(0x1400), 5, false, false},  {word(0x4000), 16, false, false},
      {word(0xFC00), 63, false, false}, {{0x21, 0x13, 0, 0, 0}, std::nullopt, false, false},
      {{}, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex_list(c.header));
    const HidReportHeader header(RwBytes::new_(c.header));
    const auto status = reply_status(header);
    const auto as_bytes = accepted_reply_status(header, ReplyForm::Bytes);
    const auto as_text = accepted_reply_status(header, ReplyForm::Text);
    const ReplyMessage message{header, {}};
    EXPECT_EQ(message.status().ok(), status.ok());
    if (!c.status) {
      ASSERT_FALSE(status.ok());
      // The missing word is reported before acceptance is considered, so all three calls give the
      // same text.
      for (const auto* refused : {&status, &as_bytes, &as_text}) {
        EXPECT_EQ(refused->error(), "sta_len not found in HidReportHeader");
      }
      continue;
    }
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, *c.status);
    EXPECT_EQ(*message.status(), *c.status);
    EXPECT_EQ(as_bytes.ok(), c.bytes_accept);
    EXPECT_EQ(as_text.ok(), c.text_accept);
    EXPECT_EQ(accepts_status(ReplyForm::Bytes, *c.status), c.bytes_accept);
    EXPECT_EQ(accepts_status(ReplyForm::Text, *c.status), c.text_accept);
    if (!c.bytes_accept) {
      EXPECT_EQ(as_bytes.error(), "Refused status " + hex_byte(*c.status));
    }
  }
}

}  // namespace
}  // namespace quillon
