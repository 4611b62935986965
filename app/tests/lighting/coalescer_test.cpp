// The lighting page's writes of one record: one in flight, completed changes
// during it joined into one next write, nothing more after a refused write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/lighting/write_coalescer.h"

namespace quillon::lighting {
namespace {

// A record whose writes the test answers by hand; `value` is what the record
// holds when a write starts (the write sends it).
struct FakeRecord {
  int value = 0;
  std::vector<int> sent;
  std::vector<client::Promise<std::string>> answers;
  std::vector<std::string> refusals;
  WriteCoalescer writer{[this] {
                          sent.push_back(value);
                          answers.emplace_back();
                          return answers.back().future();
                        },
                        [this](const std::string& f) { refusals.push_back(f); }};
  void change(int v) {
    value = v;
    writer.request();
  }
};

TEST(WriteCoalescer, ChangesDuringAWriteBecomeOneWriteOfTheLatestValue) {
  FakeRecord r;
  r.change(1);
  r.change(2);
  r.change(3);
  EXPECT_EQ(r.sent, (std::vector<int>{1})) << "one write in flight";
  EXPECT_TRUE(r.writer.pending());
  r.answers[0].setValue(std::string());
  EXPECT_EQ(r.sent, (std::vector<int>{1, 3})) << "the waiting changes go as one write, latest wins";
  r.answers[1].setValue(std::string());
  EXPECT_FALSE(r.writer.busy());
  r.change(4);
  EXPECT_EQ(r.sent, (std::vector<int>{1, 3, 4})) << "an idle writer writes at once";
  EXPECT_TRUE(r.refusals.empty());
}

TEST(WriteCoalescer, NothingIsWrittenAfterARefusedWrite) {
  struct Case {
    const char* name;
    bool error;  // the call fails (else the keyboard refuses with a text)
  };
  for (const Case c : {Case{"refused", false}, Case{"call failed", true}}) {
    SCOPED_TRACE(c.name);
    FakeRecord r;
    r.change(1);
    r.change(2);
    if (c.error) {
      r.answers[0].setError(std::make_exception_ptr(std::runtime_error("gone")));
    } else {
      r.answers[0].setValue(std::string("The keyboard did not take the LED effect"));
    }
    EXPECT_EQ(r.sent, (std::vector<int>{1})) << "the change waiting behind it is dropped";
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_FALSE(r.refusals[0].empty());
    EXPECT_FALSE(r.writer.busy());
    EXPECT_FALSE(r.writer.pending());
    // A new change of the user writes again.
    r.change(5);
    EXPECT_EQ(r.sent, (std::vector<int>{1, 5}));
  }
}

TEST(WriteCoalescer, AnAnswerAfterTheWriterIsGoneDoesNothing) {
  client::Promise<std::string> answer;
  int refused = 0;
  {
    WriteCoalescer writer([&] { return answer.future(); }, [&](const std::string&) { ++refused; });
    writer.request();
  }
  answer.setValue(std::string("refused"));
  EXPECT_EQ(refused, 0);
}

}  // namespace
}  // namespace quillon::lighting
