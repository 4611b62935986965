// HidPassiveRW: the request/reply reader of the firmware update over one keyboard's raw HID
// reports. Replies are matched to packets by order: every packet sent expects one reply, and
// a read waits for the next one up to its time-out.
//
// Only reports with the bootloader's report id count; others are dropped with a diagnostics
// line. Before a command whose reply matters, discardStale() drops replies that came too late
// for an earlier read, so they cannot pass for the new command's answer.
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

  // Counts one reply as expected, then writes the packet; completes when it was written.
  client::Future<void> send(const std::vector<uint8_t>& packet);
  // Writes a packet whose reply nobody reads.
  client::Future<void> sendUnanswered(const std::vector<uint8_t>& packet);
  // The next reply, or none when none is expected or it did not come within `timeout`.
  client::Future<std::optional<std::vector<uint8_t>>> read(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  // Counts one more reply as expected (after a reply was read and found not to be the one).
  void expectReply() { ++state_->pending; }
  // Drops replies received but not read, and forgets the replies still expected.
  void discardStale();
  // Stops the port's delivery; reads waiting then answer none. Safe to call twice.
  client::Future<void> dispose();
  bool isDisposed() const { return disposed_; }

  size_t pendingReads() const { return state_->pending; }
  size_t receivedReports() const { return state_->received.size(); }

 private:
  struct State {
    size_t pending = 0;                               // replies expected and not yet come
    std::deque<std::vector<uint8_t>> received;        // replies not yet read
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
