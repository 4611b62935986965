// The channel fixture with the keyboard attached to its bus (so that restarts re-plug it),
// a handle of the keyboard, and a variant whose keyboard declares report 0x21 only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel_fixture.h"

namespace quillon::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(const RwBytes& view) { return view.into_vec().value(); }

inline bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

inline Bytes le32_bytes(uint32_t v) {
  return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
          static_cast<uint8_t>((v >> 16) & 0xFF), static_cast<uint8_t>(v >> 24)};
}

inline Bytes pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return b;
}

class SystemDataFixture : public ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    attach();
  }

  // A keyboard that declares only the 64-byte report 0x21.
  void start_small_reports() {
    start(sim::Model::Tkl, channel_timings(), small_reports_config());
    attach();
  }

  // A fresh keyboard of `model`, attached to its bus; the second for a test of unanswered
  // requests, as start_timing_out makes it.
  void start_attached(sim::Model model = sim::Model::Tkl) {
    start(model, channel_timings());
    attach();
  }
  void start_attached_timing_out() {
    start_timing_out();
    attach();
  }

  void attach() {
    keyboard->attach_bus(bus, number, std::chrono::milliseconds(5));
    device = VeyraDevice{id};
  }

  // The requests of one command, in order.
  std::vector<sim::SimRequest> requests_of(uint8_t cmd) const {
    std::vector<sim::SimRequest> out;
    for (auto& r : keyboard->requests()) {
      if (r.cmd == cmd) out.push_back(r);
    }
    return out;
  }

  VeyraDevice device;
};

}  // namespace quillon::test
