// The store's failures name what went wrong: a redirect loop is a redirect loop, and a refusal
// of the shared product is its HTTP status, never its error page read as a configuration.
#include <gtest/gtest.h>

#include <string>

#include "update_fixture.h"

namespace quillon::firmware::test {
namespace {

// Each test puts canned replies on a loopback server, points a store at it and awaits one call.
// The two failures arrive differently: downloadImage throws an HttpError whose exact text is
// compared, while getFirmwareConfig returns an empty optional and leaves its reason on standard
// output, which has to be captured around the call.
TEST(StoreAnswers, ARedirectLoopIsNamed) {
  LoopbackStore s;
  const QString loop = s.server.url("/store/fw/loop.bin").toString();
  s.server.route("/store/fw/loop.bin", testing::redirectReply(loop));
  // Two addresses that send the request to each other.
  const QString a = s.server.url("/store/fw/a.bin").toString();
  const QString b = s.server.url("/store/fw/b.bin").toString();
  s.server.route("/store/fw/a.bin", testing::redirectReply(b));
  s.server.route("/store/fw/b.bin", testing::redirectReply(a));
  const auto store = s.store();
  // The text names the address that sent the last redirect, then the one already visited. Starting
  // at a, the path is a, b, a, so b is named first and a second.
  const struct {
    QString start;
    std::string says;
  } cases[] = {
      {loop, "a redirect loop: " + loop.toStdString() + " redirected back to " + loop.toStdString()},
      {a, "a redirect loop: " + b.toStdString() + " redirected back to " + a.toStdString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.toStdString());
    try {
      const auto got = testing::await(store->downloadImage(QUrl(c.start), {}, nullptr));
      // Without this, a download that returned normally would skip the catch and the case would
      // pass unchecked.
      ADD_FAILURE() << "accepted " << got.body.size() << " bytes, status " << got.status;
    } catch (const HttpError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
}

TEST(StoreAnswers, ARefusedSharedProductIsItsStatusNotAParsedPage) {
  // The 503 body is well-formed JSON, so only its status marks it as a refusal.
  const struct {
    const char* name;
    testing::HttpReply shared;
    int status;
  } cases[] = {
      {"missing", {404, "<html><body>404 Not Found</body></html>", {{"Content-Type", "text/html"}}},
       404},
      {"unavailable", {503, "{\"data\": []}", {{"Content-Type", "application/json"}}}, 503},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackStore s;
    // The product's own 404 sends the lookup on to the shared product, 61443.
    s.server.route("/store/9220/config.json", {404, "not here"});
    s.server.route("/store/61443/config.json", c.shared);
    const auto store = s.store();
    ::testing::internal::CaptureStdout();
    const auto config = testing::await(store->getFirmwareConfig(9220, 3));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(config.has_value());
    EXPECT_NE(out.find(s.server.url("/store/61443/config.json").toString().toStdString() +
                       ": the store answered HTTP " + std::to_string(c.status)),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("parse"), std::string::npos) << out;
    // A refusal is not asked for again.
    EXPECT_EQ(s.server.requestCount("/store/61443/config.json"), 1u);
  }
}

}  // namespace
}  // namespace quillon::firmware::test
