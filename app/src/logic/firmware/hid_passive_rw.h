// HidPassiveRW: the request/reply reader of the firmware update over one keyboard's raw HID
// reports.
//
// The bootloader's replies carry a status, a length and data, nothing that names the packet
// they answer; the bootloader answers packets one by one in the order they came. So every
// packet sent opens a request, and a reply answers the oldest request still open. A read
// gives up on its request after its time-out, but the request keeps its claim on the next
// reply for one more time-out: a reply that comes that late is dropped, never passed to a
// later request. A reply that arrives while no request is open or claimed answers none: it is
// kept aside (unmatched()) for the caller to judge and never read as an answer.
//
// Only reports with the bootloader's report id count; others are dropped with a diagnostics
// line. quiet() waits until no reply can still come for the requests read so far (every read's
// time-out has passed, and one more for a read that gave up), so that the next request cannot
// be answered by a duplicate or late reply of an earlier one.
//
// The raw reports travel through a RawReportPort: the library's HID report functions in the
// application (bridgeReportPort), a scripted keyboard in tests.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/core_lib.h"
#include "bridge/future.h"

namespace quillon::firmware {

class RawReportPort {
 public:
  virtual ~RawReportPort() = default;
  // Starts delivering the keyboard's input reports (report id first) to `onReport`, on the
  // event loop's thread, until stop().
  virtual client::Future<void> start(std::function<void(std::vector<uint8_t>)> onReport) = 0;
  // Writes one output report; completes once the library wrote it (fails with its error).
  virtual client::Future<void> send(const std::vector<uint8_t>& report) = 0;
  // Stops the delivery; no report reaches `onReport` afterwards.
  virtual client::Future<void> stop() = 0;
};

// The port over the keyboard's raw HID reports in the device layer (add and remove a report
// listener, send a report).
std::unique_ptr<RawReportPort> bridgeReportPort(const client::DeviceId& id);

class HidPassiveRW {
 public:
  // Makes the reader and starts its port (fails with the port's error).
  static client::Future<std::shared_ptr<HidPassiveRW>> create(std::unique_ptr<RawReportPort> port);
  ~HidPassiveRW();
  HidPassiveRW(const HidPassiveRW&) = delete;
  HidPassiveRW& operator=(const HidPassiveRW&) = delete;

  // Opens a request for the packet's reply, then writes the packet; completes when it was
  // written.
  client::Future<void> send(const std::vector<uint8_t>& packet);
  // Writes a packet whose reply nobody reads.
  client::Future<void> sendUnanswered(const std::vector<uint8_t>& packet);
  // The reply to the oldest request not read yet, or none when there is no such request or
  // its reply did not come within `timeout`.
  client::Future<std::optional<std::vector<uint8_t>>> read(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  // The request just read is still open (its reply was found not to be the one): the next
  // reply answers it, or the first that came unmatched since that read.
  void expectReply();
  // Drops replies received but not read and the unmatched ones; requests that gave up keep
  // their claim on late replies.
  void discardStale();
  // Completes once no reply can still come for the requests read so far (see above).
  client::Future<void> quiet();
  // The replies that answered no request since the last call (or discardStale()), oldest
  // first.
  std::vector<std::vector<uint8_t>> takeUnmatched();
  // Stops the port's delivery; reads waiting then answer none. Safe to call twice.
  client::Future<void> dispose();
  bool isDisposed() const { return disposed_; }

  // Requests sent and not answered, those that gave up included.
  size_t pendingReads() const { return state_->requests.size(); }
  size_t receivedReports() const { return state_->received.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Request {
    uint8_t command = 0;
    bool gaveUp = false;         // its read timed out: a reply now is late and dropped
    Clock::time_point claimEnd;  // after this a late reply is no longer its
  };
  struct State {
    std::deque<Request> requests;                     // unanswered, oldest first
    struct Answer {
      uint8_t command = 0;
      std::vector<uint8_t> reply;
    };
    std::deque<Answer> received;                      // replies to requests, not yet read
    uint8_t lastRead = 0;                             // the command of the last reply read
    std::vector<std::vector<uint8_t>> unmatched;      // replies that answered no request
    size_t unmatchedAtRead = 0;                       // unmatched.size() when a read ended
    Clock::time_point quietAt;                        // no reply is due after this
    std::optional<client::Promise<std::optional<std::vector<uint8_t>>>> waiting;
    uint64_t generation = 0;                          // tells a read's time-out from a later one
    void onReport(std::vector<uint8_t> report);
    void answerWaiting();
  };
  explicit HidPassiveRW(std::unique_ptr<RawReportPort> port);
  std::unique_ptr<RawReportPort> port_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  bool disposed_ = false;
  bool started_ = false;
};

}  // namespace quillon::firmware
