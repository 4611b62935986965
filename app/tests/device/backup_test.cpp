// The backup file against the simulated keyboards: collecting, saving through the dialog,
// restoring what was changed, and the files a keyboard refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/backup.h"
#include "device/model_fixture.h"

namespace quillon::testing {
namespace {

using model::FileSave;
using model::VeyraDeviceApis;
using model::VeyraBak;

const std::vector<uint8_t> kEveryCommand = {0x10, 0x1C, 0x1D, 0x26};

class FakeDialog : public model::SaveDialog {
 public:
  std::optional<std::string> answer;
  std::string title, suggested;
  client::Future<std::optional<std::string>> pickSavePath(const std::string& t,
                                                          const std::string& name) override {
    title = t;
    suggested = name;
    return client::Future<std::optional<std::string>>::ready(answer);
  }
};

Bytes readFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return Bytes(all.begin(), all.end());
}

TEST(Backup, SaveChangeRestoreGivesBackTheProfile) {
  auto& sim = SimLibrary::get();
  putExtraRecords(kTklKeyboard);
  StoreGuard guard(kTklKeyboard, {{0x10, 0}, {0x1C, 1}, {0x1D, 0}, {0x26, 0}});
  const client::VeyraDevice tkl(tklId());
  const auto key0 = *sim.record(kTklKeyboard, 0x10, 0);
  const auto analog1 = *sim.record(kTklKeyboard, 0x1C, 1);
  const auto effect = *sim.record(kTklKeyboard, 0x26, 0);

  auto bak = awaitValue(VeyraBak::fromDevice(tkl, kEveryCommand));
  ASSERT_TRUE(bak.has_value());
  // 87 keys, 87 analog records, the two advanced keys and the LED effect.
  EXPECT_EQ(bak->segments.size(), 87u + 87u + 2u + 1u);
  EXPECT_EQ(bak->segments.front().command(), 0x10);
  EXPECT_EQ(bak->segments.back().command(), 0x26);

  QTemporaryDir dir;
  FakeDialog dialog;
  dialog.answer = QDir(dir.path()).filePath("profile 1.bak").toStdString();
  EXPECT_TRUE(awaitValue(FileSave::save(dialog, "Profile 1.bak", bak->bytes())));
  EXPECT_EQ(dialog.title, "Save File:");
  EXPECT_EQ(dialog.suggested, "Profile 1.bak");
  const auto file = readFile(*dialog.answer);
  EXPECT_EQ(file, bak->bytes());
  EXPECT_EQ(file.at(64), 0x04);

  // Change the keyboard, then restore.
  Bytes changed = key0;
  changed[20] = 0x99;
  sim.putRecord(kTklKeyboard, 0x10, 0, changed);
  sim.putRecord(kTklKeyboard, 0x1C, 1, Bytes(analog1.size(), 0x11));
  Bytes other_effect = effect;
  other_effect[4] = 9;
  sim.putRecord(kTklKeyboard, 0x26, 0, other_effect);
  const size_t saves = sim.saves(kTklKeyboard);

  const auto parsed = VeyraBak::fromBytes(file);
  ASSERT_TRUE(parsed.has_value());
  const auto result = awaitValue(parsed->writeToRawDevice(tkl), std::chrono::seconds(20));
  EXPECT_FALSE(result.refused) << result.message;
  EXPECT_EQ(result.written, 177u);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x10, 0), key0);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x1C, 1), analog1);
  EXPECT_EQ(sim.record(kTklKeyboard, 0x26, 0), effect);
}

TEST(Backup, OnlyTheAskedAndSupportedCommandsAreCollected) {
  const client::VeyraDevice tkl(tklId());
  auto bak = awaitValue(VeyraBak::fromDevice(tkl, {0x26, 0x42}));
  ASSERT_TRUE(bak.has_value());
  ASSERT_EQ(bak->segments.size(), 1u);
  EXPECT_EQ(bak->bytes().size(), 65u + 6u + bak->segments[0].data().size());
}

TEST(Backup, AFileThatDoesNotFitTheKeyboardIsRefusedAndNothingIsWritten) {
  auto& sim = SimLibrary::get();
  const client::VeyraDevice tkl(tklId());
  const client::VeyraDevice sixty(sixtyId());
  auto bak = awaitValue(VeyraBak::fromDevice(tkl, {0x10, 0x26}));
  ASSERT_TRUE(bak.has_value());

  struct Case {
    const char* name;
    std::function<VeyraBak()> file;
    client::VeyraDevice target;
    size_t keyboard;
  };
  const Case cases[] = {
      {"another keyboard model", [&] { return *bak; }, sixty, kSixtyKeyboard},
      {"a record of another length",
       [&] {
         VeyraBak b = *bak;
         auto data = b.segments[3].data();
         data.push_back(0);
         b.segments[3] = model::VeyraBakSegment(0x10, data, 3);
         return b;
       },
       tkl, kTklKeyboard},
      {"a record the keyboard does not have",
       [&] {
         VeyraBak b = *bak;
         b.segments.emplace_back(0x10, b.segments[0].data(), uint8_t{200});
         return b;
       },
       tkl, kTklKeyboard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t from = sim.requestCount(c.keyboard);
    const auto result = awaitValue(c.file().writeToRawDevice(c.target));
    EXPECT_TRUE(result.refused);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(result.written, 0u);
    for (const auto& r : sim.requests(c.keyboard, from)) {
      EXPECT_TRUE(r.payload.empty()) << "a write of command " << int(r.cmd);
    }
  }
}

// Nothing written to the keyboard since `from`, and no save-all.
void expectNothingWritten(size_t keyboard, size_t from, size_t saves) {
  auto& sim = SimLibrary::get();
  for (const auto& r : sim.requests(keyboard, from)) {
    EXPECT_TRUE(r.payload.empty()) << "a write of command " << int(r.cmd);
  }
  EXPECT_EQ(sim.saves(keyboard), saves);
}

TEST(Backup, AFileWithoutEveryRecordOfTheProfileIsRefusedBeforeAnyWrite) {
  auto& sim = SimLibrary::get();
  putExtraRecords(kTklKeyboard);
  StoreGuard guard(kTklKeyboard, {});
  const client::VeyraDevice tkl(tklId());
  auto bak = awaitValue(VeyraBak::fromDevice(tkl, kEveryCommand));
  ASSERT_TRUE(bak.has_value());
  ASSERT_EQ(bak->segments.size(), 177u);
  // The header alone, cuts inside and between the key, analog, advanced-key and LED records.
  for (const size_t kept : {0u, 1u, 40u, 86u, 87u, 88u, 173u, 174u, 175u, 176u}) {
    SCOPED_TRACE(kept);
    VeyraBak cut = *bak;
    cut.segments.erase(cut.segments.begin() + static_cast<std::ptrdiff_t>(kept), cut.segments.end());
    const auto parsed = VeyraBak::fromBytes(cut.bytes());
    ASSERT_TRUE(parsed.has_value()) << "a file cut at a record boundary is still a backup";
    const size_t from = sim.requestCount(kTklKeyboard);
    const size_t saves = sim.saves(kTklKeyboard);
    const auto result = awaitValue(parsed->writeToRawDevice(tkl), std::chrono::seconds(20));
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.message.find("another keyboard model"), std::string::npos) << result.message;
    EXPECT_TRUE(result.message.find("incomplete") != std::string::npos ||
                result.message.find("no records") != std::string::npos)
        << result.message;
    EXPECT_EQ(result.written, 0u);
    expectNothingWritten(kTklKeyboard, from, saves);
  }
  // Records out of order or repeated do not fit either.
  VeyraBak swapped = *bak;
  std::swap(swapped.segments[3], swapped.segments[4]);
  const size_t from = sim.requestCount(kTklKeyboard);
  const auto result = awaitValue(swapped.writeToRawDevice(tkl), std::chrono::seconds(20));
  EXPECT_TRUE(result.refused);
  EXPECT_NE(result.message.find("record 3 of command 0x10 is missing or out of order"),
            std::string::npos) << result.message;
  expectNothingWritten(kTklKeyboard, from, sim.saves(kTklKeyboard));
}

TEST(Backup, ABackupOfTheSixtyIsRefusedOnTheTkl) {
  // Both models store 0x04 as their product byte: the key records tell them apart.
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {});
  const client::VeyraDevice tkl(tklId());
  const client::VeyraDevice sixty(sixtyId());
  auto bak = awaitValue(VeyraBak::fromDevice(sixty, kEveryCommand));
  ASSERT_TRUE(bak.has_value());
  const auto parsed = VeyraBak::fromBytes(bak->bytes());
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->pid & 0xFF, tkl.pid() & 0xFF);
  const size_t from = sim.requestCount(kTklKeyboard);
  const size_t saves = sim.saves(kTklKeyboard);
  const auto result = awaitValue(parsed->writeToRawDevice(tkl), std::chrono::seconds(20));
  EXPECT_TRUE(result.refused);
  EXPECT_NE(result.message.find("the backup was made on another keyboard model: it holds 68 key "
                                "records, this keyboard has 87"),
            std::string::npos)
      << result.message;
  EXPECT_EQ(result.written, 0u);
  expectNothingWritten(kTklKeyboard, from, saves);
}

// A record the keyboard did not take, or took with its echo cut short or empty, counts as not
// written, and the restore is not saved.
TEST(Backup, FailedWritesAreCountedAndThereIsNoSave) {
  auto& sim = SimLibrary::get();
  StoreGuard guard(kTklKeyboard, {});
  const client::VeyraDevice tkl(tklId());
  auto bak = awaitValue(VeyraBak::fromDevice(tkl, kEveryCommand));
  ASSERT_TRUE(bak.has_value());
  const size_t records = bak->segments.size();
  bak->segments.emplace_back(0x33, Bytes{1, 2}, uint8_t{0});  // skipped at restore
  struct Case {
    const char* what;
    std::function<bool()> fault;  // on key 3's write
  };
  const Case cases[] = {
      {"unanswered", [&] { return sim.setFaults(kTklKeyboard, 0x10, 3, 1, -1); }},
      {"echoed cut short", [&] { return sim.cutReplies(kTklKeyboard, 0x10, 3, 1, 3); }},
      {"echoed empty", [&] { return sim.cutReplies(kTklKeyboard, 0x10, 3, 1, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t saves = sim.saves(kTklKeyboard);
    // A slow keyboard, so that the write of key 3 can be told from its read: once the reads of
    // the check are through, key 3's write gets the fault (which takes the delay's place).
    ASSERT_TRUE(sim.setReplyDelay(kTklKeyboard, 20));
    const size_t from = sim.requestCount(kTklKeyboard);
    auto pending = bak->writeToRawDevice(tkl);
    ASSERT_TRUE(runUntil([&] {
      for (const auto& r : sim.requests(kTklKeyboard, from)) {
        if (r.cmd == 0x10 && r.index == 86) return true;
      }
      return false;
    }));
    ASSERT_TRUE(c.fault());
    const auto result = awaitValue(pending, std::chrono::seconds(20));
    sim.clearFaults(kTklKeyboard);
    EXPECT_FALSE(result.refused) << result.message;
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.written, records - 1);
    EXPECT_FALSE(result.saved);
    EXPECT_NE(result.message.find("1 of " + std::to_string(records)), std::string::npos)
        << result.message;
    EXPECT_EQ(sim.saves(kTklKeyboard), saves);
  }
}

// A keyboard whose own records cannot be read tells nothing of the file: the restore is refused
// naming the read that failed (one that gives nothing, stops part way or comes back cut), and
// nothing is written.
TEST(Backup, ARestoreWhoseRecordReadFailsNamesTheReadAndWritesNothing) {
  auto& sim = SimLibrary::get();
  putExtraRecords(kTklKeyboard);
  StoreGuard guard(kTklKeyboard, {});
  const client::VeyraDevice tkl(tklId());
  auto bak = awaitValue(VeyraBak::fromDevice(tkl, kEveryCommand));
  ASSERT_TRUE(bak.has_value());
  ASSERT_EQ(bak->segments.size(), 177u);
  constexpr int kCannotBeWritten = 62;
  struct Case {
    const char* what;
    std::function<bool()> fault;
    const char* message;
  };
  const Case cases[] = {
      {"key records unanswered", [&] { return sim.setFaults(kTklKeyboard, 0x10, -1, 0, 1); },
       "the keyboard's key records cannot be read"},
      {"analog records unanswered", [&] { return sim.setFaults(kTklKeyboard, 0x1C, -1, 0, 1); },
       "the keyboard's analog key records cannot be read"},
      {"advanced keys unanswered", [&] { return sim.setFaults(kTklKeyboard, 0x1D, -1, 0, 1); },
       "the keyboard's advanced keys cannot be read"},
      // A read that stops part way is the read's failure, not another model's file.
      {"key 40 refused", [&] { return sim.setFaults(kTklKeyboard, 0x10, 40, 0, kCannotBeWritten); },
       "the keyboard's key records could not all be read: the read stopped after 40 records, the "
       "keyboard has 87 keys"},
      {"analog record 40 refused", [&] { return sim.setFaults(kTklKeyboard, 0x1C, 40, 0, kCannotBeWritten); },
       "the keyboard's analog key records could not all be read: the read stopped after 40 records, "
       "the keyboard has 87 keys"},
      // So is one that comes back cut.
      {"key records cut to 3 bytes", [&] { return sim.cutReplies(kTklKeyboard, 0x10, -1, 0, 3); },
       "the keyboard's key records came back cut short (record 0 holds 3 bytes)"},
      {"key record 40 cut to 40 bytes", [&] { return sim.cutReplies(kTklKeyboard, 0x10, 40, 0, 40); },
       "the keyboard's key records came back cut short (record 40 holds 40 bytes)"},
      {"analog records cut to 100 bytes", [&] { return sim.cutReplies(kTklKeyboard, 0x1C, -1, 0, 100); },
       "the keyboard's analog key records came back cut short (record 0 holds 100 bytes)"},
      {"advanced keys cut to 3 bytes", [&] { return sim.cutReplies(kTklKeyboard, 0x1D, -1, 0, 3); },
       "the keyboard's advanced keys came back cut short (record 0 holds 3 bytes)"},
      {"LED effect cut to 40 bytes", [&] { return sim.cutReplies(kTklKeyboard, 0x26, -1, 0, 40); },
       "the keyboard's LED effect came back cut short (record 0 holds 40 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.fault());
    const size_t from = sim.requestCount(kTklKeyboard);
    const size_t saves = sim.saves(kTklKeyboard);
    const auto result = awaitValue(bak->writeToRawDevice(tkl), std::chrono::seconds(20));
    sim.clearFaults(kTklKeyboard);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.refusal, model::RestoreRefusal::keyboardUnread);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.written, 0u);
    expectNothingWritten(kTklKeyboard, from, saves);
  }
}

// The 16-bit word at offset `at` of `bytes`.
uint16_t wordAt(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8)); }
void setWord(Bytes& bytes, size_t at, uint16_t word) {
  bytes.at(at) = static_cast<uint8_t>(word & 0xFF);
  bytes.at(at + 1) = static_cast<uint8_t>(word >> 8);
}
constexpr size_t kMaxAt = 6;
constexpr uint16_t kMeasure = 0xFFFF;

// The backup `bak` with the data of every segment of `cmd` whose index `pick` accepts changed
// by `change`.
VeyraBak changed(VeyraBak bak, uint8_t cmd, const std::function<bool(uint8_t)>& pick,
                 const std::function<void(Bytes&)>& change) {
  for (auto& s : bak.segments) {
    if (s.command() != cmd || !pick(s.index())) continue;
    auto data = s.data();
    change(data);
    s = model::VeyraBakSegment(cmd, data, s.index());
  }
  return bak;
}

// A restore writes only what the keyboard can take as its normal configuration: a backup whose
// key records hold no key where the keyboard has one is refused, nothing written; an analog
// record asking for a measurement is written with the keyboard's own maximum.
TEST(Backup, KeyRecordsWithoutAKeyAreRefusedAndNoMeasurementIsRestored) {
  auto& sim = SimLibrary::get();
  putExtraRecords(kTklKeyboard);
  std::vector<std::pair<uint8_t, uint8_t>> kept;
  for (uint8_t i = 0; i < 87; ++i) kept.push_back({0x1C, i});
  kept.push_back({0x10, 5});
  StoreGuard guard(kTklKeyboard, kept);
  const client::VeyraDevice tkl(tklId());
  auto bak = awaitValue(VeyraBak::fromDevice(tkl, kEveryCommand));
  ASSERT_TRUE(bak.has_value());
  const auto every = [](uint8_t) { return true; };
  const auto five = [](uint8_t i) { return i == 5; };
  struct Case {
    const char* what;
    VeyraBak file;
    const char* message;
  };
  const Case refused[] = {
      {"every key record all zero", changed(*bak, 0x10, every, [](Bytes& d) { std::fill(d.begin(), d.end(), 0); }),
       "key record 0 holds no key, the keyboard has a key there"},
      {"every key record all 0xFF", changed(*bak, 0x10, every, [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF); }),
       "key record 0 holds no key, the keyboard has a key there"},
      {"key record 5 all zero", changed(*bak, 0x10, five, [](Bytes& d) { std::fill(d.begin(), d.end(), 0); }),
       "key record 5 holds no key, the keyboard has a key there"},
      {"key record 5 not valid", changed(*bak, 0x10, five, [](Bytes& d) { d[0] = 0; }),
       "key record 5 holds no key, the keyboard has a key there"},
      {"key record 5 valid 2", changed(*bak, 0x10, five, [](Bytes& d) { d[0] = 2; }),
       "key record 5 holds no key, the keyboard has a key there"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const auto parsed = VeyraBak::fromBytes(c.file.bytes());
    ASSERT_TRUE(parsed.has_value());
    const size_t from = sim.requestCount(kTklKeyboard);
    const size_t saves = sim.saves(kTklKeyboard);
    const auto result = awaitValue(parsed->writeToRawDevice(tkl), std::chrono::seconds(20));
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.refusal, model::RestoreRefusal::noKey);
    EXPECT_EQ(result.message, c.message);
    expectNothingWritten(kTklKeyboard, from, saves);
  }

  // A key record where the keyboard has none may hold none.
  {
    InvalidKeys none(kTklKeyboard, {5});
    auto own = awaitValue(VeyraBak::fromDevice(tkl, kEveryCommand));
    ASSERT_TRUE(own.has_value());
    const auto result = awaitValue(own->writeToRawDevice(tkl), std::chrono::seconds(20));
    EXPECT_FALSE(result.refused) << result.message;
    EXPECT_TRUE(result.saved);
  }

  // Every analog maximum the measurement request (a backup made while keys were measured),
  // with a trigger level of the file's own: the records go out with the keyboard's maxima.
  std::vector<uint16_t> own;
  for (uint8_t i = 0; i < 87; ++i) own.push_back(wordAt(*sim.record(kTklKeyboard, 0x1C, i), kMaxAt));
  const VeyraBak measuring = changed(*bak, 0x1C, every, [](Bytes& d) {
    setWord(d, kMaxAt, kMeasure);
    setWord(d, 12, 1234);
  });
  const size_t saves = sim.saves(kTklKeyboard);
  const auto result = awaitValue(VeyraBak::fromBytes(measuring.bytes())->writeToRawDevice(tkl), std::chrono::seconds(20));
  EXPECT_FALSE(result.refused) << result.message;
  EXPECT_EQ(result.failed, 0u);
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(sim.saves(kTklKeyboard), saves + 1);
  for (uint8_t i = 0; i < 87; ++i) {
    const auto held = *sim.record(kTklKeyboard, 0x1C, i);
    EXPECT_EQ(wordAt(held, kMaxAt), own[i]) << "key " << int(i) << " keeps the keyboard's maximum";
    EXPECT_EQ(wordAt(held, 12), 1234) << "key " << int(i) << " takes the file's settings";
  }

  // A keyboard measuring a key has no maximum of its own to keep for it: refused.
  Bytes request = *sim.record(kTklKeyboard, 0x1C, 7);
  setWord(request, kMaxAt, kMeasure);
  ASSERT_TRUE(sim.putRecord(kTklKeyboard, 0x1C, 7, request));
  const size_t from = sim.requestCount(kTklKeyboard);
  const auto busy = awaitValue(VeyraBak::fromBytes(measuring.bytes())->writeToRawDevice(tkl), std::chrono::seconds(20));
  EXPECT_TRUE(busy.refused);
  EXPECT_EQ(busy.refusal, model::RestoreRefusal::keyboardUnread);
  EXPECT_EQ(busy.message, "the keyboard is measuring key 7, so its maximum cannot be kept");
  expectNothingWritten(kTklKeyboard, from, sim.saves(kTklKeyboard));
}

// A backup made on a board without a gap, restored onto one that reports no key at places where
// the backup holds a key: those places keep the keyboard's own record (no write reaches them,
// their bytes stay), everything else is restored and saved, and the result counts the places
// kept. A place where neither has a key (the 60% board's own gaps) keeps its record too and is
// not counted. On both models.
TEST(Backup, APlaceWithoutAKeyKeepsTheKeyboardsRecordAndIsCounted) {
  auto& sim = SimLibrary::get();
  struct Case {
    const char* name;
    size_t keyboard;
    client::VeyraDevice device;
  };
  const Case cases[] = {{"TKL", kTklKeyboard, client::VeyraDevice(tklId())},
                        {"60%", kSixtyKeyboard, client::VeyraDevice(sixtyId())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putExtraRecords(c.keyboard);
    std::vector<std::pair<uint8_t, uint8_t>> kept = {{0x1D, 0}, {0x1D, 1}, {0x26, 0}};
    for (uint8_t i = 0; i < 128; ++i) {
      kept.emplace_back(0x10, i);
      kept.emplace_back(0x1C, i);
    }
    StoreGuard guard(c.keyboard, kept);
    const auto records = awaitValue(c.device.getKeyInfos());
    // Two keys that become gaps, a key the restore gives back, and the board's own gaps.
    Bytes gaps, ownGaps;
    uint8_t changed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      const bool key = records[i]->valid() == std::optional<uint8_t>(1);
      if (!key) {
        ownGaps.push_back(static_cast<uint8_t>(i));
      } else if (i >= 20 && gaps.size() < 2) {
        gaps.push_back(static_cast<uint8_t>(i));
      } else if (i >= 20 && changed == 0) {
        changed = static_cast<uint8_t>(i);
      }
    }
    ASSERT_EQ(gaps.size(), 2u);
    ASSERT_NE(changed, 0);
    const auto bak = awaitValue(VeyraBak::fromDevice(c.device, kEveryCommand));
    ASSERT_TRUE(bak.has_value());
    const Bytes own = *sim.record(c.keyboard, 0x10, changed);
    Bytes other = own;
    other[20] ^= 0x01;
    ASSERT_TRUE(sim.putRecord(c.keyboard, 0x10, changed, other));

    InvalidKeys holes(c.keyboard, gaps);
    std::map<uint8_t, Bytes> noKey;
    for (const uint8_t g : gaps) noKey[g] = *sim.record(c.keyboard, 0x10, g);
    for (const uint8_t g : ownGaps) noKey[g] = *sim.record(c.keyboard, 0x10, g);
    const size_t from = sim.requestCount(c.keyboard);
    const size_t saves = sim.saves(c.keyboard);
    const auto result = awaitValue(VeyraBak::fromBytes(bak->bytes())->writeToRawDevice(c.device), std::chrono::seconds(20));
    EXPECT_FALSE(result.refused) << result.message;
    EXPECT_EQ(result.kept, gaps.size());
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(result.written, bak->segments.size() - gaps.size() - ownGaps.size());
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(sim.saves(c.keyboard), saves + 1);
    for (const auto& [place, bytes] : noKey) {
      for (const auto& r : sim.requests(c.keyboard, from)) {
        EXPECT_FALSE(r.cmd == 0x10 && r.index == place && !r.payload.empty()) << "a key written to place " << int(place);
      }
      EXPECT_EQ(sim.record(c.keyboard, 0x10, place), bytes) << "place " << int(place) << " keeps its record";
    }
    EXPECT_EQ(sim.record(c.keyboard, 0x10, changed), own) << "the other keys are restored";
  }
}

// A backup made while a key is being measured holds the key's measured maximum (the one the
// device model knows), never the request; without a known maximum no backup is made. The
// records are kept at their own length, also when the keyboard's replies are longer.
TEST(Backup, ABackupHoldsMeasuredMaximaAndRecordsAtTheirOwnLength) {
  auto& sim = SimLibrary::get();
  putExtraRecords(kTklKeyboard);
  StoreGuard guard(kTklKeyboard, {{0x1C, 3}});
  auto m = freshModel();
  ASSERT_TRUE(ready(m, {VeyraDeviceApis::analogKeysInfosV2}));
  const auto measured = m->analogKeyInfos.entries()[3]->analogKeyInfo->maxValue();
  ASSERT_TRUE(measured.has_value());
  ASSERT_NE(*measured, kMeasure);
  ASSERT_TRUE(sim.setCalibrationReply(kTklKeyboard, std::nullopt));  // the key is never pressed
  auto ask = m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone();
  ask->maxValue(kMeasure);
  ASSERT_TRUE(awaitValue(m->writeAnalogKeyInfo(3, ask, model::VeyraDevice::Keep::no)).taken());
  ASSERT_EQ(wordAt(*sim.record(kTklKeyboard, 0x1C, 3), kMaxAt), kMeasure);

  ASSERT_TRUE(sim.lengthenReplies(kTklKeyboard, -1, -1, 0, 16));
  auto bak = awaitValue(VeyraBak::fromDevice(*m, kEveryCommand));
  const auto unknown = awaitValue(VeyraBak::fromDevice(client::VeyraDevice(tklId()), kEveryCommand));
  sim.clearFaults(kTklKeyboard);
  sim.resetCalibration(kTklKeyboard);
  // A write of the key's record ends its measurement.
  EXPECT_TRUE(awaitValue(m->writeAnalogKeyInfo(3, m->analogKeyInfos.entries()[3]->analogKeyInfo->deepClone(),
                                               model::VeyraDevice::Keep::no))
                  .taken());
  ASSERT_TRUE(bak.has_value());
  EXPECT_FALSE(unknown.has_value()) << "no maximum known for key 3";
  size_t analog = 0;
  for (const auto& s : bak->segments) {
    const auto data = s.data();
    if (s.command() == 0x1C) {
      ++analog;
      ASSERT_EQ(data.size(), 104u);
      EXPECT_NE(wordAt(data, kMaxAt), kMeasure) << "key " << int(s.index());
      if (s.index() == 3) EXPECT_EQ(wordAt(data, kMaxAt), *measured);
    }
    if (s.command() == 0x1D || s.command() == 0x26) EXPECT_EQ(data.size(), 48u) << int(s.command());
  }
  EXPECT_EQ(analog, 87u);
}

}  // namespace
}  // namespace quillon::testing
