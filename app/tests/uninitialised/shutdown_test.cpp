// The library's shutdown callback runs once, when the application's event loop goes: seen
// from outside, by running the client suite (whose bridge is bound to the fake library) as a
// child process.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace {

TEST(Shutdown, TheShutdownCallbackRunsOnceAfterTheLastCall) {
#ifndef QUILLON_APP_CLIENT_TESTS
  GTEST_SKIP() << "the client suite is not built";
#else
  QProcess child;
  child.start(QStringLiteral(QUILLON_APP_CLIENT_TESTS),
              {QStringLiteral("--gtest_filter=CallsTest.DeviceHandlesAreEqualExactlyWhenTheirIdsAre")});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0);
  const std::string out = child.readAllStandardOutput().toStdString();
  const std::string line = "fake library: shutdown callback called";
  const auto first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(line, first + 1), std::string::npos) << "called more than once:\n" << out;
  EXPECT_LT(out.rfind("[  PASSED  ]"), first) << "called before the tests ended:\n" << out;
#endif
}

}  // namespace
