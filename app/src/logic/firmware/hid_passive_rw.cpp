#include "logic/firmware/hid_passive_rw.h"

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>

#include "bridge/diagnostics.h"
#include "device/keyboards.h"
#include "logic/firmware/bootloader_protocol.h"

namespace quillon::firmware {

using client::Future;
using client::Promise;
using Reply = std::optional<std::vector<uint8_t>>;

namespace {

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
  received.push_back(std::move(report));
  if (pending > 0) --pending;
  answerWaiting();
}

void HidPassiveRW::State::answerWaiting() {
  if (!waiting || received.empty()) return;
  auto promise = std::move(*waiting);
  waiting.reset();
  auto reply = std::move(received.front());
  received.pop_front();
  promise.setValue(Reply(std::move(reply)));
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
  ++state_->pending;
  return port_->send(packet);
}

Future<void> HidPassiveRW::sendUnanswered(const std::vector<uint8_t>& packet) {
  if (disposed_) return Future<void>::failed(std::make_exception_ptr(std::logic_error("reader disposed")));
  return port_->send(packet);
}

Future<Reply> HidPassiveRW::read(std::chrono::milliseconds timeout) {
  auto& s = *state_;
  if (s.waiting) throw std::logic_error("HidPassiveRW: one read at a time");
  if (!s.received.empty()) {
    auto reply = std::move(s.received.front());
    s.received.pop_front();
    return Future<Reply>::ready(Reply(std::move(reply)));
  }
  if (s.pending == 0 || disposed_) return Future<Reply>::ready(Reply());
  Promise<Reply> promise;
  auto result = promise.future();
  s.waiting.emplace(std::move(promise));
  const uint64_t generation = ++s.generation;
  std::weak_ptr<State> weak = state_;
  QTimer::singleShot(timeout, QCoreApplication::instance(), [weak, generation] {
    auto state = weak.lock();
    if (!state || !state->waiting || state->generation != generation) return;
    if (state->pending > 0) --state->pending;
    auto p = std::move(*state->waiting);
    state->waiting.reset();
    p.setValue(Reply());
  });
  return result;
}

void HidPassiveRW::discardStale() {
  state_->received.clear();
  state_->pending = 0;
}

Future<void> HidPassiveRW::dispose() {
  if (disposed_ || !started_) {
    disposed_ = true;
    return Future<void>::ready();
  }
  disposed_ = true;
  if (state_->waiting) {
    auto p = std::move(*state_->waiting);
    state_->waiting.reset();
    p.setValue(Reply());
  }
  return port_->stop();
}

}  // namespace quillon::firmware
