// Tests on a private Xvfb server. Without Xvfb they are skipped, except in CI (CI=true),
// where a missing Xvfb is a failure: CI installs it, and a test that quietly turned itself
// off there would hide a broken capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "testing/host_input/xvfb_server.h"

namespace quillon::testing {

inline bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" &&
         std::string_view(ci) != "0";
}

class XvfbTest : public ::testing::Test {
 protected:
  explicit XvfbTest(int width = 1920, int height = 1080) : width_(width), height_(height) {}

  void SetUp() override {
    if (!xvfb_available()) {
      if (running_in_ci()) FAIL() << "Xvfb is not installed (tools/install-deps.sh installs it)";
      GTEST_SKIP() << "Xvfb is not installed";
    }
    auto server = XvfbServer::start(width_, height_);
    ASSERT_TRUE(server.ok()) << server.error();
    server_ = std::move(server).value();
    auto client = XClient::connect(server_->display_name());
    ASSERT_TRUE(client.ok()) << client.error();
    client_ = std::move(client).value();
  }

  void TearDown() override {
    client_.reset();
    server_.reset();
  }

  int width_;
  int height_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XClient> client_;
};

}  // namespace quillon::testing
