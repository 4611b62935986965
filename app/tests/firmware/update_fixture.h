// Shared pieces of the firmware update tests: a loopback store with one product's
// configuration and image, test images, and a recorder of the procedure's observable values.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logic/firmware/firmware_upgrade.h"
#include "support/event_loop.h"
#include "support/loopback_http.h"

namespace quillon::firmware::test {

// An image of `size` bytes whose last 16 bytes are the trailer that names `version` (the
// simulated keyboard reports it after running the image).
inline QByteArray testImage(size_t size, uint16_t version = 0x08C5, uint8_t seed = 7) {
  QByteArray image(static_cast<qsizetype>(size), '\0');
  for (size_t i = 0; i < size; ++i) {
    image[static_cast<qsizetype>(i)] = static_cast<char>((i * 31 + seed + i / 256) & 0xFF);
  }
  if (size >= 16) {
    const qsizetype at = static_cast<qsizetype>(size - 16);
    image[at] = 'Q';
    image[at + 1] = 'F';
    image[at + 2] = 'W';
    image[at + 3] = '1';
    image[at + 4] = static_cast<char>(version & 0xFF);
    image[at + 5] = static_cast<char>(version >> 8);
  }
  return image;
}

inline std::string sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// A store on 127.0.0.1 serving "<base>/<pid>/config.json" and its image.
struct LoopbackStore {
  testing::LoopbackHttpServer server;
  std::string base() const { return server.url("/store/").toString().toStdString(); }
  std::shared_ptr<FirmwareStore> store() const {
    const std::string b = base();
    return std::make_shared<FirmwareStore>(defaultHttpClient(), [b] { return b; });
  }
  // `extra` is spliced into the document (more keys, or a replacement of the defaults).
  void serve(int pid, int modelCode, const QByteArray& image, const std::string& extra = "",
             const std::string& filePath = "fw/image.bin", bool withHash = true) {
    std::string doc = "{\"pid\": " + std::to_string(pid) +
                      ", \"addr_len\": 4, \"erase_flash\": true, \"data\": [{\"model\": \"m\", "
                      "\"model_code\": " + std::to_string(modelCode) +
                      ", \"version\": 2245, \"file_path\": \"" + filePath + "\"" +
                      (withHash ? ", \"sha256\": \"" + sha256(image) + "\"" : std::string()) +
                      "}]" + extra + "}";
    server.route("/store/" + std::to_string(pid) + "/config.json",
                 {200, QByteArray::fromStdString(doc), {{"Content-Type", "application/json"}}});
    server.route("/store/" + std::to_string(pid) + "/" + filePath, {200, image});
  }
};

// Every value the procedure showed, in order.
struct Recorder {
  std::vector<std::string> lines;  // each line as it was last written (overwrites replace)
  std::vector<FirmwareUpdateState> states;
  std::vector<bool> cancels;
  std::vector<std::optional<double>> progress;
  model::Subscription<std::vector<std::string>> linesSub;
  model::Subscription<FirmwareUpdateState> s;
  model::Subscription<bool> c;
  model::Subscription<double> p;
  std::vector<std::string> written;  // every line ever written, overwritten ones included

  explicit Recorder(FirmwareUpgradeProcedure& proc) {
    linesSub = proc.logLines.listen([this](const auto& v) {
      if (!v) return;
      lines = *v;
      if (!v->empty()) written.push_back(v->back());
    }, false);
    s = proc.updateState.listen([this](const auto& v) { states.push_back(*v); });
    c = proc.canCancel.listen([this](const auto& v) { cancels.push_back(*v); });
    p = proc.progress.listen([this](const auto& v) { progress.push_back(v); }, false);
  }
  bool wrote(const std::string& line) const {
    return std::find(written.begin(), written.end(), line) != written.end();
  }
  bool wroteStarting(const std::string& prefix) const {
    return std::any_of(written.begin(), written.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
};

inline FirmwareUpgradeTiming fastTiming() {
  FirmwareUpgradeTiming t;
  t.devicePoll = std::chrono::milliseconds(20);
  t.settle = std::chrono::milliseconds(5);
  t.afterEntry = std::chrono::milliseconds(20);
  t.countdownStep = std::chrono::milliseconds(1);
  t.identifyReply = std::chrono::milliseconds(1000);
  t.deviceInfoReply = std::chrono::milliseconds(1000);
  t.eraseReply = std::chrono::milliseconds(1000);
  t.writeReply = std::chrono::milliseconds(1000);
  t.verifyReply = std::chrono::milliseconds(1000);
  return t;
}

}  // namespace quillon::firmware::test
