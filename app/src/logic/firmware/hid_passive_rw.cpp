/*
 * Pairs the bootloader's reports with the commands sent to it, by order alone, and hands them out
 * one read at a time. send() queues a request, onReport() takes the oldest request off the queue
 * for each bootloader report, and read() yields the reply or, after its time-out, nothing. A
 * request that timed out stays queued for a while to absorb its late reply, which would otherwise
 * answer the next command. The port's callback and the timers hold the shared State weakly, so
 * they do nothing once the reader is gone.
 */
#include "logic/firmware/hid_passive_rw.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/keyboards.h"
#include "logic/firmware/bootloader_protocol.h"

namespace quillon::firmware {

using client::Future;
using client::Promise;
using Reply = std::optional<std::vector<uint8_t>>;

namespace {

// Connects a reader to the device layer's report listener. The callback reaches the sink through a
// weak pointer, so a report that comes after the port is destroyed finds no sink and is ignored.
class BridgeReportPort : public RawReportPort {
 public:
  explicit BridgeReportPort(const client::DeviceId& id) : device_(id) {}

  Future<void> start(std::function<void(std::vector<uint8_t>)> onReport) override {
    sink_ = std::make_shared<std::function<void(std::vector<uint8_t>)>>(std::move(onReport));
    std::weak_ptr<std::function<void(std::vector<uint8_t>)>> weak = sink_;
    callback_ = client::utility::createSafeCallbackU128Vecu8(
        [weak](client::DeviceId, std::vector<uint8_t> report) -> Future<bool> {
          if (auto sink = weak.lock(); sink && *sink) (*sink)(std::move(report));
          return true;
        });
    return model::addReportListener(device_, *callback_);
  }

  Future<void> send(const std::vector<uint8_t>& report) override {
    return model::sendReport(device_, report);
  }

  Future<void> stop() override {
    // True before start() and after an earlier stop(), which moved the callback out; the listener
    // is thus removed once.
    if (!callback_) return Future<void>::ready();
    *sink_ = nullptr;  // nothing is delivered from here on, whatever the library still sends
    auto callback = std::move(callback_);
    return model::removeReportListener(device_, *callback);
  }

 private:
  client::DeviceId device_;
  std::shared_ptr<std::function<void(std::vector<uint8_t>)>> sink_;
  std::shared_ptr<client::SafeCallback2U128VecU8> callback_;
};

}  // namespace

std::unique_ptr<RawReportPort> bridgeReportPort(const client::DeviceId& id) {
  return std::make_unique<BridgeReportPort>(id);
}

void HidPassiveRW::State::onReport(std::vector<uint8_t> report) {
  if (report.empty() || report[0] != kBootReportId) {
    client::printLine("Ignored a report that is not the bootloader's: " + hexBytes(report));
    return;
  }
  const auto now = Clock::now();
  // Example: a read with a 1000 ms time-out starts at 0, gives up at 1000 and has its claim end at
  // 2000. A report at 1500 is dropped as its late reply; one at 2500 removes the request here and
  // goes to the next in the queue.
  while (!requests.empty() && requests.front().gaveUp && now > requests.front().claimEnd) {
    requests.pop_front();  // too long ago: its reply is not coming any more
  }
  if (requests.empty()) {
    client::printLine("Dropped a reply that answers no request: " + hexBytes(report));
    // Kept rather than discarded: expectReply() may claim it as the real answer to the last read,
    // and takeUnmatched() hands out the rest.
    unmatched.push_back(std::move(report));
    return;
  }
  const Request answered = requests.front();
  requests.pop_front();
  if (answered.gaveUp) {
    client::printLine("Dropped a late reply to command " + std::to_string(answered.command) +
                      ": " + hexBytes(report));
    return;
  }
  received.push_back({answered.command, std::move(report)});
  answerWaiting();
}

void HidPassiveRW::State::answerWaiting() {
  if (!waiting || received.empty()) return;
  // The promise is taken out and `waiting` cleared before the value is set, since whoever
  // continues from it may call read() again, and that throws while a read is waiting.
  auto promise = std::move(*waiting);
  waiting.reset();
  auto answer = std::move(received.front());
  received.pop_front();
  lastRead = answer.command;
  unmatchedAtRead = unmatched.size();
  promise.setValue(Reply(std::move(answer.reply)));
}

HidPassiveRW::HidPassiveRW(std::unique_ptr<RawReportPort> port) : port_(std::move(port)) {}

HidPassiveRW::~HidPassiveRW() {
  if (started_ && !disposed_) {
    // Left without dispose(): stop the delivery anyway (its outcome goes to diagnostics).
    port_->stop().then([](const Future<void>& f) {
      if (auto e = f.error()) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& err) {
          client::printLine(std::string("Failed to remove the report listener: ") + err.what());
        }
      }
    });
  }
}

Future<std::shared_ptr<HidPassiveRW>> HidPassiveRW::create(std::unique_ptr<RawReportPort> port) {
  std::shared_ptr<HidPassiveRW> reader(new HidPassiveRW(std::move(port)));
  std::weak_ptr<State> weak = reader->state_;
  // Set before the port starts, so that if starting fails the destructor still stops the port.
  reader->started_ = true;
  std::function<void(std::vector<uint8_t>)> sink = [weak](std::vector<uint8_t> report) {
    if (auto state = weak.lock()) state->onReport(std::move(report));
  };
  auto started = reader->port_->start(std::move(sink));
  co_await started;
  co_return reader;
}

Future<void> HidPassiveRW::send(const std::vector<uint8_t>& packet) {
  if (disposed_) return Future<void>::failed(std::make_exception_ptr(std::logic_error("reader disposed")));
  Request request;
  // The second byte is the command; a shorter packet counts as command 0. It serves the log lines
  // and expectReply(), not the matching.
  request.command = packet.size() > 1 ? packet[1] : 0;
  // Queued before the packet goes out, so a reply that arrives before the send completes still
  // finds its request.
  state_->requests.push_back(request);
  return port_->send(packet);
}

Future<void> HidPassiveRW::sendUnanswered(const std::vector<uint8_t>& packet) {
  if (disposed_) return Future<void>::failed(std::make_exception_ptr(std::logic_error("reader disposed")));
  // No request is queued: one that is never answered would take the reply meant for the next
  // command.
  return port_->send(packet);
}

Future<Reply> HidPassiveRW::read(std::chrono::milliseconds timeout) {
  auto& s = *state_;
  if (s.waiting) throw std::logic_error("HidPassiveRW: one read at a time");
  const auto now = Clock::now();
  // A duplicate of the reply read now may come until the time-out has passed.
  s.quietAt = std::max(s.quietAt, now + timeout);
  if (!s.received.empty()) {
    auto answer = std::move(s.received.front());
    s.received.pop_front();
    s.lastRead = answer.command;
    s.unmatchedAtRead = s.unmatched.size();
    return Future<Reply>::ready(Reply(std::move(answer.reply)));
  }
  const bool open = std::any_of(s.requests.begin(), s.requests.end(),
                                [](const Request& r) { return !r.gaveUp; });
  // With no open request nothing can answer, so the read ends at once instead of waiting out the
  // time-out.
  if (!open || disposed_) return Future<Reply>::ready(Reply());
  Promise<Reply> promise;
  auto result = promise.future();
  s.waiting.emplace(std::move(promise));
  // The timer is not cancelled when a reply comes. If a read with 2000 ms is answered at 100 and
  // another starts at 150, the first timer still fires at 2000, sees a newer generation and leaves
  // the second read alone.
  const uint64_t generation = ++s.generation;
  std::weak_ptr<State> weak = state_;
  QTimer::singleShot(timeout, Qt::PreciseTimer, QCoreApplication::instance(),
                     [weak, generation, timeout] {
    auto state = weak.lock();
    if (!state || !state->waiting || state->generation != generation) return;
    // The request gives up; its reply may still come for one more time-out, and is then
    // dropped instead of answering a later request.
    for (auto& r : state->requests) {
      if (r.gaveUp) continue;
      r.gaveUp = true;
      r.claimEnd = Clock::now() + timeout;
      state->quietAt = std::max(state->quietAt, r.claimEnd);
      state->lastRead = r.command;
      break;
    }
    state->unmatchedAtRead = state->unmatched.size();
    auto p = std::move(*state->waiting);
    state->waiting.reset();
    p.setValue(Reply());
  });
  return result;
}

// Lets the next read() wait for another reply to the command last read, without sending it again.
// With unmatchedAtRead 1 and two unmatched reports, the one at index 1 came after that read and
// becomes the next answer.
void HidPassiveRW::expectReply() {
  auto& s = *state_;
  Request request;
  request.command = s.lastRead;
  if (s.unmatchedAtRead < s.unmatched.size()) {
    // Its reply came already, after the one found wanting.
    const auto at = s.unmatched.begin() + static_cast<std::ptrdiff_t>(s.unmatchedAtRead);
    s.received.push_front({request.command, std::move(*at)});
    s.unmatched.erase(at);
    return;
  }
  // At the front, so that the next report goes to this command before any request already queued.
  s.requests.push_front(request);
}

void HidPassiveRW::discardStale() {
  auto& s = *state_;
  s.received.clear();
  s.unmatched.clear();
  s.unmatchedAtRead = 0;
  // A request nobody read gives up; its reply, should it still come, is dropped.
  const auto claim = std::max(s.quietAt, Clock::now() + std::chrono::milliseconds(2000));
  for (auto& r : s.requests) {
    if (r.gaveUp) continue;
    r.gaveUp = true;
    r.claimEnd = claim;
  }
}

Future<void> HidPassiveRW::quiet() {
  std::weak_ptr<State> weak = state_;
  // Looks again after each wait, because a read or a time-out meanwhile can move the end further
  // out.
  for (;;) {
    auto state = weak.lock();
    // The state is tested first: disposed_ belongs to the reader and must not be read once that is
    // gone.
    if (!state || disposed_) co_return;
    auto until = state->quietAt;
    for (const auto& r : state->requests) {
      if (r.gaveUp) until = std::max(until, r.claimEnd);
    }
    const auto now = Clock::now();
    if (until <= now) co_return;
    // Released before the wait, so that this coroutine does not keep the state alive after the
    // reader.
    state.reset();
    Promise<void> promise;
    auto done = promise.future();
    // Rounded up: with 0.4 ms left, cutting to whole milliseconds would give 0 and wake too early.
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(until - now),
                       Qt::PreciseTimer, QCoreApplication::instance(),
                       [promise]() mutable { promise.setValue(); });
    co_await done;
  }
}

std::vector<std::vector<uint8_t>> HidPassiveRW::takeUnmatched() {
  auto& s = *state_;
  // The index goes back with the emptied list; left at 2, it would hide the next two unmatched
  // reports from expectReply().
  s.unmatchedAtRead = 0;
  return std::exchange(s.unmatched, {});
}

Future<void> HidPassiveRW::dispose() {
  if (disposed_ || !started_) {
    disposed_ = true;
    return Future<void>::ready();
  }
  // Set before the waiting read is ended, so that code continuing from it already finds the reader
  // disposed: send() fails and a read with nothing received yields none.
  disposed_ = true;
  if (state_->waiting) {
    auto p = std::move(*state_->waiting);
    state_->waiting.reset();
    p.setValue(Reply());
  }
  return port_->stop();
}

}  // namespace quillon::firmware
