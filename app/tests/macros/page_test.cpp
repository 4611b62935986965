// The macro page's loads and changes on both simulated keyboards (six script
// slots each): the slots, names and key records the keyboard then holds,
// save-all after every change on its request log, and what a refused write, a
// too-long script and a refused file do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "device/device.h"
#include "logic/macros/macro_page.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {
namespace {

using namespace macros;
using model::command::kKeyInfo;
using model::command::kSaveAll;
using model::command::kScript;
using model::command::kScriptName;
using model::command::kSystemInfo;

// Loads the page; whether it read the keyboard's macros.
bool loadedWell(macros::MacroPageLogic& page) {
  awaitValue(page.load());
  return page.loaded() && page.failure().empty();
}

// The simulated keyboards have six script slots in this program (read when the
// library loads).
[[maybe_unused]] const bool kSlotsSet = (setenv("QUILLON_SIM_SCRIPT_SLOTS", "6", 0), true);
constexpr uint8_t kSlots = 6;

class FakeDialogs : public MacroFileDialogs {
 public:
  client::Future<std::optional<std::string>> chooseImport() override {
    ++imports;
    return client::Future<std::optional<std::string>>::ready(importPath);
  }
  client::Future<std::optional<std::string>> chooseExport(std::string suggested) override {
    suggestions.push_back(std::move(suggested));
    return client::Future<std::optional<std::string>>::ready(exportPath);
  }
  std::optional<std::string> importPath;
  std::optional<std::string> exportPath;
  int imports = 0;
  std::vector<std::string> suggestions;
};

// The name the keyboard holds for a slot, as a page that opens now reads it.
std::string nameOf(size_t kb, uint8_t slot) {
  auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  auto ready = m->getReady({model::VeyraDeviceApis::scriptNames});
  if (!awaitValue(ready)) return "(unread)";
  for (const auto& part : m->scriptNames.entries()) {
    if (part && part->index == slot) return part->name();
  }
  return "(none)";
}

// The writes since `from`, a script's pages counted as one write.
WriteList writesOf(size_t kb, size_t from) {
  WriteList out;
  for (const auto& w : writesSince(kb, from)) {
    if (out.empty() || out.back() != w || w.first != kScript) out.push_back(w);
  }
  return out;
}

// Puts back the slot names and key records a test changes.
class Restore {
 public:
  explicit Restore(size_t kb) : kb_(kb) {
    auto& sim = SimLibrary::get();
    for (uint8_t i = 0; i < 120; ++i) {
      if (auto r = sim.record(kb, kKeyInfo, i)) keys_.emplace_back(i, *r);
    }
  }
  ~Restore() {
    auto& sim = SimLibrary::get();
    sim.clearFaults(kb_);
    for (const auto& [i, bytes] : keys_) sim.putRecord(kb_, kKeyInfo, i, bytes);
    // The names go back through a page: their records keep their room.
    auto m = model::VeyraDevice::create(client::VeyraDevice(idOf(kb_)));
    auto page = macros::MacroPageLogic::create(m, macros::PageOptions::tkl(), [](const std::string&) {});
    if (!loadedWell(*page)) return;
    const auto kept = page->macros();
    for (const auto& macro : kept) {
      if (macro->index == 0) {
        if (macro->name != "Macro 1") awaitValue(page->rename(macro, "Macro 1"));
      } else {
        awaitValue(page->remove(macro));
      }
    }
  }

 private:
  size_t kb_;
  std::vector<std::pair<uint8_t, Bytes>> keys_;
};

struct Page {
  std::shared_ptr<model::VeyraDevice> model;
  std::shared_ptr<MacroPageLogic> page;
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  std::vector<std::string> lines;
};

std::unique_ptr<Page> openPage(size_t kb) {
  auto p = std::make_unique<Page>();
  p->model = model::VeyraDevice::create(client::VeyraDevice(idOf(kb)));
  auto* raw = p.get();
  p->page = MacroPageLogic::create(p->model, kb == kTklKeyboard ? PageOptions::tkl() : PageOptions::sixty(),
                              [raw](const std::string& l) { raw->lines.push_back(l); });
  p->page->setDialogs(p->dialogs);
  return p;
}

std::vector<std::string> namesOf(const MacroPageLogic& page) {
  std::vector<std::string> out;
  for (const auto& m : page.macros()) out.push_back(m->name);
  return out;
}

std::filesystem::path tempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quillon-macros-" + std::to_string(getpid()) + "-" + name);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class MacroPageOnKeyboard : public ::testing::TestWithParam<size_t> {
 protected:
  size_t kb() const { return GetParam(); }
  std::string prefix() const { return kb() == kTklKeyboard ? "Macro " : "M"; }
};

TEST_P(MacroPageOnKeyboard, LoadsTheNamedSlotsAndTheFreeOnes) {
  Restore restore(kb());
  ASSERT_TRUE(SimLibrary::get().putTextRecord(kb(), kScriptName, 3, "Third slot 3"));
  auto p = openPage(kb());
  ASSERT_TRUE(loadedWell(*p->page));
  EXPECT_EQ(namesOf(*p->page), (std::vector<std::string>{"Macro 1", "Third slot 3"}));
  EXPECT_EQ(p->page->selected(), p->page->macros()[0]);
  EXPECT_EQ(p->page->slots().freeSlots(), (std::set<int64_t>{1, 2, 4, 5}));
  EXPECT_EQ(p->page->slots().capacity(2), 4096u);
}

// Add, rename, save and delete: each writes what it changed, then save-all.
TEST_P(MacroPageOnKeyboard, EveryChangeEndsWithSaveAllAfterItsWrites) {
  auto& sim = SimLibrary::get();
  Restore restore(kb());
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));

  size_t from = sim.requestCount(kb());
  ASSERT_TRUE(awaitValue(page.add()));
  EXPECT_EQ(writesSince(kb(), from), (WriteList{{kScriptName, 1}, {kSaveAll, 0}}));
  EXPECT_EQ(nameOf(kb(), 1), prefix() + "1");
  ASSERT_EQ(page.selected()->index, 1);

  from = sim.requestCount(kb());
  ASSERT_TRUE(awaitValue(page.rename(page.selected(), "Renamed")));
  EXPECT_EQ(writesSince(kb(), from), (WriteList{{kScriptName, 1}, {kSaveAll, 0}}));
  EXPECT_EQ(nameOf(kb(), 1), "Renamed");

  // An empty name is refused: nothing is written, the old name stays.
  from = sim.requestCount(kb());
  EXPECT_FALSE(awaitValue(page.rename(page.selected(), "")));
  EXPECT_TRUE(writesSince(kb(), from).empty());
  EXPECT_EQ(page.selected()->name, "Renamed");
  EXPECT_EQ(page.failure(), kEmptyName);

  page.selected()->instrs = {script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 50}};
  page.selected()->loop = 3;
  from = sim.requestCount(kb());
  ASSERT_TRUE(awaitValue(page.save(page.selected())));
  EXPECT_EQ(writesOf(kb(), from), (WriteList{{kScript, 1}, {kSaveAll, 0}}));
  EXPECT_TRUE(page.failure().empty());

  // The keyboard holds the saved macro: a new page reads it back.
  {
    auto again = openPage(kb());
    ASSERT_TRUE(loadedWell(*again->page));
    ASSERT_EQ(again->page->macros().size(), 2u);
    const auto& read = *again->page->macros()[1];
    EXPECT_EQ(read.name, "Renamed");
    EXPECT_EQ(read.loop, 3);
    EXPECT_EQ(read.instrs, page.selected()->instrs);
  }

  // The macro on keys of two layers; deleting it clears them, writes those keys
  // only, then the empty name, and saves (after a look at the keys of every other profile).
  const auto mode = static_cast<uint8_t>(64 + 1);
  for (const auto& [key, layer] : std::vector<std::pair<uint8_t, size_t>>{{5, 0}, {5, 1}, {9, 1}}) {
    Bytes r = *sim.record(kb(), kKeyInfo, key);
    r[16 + layer * 8] = mode;
    r[16 + layer * 8 + 4] = 1;
    ASSERT_TRUE(sim.putRecord(kb(), kKeyInfo, key, r));
  }
  auto fresh = openPage(kb());
  ASSERT_TRUE(loadedWell(*fresh->page));
  from = sim.requestCount(kb());
  const size_t saves = sim.saves(kb());
  ASSERT_TRUE(awaitValue(fresh->page->remove(fresh->page->macros()[1])));
  EXPECT_EQ(writesSince(kb(), from), (WriteList{{kSystemInfo, 0},
                                                {kSystemInfo, 0},
                                                {kSystemInfo, 0},
                                                {kSystemInfo, 0},
                                                {kKeyInfo, 5},
                                                {kKeyInfo, 9},
                                                {kScriptName, 1},
                                                {kSaveAll, 0}}));
  EXPECT_EQ(sim.saves(kb()), saves + 1);
  EXPECT_EQ(nameOf(kb(), 1), "");
  for (const uint8_t key : {uint8_t{5}, uint8_t{9}}) {
    const Bytes r = *sim.record(kb(), kKeyInfo, key);
    for (size_t layer = 0; layer < 4; ++layer) {
      EXPECT_NE(r[16 + layer * 8], mode) << int(key) << " layer " << layer;
    }
  }
  EXPECT_EQ(fresh->page->selected(), fresh->page->macros()[0]);
  // The slot is the first free one again.
  ASSERT_TRUE(awaitValue(fresh->page->add()));
  EXPECT_EQ(fresh->page->selected()->index, 1);
}

TEST_P(MacroPageOnKeyboard, DeletingSelectsTheNextThenTheLastThenNothing) {
  Restore restore(kb());
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));
  ASSERT_TRUE(awaitValue(page.add()));
  ASSERT_TRUE(awaitValue(page.add()));
  const auto macros = page.macros();  // slots 0, 1, 2
  ASSERT_TRUE(awaitValue(page.remove(macros[1])));
  EXPECT_EQ(page.selected(), macros[2]);
  ASSERT_TRUE(awaitValue(page.remove(macros[2])));
  EXPECT_EQ(page.selected(), macros[0]);
  ASSERT_TRUE(awaitValue(page.remove(macros[0])));
  EXPECT_EQ(page.selected(), nullptr);
  EXPECT_EQ(page.slots().freeSlots().size(), kSlots);
  // Every slot used: add does nothing.
  for (uint8_t i = 0; i < kSlots; ++i) ASSERT_TRUE(awaitValue(page.add()));
  EXPECT_FALSE(page.canAdd());
  EXPECT_FALSE(awaitValue(page.add()));
  EXPECT_FALSE(page.canImport());
}

TEST_P(MacroPageOnKeyboard, RefusedWritesChangeNothingAndSaveNothing) {
  auto& sim = SimLibrary::get();
  Restore restore(kb());
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));
  const size_t saves = sim.saves(kb());

  // A refused name write: the macro is not added, its slot stays free.
  ASSERT_TRUE(sim.setFaults(kb(), kScriptName, -1, 1, 1));
  EXPECT_FALSE(awaitValue(page.add()));
  EXPECT_EQ(namesOf(page), (std::vector<std::string>{"Macro 1"}));
  EXPECT_EQ(page.slots().smallestFreeSlot(), 1);
  EXPECT_FALSE(page.failure().empty());

  // A refused script write: the stored script stays the one read.
  const auto before = page.slots().scripts.at(0);
  page.selected()->instrs = {script::MacroDelayInstr{5}};
  ASSERT_TRUE(sim.setFaults(kb(), kScript, -1, 0, 1));
  EXPECT_FALSE(awaitValue(page.save(page.selected())));
  EXPECT_EQ(page.slots().scripts.at(0), before);
  sim.clearFaults(kb());

  // A rename refused: the old name is back.
  ASSERT_TRUE(sim.setFaults(kb(), kScriptName, -1, 1, 1));
  EXPECT_FALSE(awaitValue(page.rename(page.selected(), "Other")));
  EXPECT_EQ(page.selected()->name, "Macro 1");
  EXPECT_EQ(sim.saves(kb()), saves);
}

TEST_P(MacroPageOnKeyboard, TooLongScriptsAreRefusedWithTheirLengths) {
  auto& sim = SimLibrary::get();
  Restore restore(kb());
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));
  // 700 key strokes of 8 bytes and more: beyond the 4096 bytes of the slot.
  page.selected()->instrs.assign(
      700, script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 50});
  const size_t from = sim.requestCount(kb());
  EXPECT_FALSE(awaitValue(page.save(page.selected())));
  EXPECT_TRUE(writesSince(kb(), from).empty());
  EXPECT_EQ(page.failure().rfind("Macro too long! Max len: 4096, got ", 0), 0u) << page.failure();
}

TEST_P(MacroPageOnKeyboard, ExportAndImportBackWithOddNames) {
  auto& sim = SimLibrary::get();
  Restore restore(kb());
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));
  ASSERT_TRUE(awaitValue(page.add()));
  ASSERT_TRUE(awaitValue(page.rename(page.selected(), "a/b\\c\x01 \xC3\xA9\xC5\x81")));
  page.selected()->instrs = {script::MacroKeyboardInstr{4, script::MacroKeyState::pressed, 20},
                             script::MacroMouseBtnInstr{1, script::MacroKeyState::pressedAndReleased, 10}};
  page.selected()->loop = 0;
  const bool savedFirst = kb() == kTklKeyboard;  // the TKL page exports a macro never saved too
  if (savedFirst) {
    ASSERT_TRUE(awaitValue(page.save(page.selected())));
  }

  const auto path = tempFile("export.macro");
  p->dialogs->exportPath = path.string();
  if (!savedFirst) {
    // Never saved: no script to export.
    EXPECT_FALSE(page.canExport());
    ASSERT_TRUE(awaitValue(page.save(page.selected())));
  }
  ASSERT_TRUE(awaitValue(page.exportSelected()));
  EXPECT_EQ(p->dialogs->suggestions.back(), "abc \xC3\xA9\xC5\x81.macro");
  const Bytes file = readFile(path);
  ASSERT_GT(file.size(), 128u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), (Bytes{'a', '/', 'b', '\\', 'c', 1, ' ', 0xE9, '?', 0}));

  const size_t from = sim.requestCount(kb());
  p->dialogs->importPath = path.string();
  ASSERT_TRUE(awaitValue(page.importFile()));
  EXPECT_EQ(writesOf(kb(), from), (WriteList{{kScript, 2}, {kScriptName, 2}, {kSaveAll, 0}}));
  const auto& imported = *page.selected();
  EXPECT_EQ(imported.index, 2);
  EXPECT_EQ(imported.name, "a/b\\c\x01 \xC3\xA9?");
  EXPECT_EQ(imported.instrs, page.macros()[1]->instrs);
  EXPECT_EQ(imported.loop, 0);
  std::filesystem::remove(path);
}

TEST_P(MacroPageOnKeyboard, ImportRefusesShortLongAndCancelledFiles) {
  auto& sim = SimLibrary::get();
  Restore restore(kb());
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));
  const auto path = tempFile("import.macro");
  p->dialogs->importPath = path.string();
  struct Case {
    Bytes file;
    std::string message;
  };
  Bytes tooLong(128 + 4096 + 40, 0x11);
  Bytes unnamed(128, 0);
  unnamed.insert(unnamed.end(), {0xFF, 0, 0});
  for (const Case& c : std::vector<Case>{
           {Bytes(128, 'a'), "too short"}, {Bytes(12, 'a'), "too short"}, {tooLong, "too long"}}) {
    writeFile(path, c.file);
    const size_t from = sim.requestCount(kb());
    EXPECT_FALSE(awaitValue(page.importFile()));
    EXPECT_NE(page.failure().find(c.message), std::string::npos) << page.failure();
    EXPECT_TRUE(writesSince(kb(), from).empty());
    EXPECT_EQ(page.macros().size(), 1u);
    EXPECT_EQ(page.slots().smallestFreeSlot(), 1);
  }
  // A missing file and a cancelled dialog change nothing either.
  std::filesystem::remove(path);
  EXPECT_FALSE(awaitValue(page.importFile()));
  p->dialogs->importPath.reset();
  EXPECT_FALSE(awaitValue(page.importFile()));
  EXPECT_EQ(p->lines.back(), "Can't read file or canceled");
  EXPECT_EQ(page.macros().size(), 1u);

  // A file without a name: the slot's default name, so that the slot stays in
  // use.
  writeFile(path, unnamed);
  p->dialogs->importPath = path.string();
  ASSERT_TRUE(awaitValue(page.importFile()));
  EXPECT_EQ(page.selected()->name, prefix() + "1");
  EXPECT_EQ(nameOf(kb(), 1), prefix() + "1");
  std::filesystem::remove(path);
}

// A picked path that names a pipe, a device or a folder is neither written nor read: a write
// into a pipe nobody reads would hold the window for good.
TEST_P(MacroPageOnKeyboard, ExportAndImportRefuseAPathThatIsNoFile) {
  Restore restore(kb());
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));
  ASSERT_TRUE(awaitValue(page.add()));
  page.selected()->instrs = {script::MacroDelayInstr{40}};
  ASSERT_TRUE(awaitValue(page.save(page.selected())));
  const auto pipe = tempFile("pipe.macro");
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/null"), pipe.parent_path().string(), pipe.string()}) {
    SCOPED_TRACE(path);
    p->dialogs->exportPath = path;
    EXPECT_FALSE(awaitValue(page.exportSelected()));
    EXPECT_NE(page.failure().find("Can't write the file " + path), std::string::npos) << page.failure();
    const size_t macros = page.macros().size();
    p->dialogs->importPath = path;
    EXPECT_FALSE(awaitValue(page.importFile()));
    EXPECT_EQ(page.macros().size(), macros);
  }
  std::filesystem::remove(pipe);
}

// What a delete of a macro would lose: steps or a repeat behaviour its slot does not hold
// (as loaded, as saved, or, for a macro never saved, as added).
TEST_P(MacroPageOnKeyboard, UnsavedStepsAreThoseItsSlotDoesNotHold) {
  Restore restore(kb());
  const auto slot0 = awaitValue(client::VeyraDevice(idOf(kb())).getScript(0));
  ASSERT_TRUE(slot0 && slot0->second);
  const Bytes slot0Script = slot0->second->intoVec();
  auto p = openPage(kb());
  auto& page = *p->page;
  ASSERT_TRUE(loadedWell(page));
  ASSERT_FALSE(page.macros().empty());
  const MacroRef first = page.macros()[0];
  ASSERT_TRUE(awaitValue(page.add()));
  const MacroRef added = page.selected();
  const script::MacroInstr press{script::MacroKeyboardInstr{4, script::MacroKeyState::pressedAndReleased, 30}};
  struct Case {
    const char* what;
    std::function<void()> change;
    MacroRef macro;
    bool unsaved;
  };
  const std::vector<Case> cases = {
      {"as loaded", [] {}, first, false},
      {"added, never saved", [] {}, added, false},
      {"a step recorded or inserted", [&] { first->instrs.push_back(press); }, first, true},
      {"saved",
       [&] {
         first->loop = 1;
         ASSERT_TRUE(awaitValue(page.save(first)));
       },
       first, false},
      {"its repeat behaviour changed", [&] { first->loop = -1; }, first, true},
      {"changed back", [&] { first->loop = 1; }, first, false},
      {"the same steps, merged as the slot keeps them",
       [&] {
         first->instrs = {script::MacroKeyboardInstr{4, script::MacroKeyState::pressed, 30},
                          script::MacroKeyboardInstr{4, script::MacroKeyState::released, 0}};
       },
       first, false},
      {"a step of a macro never saved", [&] { added->instrs.push_back(script::MacroDelayInstr{100}); }, added,
       true},
      {"its steps cleared", [&] { first->instrs.clear(); }, first, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(page.unsavedSteps(c.macro), c.unsaved);
  }
  EXPECT_FALSE(page.unsavedSteps(nullptr));
  SimLibrary::get().putArea(kb(), kScript, 0, slot0Script);
}

INSTANTIATE_TEST_SUITE_P(BothModels, MacroPageOnKeyboard, ::testing::Values(kTklKeyboard, kSixtyKeyboard),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return p.param == kTklKeyboard ? "tkl" : "sixty";
                         });

}  // namespace
}  // namespace quillon::testing
