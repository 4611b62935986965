// The macro slots: loading, free slots, capacity, names, writes and the ".macro" file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/script/macro_file.h"
#include "logic/script/macro_slots.h"

namespace quillon::script {
namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::optional<std::string>>;

// A short script that slotRead turns into a macro; the tests also compare it byte for byte with
// what is stored, exported and read back.
const Bytes kScriptA = {0x11, 0x04, 0xFF};

// Loads the names, answering each script read from `reads` in turn (none: a failed read).
std::vector<Macro> load(MacroSlots& macroSlots, Names names, std::vector<std::optional<ScriptRead>> reads) {
  std::vector<Macro> macros;
  // Starts the load; nextSlotToRead below then hands out the named slots in ascending order and
  // skips the free ones.
  macroSlots.startLoad(std::move(names));
  size_t next = 0;
  while (auto slot = macroSlots.nextSlotToRead()) {
    // An expectation does not end the function, so the break below is what prevents reading past
    // the end of the prepared answers. The load then stays unfinished, which the check after the
    // loop reports as well.
    EXPECT_LT(next, reads.size());
    if (next >= reads.size()) break;
    // The answer is passed on even when it is an empty optional, because a failed read also has to
    // move the load on to the next slot.
    if (auto macro = macroSlots.slotRead(*slot, reads[next++], silentDiagnostics())) {
      macros.push_back(std::move(*macro));
    }
  }
  EXPECT_FALSE(macroSlots.loading());
  return macros;
}

// A missing name (slot 1) and an empty one (slot 2) both mean a free slot. The four answers
// therefore go to slots 0, 3, 5 and 7, and the empty third answer makes slot 5 the unreadable one.
TEST(MacroSlots, LoadingMarksFreeSlotsAndSkipsAFailedRead) {
  MacroSlots macroSlots("M");
  const auto macros = load(macroSlots, {"A", std::nullopt, "", "B", "", "C", "", "D"},
                           {ScriptRead{512, kScriptA}, ScriptRead{480, {0x19, 0x05, 0xFF}},
                            std::nullopt, ScriptRead{480, kScriptA}});
  ASSERT_EQ(macros.size(), 3u);
  EXPECT_EQ(macros[0].name, "A");
  EXPECT_EQ(macros[0].index, 0);
  EXPECT_EQ(macros[1].index, 3);
  EXPECT_EQ(macros[1].name, "B");
  EXPECT_EQ(macros[2].index, 7) << "the slots after an unreadable one load on";
  // The unreadable slot 5 is neither a macro nor free; the free slots around it are.
  EXPECT_EQ(macroSlots.freeSlots(), (std::set<int64_t>{1, 2, 4, 6}));
  EXPECT_EQ(macroSlots.capacity(0), 512u);
  EXPECT_EQ(macroSlots.capacity(3), 480u);
  EXPECT_EQ(macroSlots.capacity(1), 480u);  // a slot never read: the capacity read last
  EXPECT_EQ(macroSlots.scripts.at(0), kScriptA);
  EXPECT_EQ(macroSlots.scripts.count(5), 0u);
}

// With no named slot nothing is read, so no capacity is ever learned, and the load ends without a
// single answer.
TEST(MacroSlots, EveryFreeSlotAndNoCapacity) {
  MacroSlots macroSlots("M");
  EXPECT_TRUE(load(macroSlots, {"", "", ""}, {}).empty());
  EXPECT_EQ(macroSlots.freeSlots(), (std::set<int64_t>{0, 1, 2}));
  EXPECT_EQ(macroSlots.capacity(0), std::nullopt);
  // No capacity known: nothing is written, whatever the store's size.
  DiagnosticsCapture log;
  // A missing capacity has to refuse the write rather than count as unlimited room.
  EXPECT_EQ(macroSlots.scriptForWrite(Macro(0, "M0", {}, 1), log), std::nullopt);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1], "Macro not written: the capacity of slot 0 is not known");
}

// An answer counts only for the slot that is due. The one for slot 1 comes too early and the
// second one for slot 0 too late; neither yields a macro or moves the load on.
TEST(MacroSlots, ReadsOutOfTurnAreIgnored) {
  MacroSlots macroSlots("M");
  macroSlots.startLoad({"A", "B"});
  ASSERT_EQ(macroSlots.nextSlotToRead(), 0);
  EXPECT_FALSE(macroSlots.slotRead(1, ScriptRead{10, kScriptA}, silentDiagnostics()));
  EXPECT_TRUE(macroSlots.slotRead(0, ScriptRead{10, kScriptA}, silentDiagnostics()));
  EXPECT_FALSE(macroSlots.slotRead(0, ScriptRead{10, kScriptA}, silentDiagnostics()));
  EXPECT_EQ(macroSlots.nextSlotToRead(), 1);
}

// Slots 1, 3 and 4 are free after the load. Taking a slot removes it from the free ones, and
// releasing slot 0 puts it in front again, so the order is 1, 0, 3, 4 and then none.
TEST(MacroSlots, SmallestFreeSlotIsReused) {
  MacroSlots macroSlots("Macro ");
  load(macroSlots, {"A", "", "B", "", "", "C"},
       {ScriptRead{64, kScriptA}, ScriptRead{64, kScriptA}, ScriptRead{64, kScriptA}});
  EXPECT_EQ(macroSlots.takeFreeSlot(), 1);
  // The default name is the prefix followed directly by the slot number; the blank here comes from
  // the prefix "Macro ".
  EXPECT_EQ(macroSlots.defaultName(1), "Macro 1");
  macroSlots.releaseSlot(0);
  EXPECT_EQ(macroSlots.takeFreeSlot(), 0);
  EXPECT_EQ(macroSlots.takeFreeSlot(), 3);
  // Numbers outside the loaded list must not become free slots, or the next takeFreeSlot() calls
  // would hand them out.
  macroSlots.releaseSlot(99);  // not a slot of this keyboard
  macroSlots.releaseSlot(-1);
  EXPECT_EQ(macroSlots.takeFreeSlot(), 4);
  EXPECT_EQ(macroSlots.takeFreeSlot(), std::nullopt);
  EXPECT_EQ(MacroSlots("M").defaultName(3), "M3");
}

// An empty name would make the slot look free on the next load, so renaming to nothing keeps the
// old name.
TEST(MacroSlots, AnEmptyNameIsNeverStored) {
  EXPECT_EQ(MacroSlots::renamed("M3", ""), "M3");
  EXPECT_EQ(MacroSlots::renamed("M3", "Jump"), "Jump");
}

// Only the zeros after the script may be dropped to fit the slot; the 17 bytes of the script
// itself must fit whole.
TEST(MacroSlots, WritesWithinTheCapacityPaddingGivesWay) {
  MacroSlots macroSlots("M");
  load(macroSlots, {"A"}, {ScriptRead{17, kScriptA}});
  // The worked example: 17 bytes, then 17 zeros.
  const Macro fits(0, "A", {MacroKeyboardInstr{4, MacroKeyState::pressedAndReleased, 50}}, 1);
  const auto written = macroSlots.scriptForWrite(fits, silentDiagnostics());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size(), 17u);
  // The last byte left is the script's own 0xFF, so all the padding and nothing else was cut.
  EXPECT_EQ(written->back(), 0xFF);

  macroSlots.setCapacity(0, 34);
  // 34 bytes hold the script with all of its padding; the 20 below hold it with three zeros.
  EXPECT_EQ(macroSlots.scriptForWrite(fits, silentDiagnostics())->size(), 34u);
  macroSlots.setCapacity(0, 20);
  EXPECT_EQ(macroSlots.scriptForWrite(fits, silentDiagnostics())->size(), 20u);

  // One byte less than the script needs, so the write is refused instead of shortened.
  macroSlots.setCapacity(0, 16);
  DiagnosticsCapture log;
  EXPECT_EQ(macroSlots.scriptForWrite(fits, log), std::nullopt);
  EXPECT_EQ(log.lines.back(), "Macro too long! Max len: 16, got 17");
  // A capacity of zero is a known one, unlike a slot without capacity, and still refuses the
  // write.
  macroSlots.setCapacity(0, 0);
  EXPECT_EQ(macroSlots.scriptForWrite(fits, silentDiagnostics()), std::nullopt);
}

// The name fills a fixed area of 128 bytes, padded with zeros, and the script follows unchanged.
// Its own trailing zero survives the way out and back.
TEST(MacroFile, LayoutOfAnExport) {
  const Bytes script = {0x11, 0x04, 0xFF, 0x00};
  const Bytes file = writeMacroFile("Macro 1", script);
  ASSERT_EQ(file.size(), 128u + script.size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 7), "Macro 1");
  EXPECT_TRUE(std::all_of(file.begin() + 7, file.begin() + 128, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Bytes(file.begin() + 128, file.end()), script);
  const auto read = readMacroFile(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "Macro 1");
  EXPECT_EQ(read->script, script);
}

TEST(MacroFile, NamesAreOneByteACharacter) {
  // U+00E9 keeps its byte; U+0141 and U+1F600 do not fit one byte and are written as '?'.
  const Bytes file = writeMacroFile("\xC3\xA9\xC5\x81\xF0\x9F\x98\x80", Bytes{0xFF});
  // Nine bytes of UTF-8 hold three characters, and each becomes one byte in the file. Reading
  // turns 0xE9 back into its two UTF-8 bytes, while the question marks stay.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 5), (Bytes{0xE9, '?', '?', 0x00, 0x00}));
  const auto read = readMacroFile(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "\xC3\xA9??");
  // A long name keeps its first 128 characters.
  const Bytes longFile = writeMacroFile(std::string(200, 'x'), Bytes{0xFF});
  ASSERT_EQ(longFile.size(), 129u);
  // The name takes up the whole area with no zero after it, so reading must stop at 128 characters
  // and not look for an end mark.
  EXPECT_EQ(readMacroFile(longFile)->name, std::string(128, 'x'));
  // Zero bytes inside the name area do not end the name.
  Bytes holes(129, 0);
  holes[0] = 'a';
  holes[5] = 'b';
  holes[127] = 'c';
  EXPECT_EQ(readMacroFile(holes)->name, "abc");
  // A name area with no script byte behind it is no macro file; 129 bytes is the smallest size
  // that can be read.
  EXPECT_EQ(readMacroFile(Bytes(128, 'a')), std::nullopt);
  EXPECT_EQ(readMacroFile(Bytes{}), std::nullopt);
}

TEST(MacroFile, SuggestedNames) {
  EXPECT_EQ(suggestedFileName("Macro 1", "M1"), "Macro 1.macro");
  // Only the slashes go and the dots stay. Without a separator the result is a single file name
  // and not a path.
  EXPECT_EQ(suggestedFileName("../../etc/passwd", "M1"), "....etcpasswd.macro");
  // The literal is split because a hexadecimal escape takes in every hex digit that follows, so
  // the e would become part of it.
  EXPECT_EQ(suggestedFileName("a\\b\tc\nd\x7F" "e", "M1"), "abcde.macro");
  EXPECT_EQ(suggestedFileName("\xC2\x85x\xC3\xA9", "M1"), "x\xC3\xA9.macro");  // C1 control gone
  // When nothing is left after the removal, or only dots as in the next line, the fallback name is
  // used.
  EXPECT_EQ(suggestedFileName("//", "M1"), "M1.macro");
  EXPECT_EQ(suggestedFileName("..", "M1"), "M1.macro");
  EXPECT_EQ(suggestedFileName("", "M4"), "M4.macro");
}

// Slots 0 and 2 hold macros and slots 1 and 3 are free. The free slots were not read, so the
// capacity read last, 64 bytes, applies to them and sets the limit for the imports below.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    load(macroSlots, {"A", "", "B", ""}, {ScriptRead{64, kScriptA}, ScriptRead{64, kScriptA}});
  }
  MacroSlots macroSlots{"M"};
};

TEST_F(Import, TakesTheSmallestFreeSlot) {
  const Bytes script = {0x11, 0x05, 0x06, 0x14, 0x19, 0x05, 0xFF, 0x00};
  const auto result = macroSlots.importFile(writeMacroFile("Jump", script), silentDiagnostics());
  ASSERT_TRUE(result.import) << result.error;
  EXPECT_EQ(result.import->index, 1);
  EXPECT_EQ(result.import->macro.name, "Jump");
  EXPECT_EQ(result.import->macro.index, 1);
  EXPECT_EQ(result.import->macro.instrs,
            (std::vector<MacroInstr>{MacroKeyboardInstr{5, MacroKeyState::pressedAndReleased, 20}}));
  // The script is kept as it stood in the file, trailing zero included, and not rebuilt from the
  // parsed steps.
  EXPECT_EQ(result.import->script, script);
  EXPECT_EQ(macroSlots.freeSlots(), (std::set<int64_t>{3}));
}

// The default name comes from the slot the import takes, here slot 1.
TEST_F(Import, AnEmptyNameBecomesTheDefault) {
  const auto result = macroSlots.importFile(writeMacroFile("", kScriptA), silentDiagnostics());
  ASSERT_TRUE(result.import);
  EXPECT_EQ(result.import->macro.name, "M1");
}

TEST_F(Import, RefusedFilesChangeNothing) {
  struct Case {
    const char* what;
    Bytes file;
    const char* error;
  };
  // One byte more than the slot holds and no zeros to drop, so nothing can give way.
  Bytes longScript(65, 0x01);
  // Dropping the zeros would make this fit, yet a script 40 bytes over the slot is refused for the
  // amount of its padding. The next test accepts one that is 20 over.
  Bytes paddedTooFar(64 + 40, 0x00);
  paddedTooFar[0] = 0xFF;
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"name area only", Bytes(128, 'a'), "too short"},
      {"short", Bytes(20, 'a'), "too short"},
      {"longer than the slot", writeMacroFile("x", longScript), "too long"},
      {"more padding than a script has", writeMacroFile("x", paddedTooFar), "too long"},
  };
  for (const Case& c : cases) {
    const auto result = macroSlots.importFile(c.file, silentDiagnostics());
    EXPECT_FALSE(result.import) << c.what;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
    // The cases share one fixture, so a slot taken by a refused file would be missing here and in
    // the cases after it.
    EXPECT_EQ(macroSlots.freeSlots(), (std::set<int64_t>{1, 3})) << c.what;
  }
  // An empty result means the size is acceptable: 128 bytes of name and one of script. The check
  // needs only the size, so it can be made before the file's contents are read.
  EXPECT_TRUE(macroSlots.checkImportSize(129) == std::nullopt);
  // The low 32 bits of this size are all zero, so the check has to work on the full 64-bit value.
  EXPECT_TRUE(macroSlots.checkImportSize(uint64_t{1} << 40).has_value());
}

// 84 bytes with only zeros after the third are cut to the 64 of the slot.
TEST_F(Import, OnlyZeroPaddingGivesWayToTheSlot) {
  Bytes script(64 + 20, 0x00);
  script[0] = 0x11;
  script[1] = 0x04;
  script[2] = 0xFF;
  const auto result = macroSlots.importFile(writeMacroFile("P", script), silentDiagnostics());
  ASSERT_TRUE(result.import) << result.error;
  EXPECT_EQ(result.import->script.size(), 64u);
}

TEST(ImportWithoutRoom, NoFreeSlotOrNoCapacity) {
  MacroSlots full("M");
  load(full, {"A"}, {ScriptRead{64, kScriptA}});
  EXPECT_NE(full.importFile(writeMacroFile("x", kScriptA), silentDiagnostics()).error.find("in use"),
            std::string::npos);
  // Free slots without a known capacity: the import fails on the capacity and not for lack of a
  // slot, and both slots stay free.
  MacroSlots unknown("M");
  load(unknown, {"", ""}, {});
  const auto result = unknown.importFile(writeMacroFile("x", kScriptA), silentDiagnostics());
  EXPECT_FALSE(result.import);
  EXPECT_NE(result.error.find("not known"), std::string::npos);
  EXPECT_EQ(unknown.freeSlots().size(), 2u);
}

}  // namespace
}  // namespace quillon::script
