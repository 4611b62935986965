// The key-map page as the frames show it, in a page host: left and shown again, after the
// keyboard's records changed behind it (in the keyboard's store, through the advanced-key
// page, by a restore), after a profile switch, and its layout once shown. Checked against
// the simulated keyboards' stored records.
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/app_context.h"
#include "device/backup.h"
#include "device/model_fixture.h"
#include "logic/advanced_keys/page_logic.h"
#include "logic/keys/key_data.h"
#include "logic/shell/sixty_frame.h"
#include "logic/shell/tkl_frame.h"
#include "screens/advanced_keys/advanced_key_page.h"
#include "screens/frames/frame_parts.h"
#include "screens/keymap/keymap_page.h"
#include "keymap_pages/page_keyboards.h"
#include "sim_support/sim_fixture.h"
#include "support/fake_backup_dialogs.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using screens::KeymapPage;
using screens::PageKind;

constexpr uint8_t kSystem = 0x02;

// A frame's page area (the page host the frames use) with the frame's logic for profile
// switches and restores, showing the key-map page.
struct Host {
  explicit Host(ui::FrameKind frame, bool shown = true)
      : kind(frame), handle(keyboardId(keyboardOf(frame))) {
    model::AppContext::instance().reset();
    auto& sim = SimLibrary::get();
    for (uint8_t slot = 0; slot < 2; ++slot) sim.putRecord(keyboard(), 0x1D, slot, Bytes(48, 0));
    model = model::VeyraDevice::create(handle);
    if (frame == ui::FrameKind::sixty) {
      sixty = std::make_unique<shell::SixtyFrame>(model, shell::SixtyFrameHooks{});
      awaitValue(sixty->open());
      EXPECT_EQ(sixty->phase.value(), shell::SixtyFrame::Phase::shown);
    } else {
      tkl = std::make_unique<shell::TklFrame>(model, shell::TklLook::tavrin);
      EXPECT_TRUE(awaitValue(model->getReady({model::VeyraDeviceApis::systemInfo})));
    }
    top = std::make_unique<QWidget>();
    top->resize(1600, 980);
    new ui::FrameTheme(top.get(), frame);
    screens::PageEnv env;
    env.options = screens::frameOptions(frame);
    env.model = model;
    host = new screens::PageHost(env, top.get());
    host->setGeometry(0, 0, 1600, 980);
    if (!shown) host->hide();
    top->show();
    host->showPage(PageKind::keymap);
    EXPECT_TRUE(runUntil([this] { return loaded(); }, 20s));
  }
  ~Host() {
    top.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    model::AppContext::instance().reset();
  }
  size_t keyboard() const { return keyboardOf(kind); }
  KeymapPage* page() const { return qobject_cast<KeymapPage*>(host->page()); }
  bool loaded() const {
    auto* p = page();
    return p != nullptr && p->logic().handler() && !p->logic().passes()->running() && p->keyboard() != nullptr;
  }
  // Leaves the key-map page for another and comes back to it.
  void revisit(PageKind other = PageKind::led) {
    host->showPage(other);
    processFor(20ms);
    host->showPage(PageKind::keymap);
    EXPECT_TRUE(runUntil([this] { return loaded(); }, 20s));
  }
  void switchProfile(int64_t index) {
    if (sixty) {
      awaitValue(sixty->switchProfile(index));
    } else {
      awaitValue(tkl->setCurrentProfile(index));
    }
  }
  shell::BackupRestore restore(const Bytes& file) {
    FakeOpenDialog dialog;
    dialog.contents = file;
    return sixty ? awaitValue(sixty->restoreBackup(dialog), 30s)
                 : awaitValue(tkl->restoreBackup(dialog), 30s);
  }

  ui::FrameKind kind;
  client::VeyraDevice handle;
  std::shared_ptr<model::VeyraDevice> model;
  std::unique_ptr<shell::SixtyFrame> sixty;
  std::unique_ptr<shell::TklFrame> tkl;
  std::unique_ptr<QWidget> top;
  screens::PageHost* host = nullptr;
};

// The first key after `from` that sends a plain key on the main layer.
int64_t plainKey(const Host& h, int64_t from) {
  const auto& records = h.page()->logic().data()->records;
  for (size_t i = static_cast<size_t>(from) + 1; i < records.size(); ++i) {
    auto d = records[i]->keyData(0);
    if (d && d->keyMode() == 0) return static_cast<int64_t>(i);
  }
  return -1;
}

// Key record `record` sending `usage` on the main layer.
Bytes withUsage(Bytes record, uint8_t usage) {
  record.at(16 + 5) = usage;
  return record;
}

// The caption of key `index` as the keyboard holds it now.
std::string captionOfStored(const Host& h, int64_t index) {
  const auto records = awaitValue(h.handle.getKeyInfos());
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return "(none)";
  return keys::buildKeyName(records[static_cast<size_t>(index)]->keyData(0).get()).name;
}

std::string captionShown(const Host& h, int64_t index) {
  const auto& keys = h.page()->logic().keys();
  for (const auto& entry : keys) {
    const auto& k = *entry->value();
    if (k->code == index) return k->name();
  }
  return "(not drawn)";
}

// Every key record the page works on is the keyboard's stored one.
::testing::AssertionResult showsStoredRecords(const Host& h) {
  auto& sim = SimLibrary::get();
  const auto& records = h.page()->logic().data()->records;
  if (records.empty()) return ::testing::AssertionFailure() << "no records";
  for (size_t i = 0; i < records.size(); ++i) {
    const auto stored = sim.record(h.keyboard(), kKeyInfo, static_cast<uint8_t>(i));
    if (!stored || records[i]->bytes()->intoVec() != *stored) {
      return ::testing::AssertionFailure() << "key record " << i << " differs from the keyboard's";
    }
  }
  return ::testing::AssertionSuccess();
}

class KeymapRevisits : public ::testing::TestWithParam<ui::FrameKind> {};

TEST_P(KeymapRevisits, APageShowsTheRecordsChangedBehindItWhenShownAgain) {
  const size_t kb = keyboardOf(GetParam());
  std::vector<std::pair<uint8_t, uint8_t>> kept = {{0x1D, 0}, {0x1D, 1}};
  for (uint8_t i = 0; i < 128; ++i) kept.emplace_back(kKeyInfo, i);
  StoreGuard guard(kb, kept);
  auto& sim = SimLibrary::get();
  struct Case {
    const char* name;
    // The device model of the TKL frame is told of changes made through the application;
    // a change that only the keyboard saw reaches the 60% page, which reads the keyboard.
    bool sixtyOnly;
    // Changes key `key` behind the shown key-map page.
    std::function<void(Host&, int64_t key)> change;
    // The page follows at once (a restore tells the pages to read again).
    bool followsAtOnce;
  };
  const Case cases[] = {
      {"the keyboard's store", true,
       [&](Host& h, int64_t key) {
         const auto record = *sim.record(kb, kKeyInfo, static_cast<uint8_t>(key));
         ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, static_cast<uint8_t>(key), withUsage(record, 0x3E)));
         (void)h;
       },
       false},
      {"the advanced-key page", false,
       [&](Host& h, int64_t key) {
         const auto before = *sim.record(kb, kKeyInfo, static_cast<uint8_t>(key));
         const size_t saves = sim.saves(kb);
         h.host->showPage(PageKind::advancedKey);
         auto* view = qobject_cast<screens::advanced_keys::AdvancedKeyPage*>(h.host->page());
         ASSERT_NE(view, nullptr);
         auto logic = view->logic();
         ASSERT_TRUE(runUntil([&] { return logic->loaded() && !logic->loading(); }, 20s));
         ASSERT_TRUE(logic->chooseKind(1));  // a mod tap on the key
         logic->setPicked({key});
         ASSERT_NE(logic->next(), nullptr);
         auto done = logic->done();
         ASSERT_TRUE(awaitValue(done));
         ASSERT_TRUE(runUntil([&] { return sim.saves(kb) > saves; }));
         ASSERT_NE(*sim.record(kb, kKeyInfo, static_cast<uint8_t>(key)), before);
       },
       false},
      {"a restore", false,
       [&](Host& h, int64_t key) {
         // A backup of the keyboard with the key changed, restored over the original.
         const auto original = *sim.record(kb, kKeyInfo, static_cast<uint8_t>(key));
         ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, static_cast<uint8_t>(key), withUsage(original, 0x3F)));
         auto backup = awaitValue(model::VeyraBak::fromDevice(h.handle, {0x10, 0x1C, 0x1D, 0x26}), 30s);
         ASSERT_TRUE(backup.has_value());
         ASSERT_TRUE(sim.putRecord(kb, kKeyInfo, static_cast<uint8_t>(key), original));
         EXPECT_EQ(h.restore(backup->bytes()).kind, shell::BackupRestore::Kind::restored);
         ASSERT_EQ(*sim.record(kb, kKeyInfo, static_cast<uint8_t>(key)), withUsage(original, 0x3F));
       },
       true},
  };
  int64_t from = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sixtyOnly && GetParam() != ui::FrameKind::sixty) continue;
    Host h(GetParam());
    ASSERT_TRUE(h.loaded());
    ASSERT_TRUE(showsStoredRecords(h));
    const int64_t key = plainKey(h, from);
    ASSERT_GE(key, 0);
    from = key;
    const std::string before = captionShown(h, key);
    c.change(h, key);
    if (::testing::Test::HasFatalFailure()) return;
    if (c.followsAtOnce) {
      EXPECT_TRUE(runUntil([&] { return h.loaded() && showsStoredRecords(h); }, 20s));
      EXPECT_EQ(captionShown(h, key), captionOfStored(h, key));
      EXPECT_NE(captionShown(h, key), before);
    }
    h.revisit();
    EXPECT_TRUE(showsStoredRecords(h));
    if (c.followsAtOnce || c.sixtyOnly) {
      EXPECT_EQ(captionShown(h, key), captionOfStored(h, key));
      EXPECT_NE(captionShown(h, key), before);
    }
  }
}

TEST_P(KeymapRevisits, AProfileSwitchShowsThatProfilesOwnRecords) {
  const size_t kb = keyboardOf(GetParam());
  auto& sim = SimLibrary::get();
  StoreGuard guard(kb, {{kSystem, 0}, {0x1D, 0}, {0x1D, 1}});
  Host h(GetParam());
  ASSERT_TRUE(h.loaded());
  const int64_t key = plainKey(h, 5);
  ASSERT_GE(key, 0);
  const auto index = static_cast<uint8_t>(key);
  const auto inProfile1 = sim.profileRecord(kb, 1, kKeyInfo, index);
  ASSERT_TRUE(inProfile1.has_value());
  ASSERT_TRUE(sim.putProfileRecord(kb, 1, kKeyInfo, index, withUsage(*inProfile1, 0x40)));
  const std::string inProfile0 = captionShown(h, key);
  // The other profile's record leaves this profile's alone.
  EXPECT_EQ(captionOfStored(h, key), inProfile0);
  EXPECT_TRUE(showsStoredRecords(h));

  struct Step {
    int64_t profile;
    bool changed;
  };
  for (const Step s : {Step{1, true}, Step{0, false}, Step{1, true}}) {
    SCOPED_TRACE(s.profile);
    h.switchProfile(s.profile);
    EXPECT_TRUE(runUntil([&] { return h.loaded() && showsStoredRecords(h); }, 20s));
    EXPECT_EQ(captionShown(h, key) != inProfile0, s.changed) << captionShown(h, key);
    h.revisit();
    EXPECT_TRUE(showsStoredRecords(h));
  }
  h.switchProfile(0);
  sim.putProfileRecord(kb, 1, kKeyInfo, index, *inProfile1);
}

// The page's panels are laid out for the width of the page area it is shown in.
::testing::AssertionResult spansThePageArea(const Host& h) {
  auto* page = h.page();
  const QWidget* viewport = page->paletteArea()->parentWidget()->parentWidget();
  const int width = viewport->width();
  if (width < 1000) return ::testing::AssertionFailure() << "viewport " << width << " px wide";
  const QRect kb = page->keyboard()->geometry();
  const QRect layers = page->layerButtons()->geometry();
  const QRect palette = page->paletteArea()->geometry();
  if (h.kind == ui::FrameKind::sixty) {
    // The keyboard's row centred; the palette beside the left column up to the right margin.
    const int centre = (kb.left() + layers.right() + 1) / 2;
    if (std::abs(centre - width / 2) > 2) {
      return ::testing::AssertionFailure() << "row centred at " << centre << " of " << width;
    }
    if (std::abs(palette.right() + 1 - (width - 69)) > 1) {
      return ::testing::AssertionFailure() << "palette ends at " << palette.right() << " of " << width;
    }
  } else {
    // The layer buttons at least as far right as 30 from the right edge, the palette up to 20
    // before them.
    if (layers.right() + 1 < width - 31) {
      return ::testing::AssertionFailure() << "layer buttons end at " << layers.right() << " of " << width;
    }
    if (std::abs(palette.right() + 1 - (layers.left() - 20)) > 1) {
      return ::testing::AssertionFailure() << "palette ends at " << palette.right();
    }
  }
  return ::testing::AssertionSuccess();
}

// Whether the page is laid out for its page area once the layout's posted requests ran: the
// last look's result.
::testing::AssertionResult settlesSpanningThePageArea(const Host& h) {
  ::testing::AssertionResult last = ::testing::AssertionFailure();
  runUntil([&] { return static_cast<bool>(last = spansThePageArea(h)); }, 5s);
  return last;
}

TEST_P(KeymapRevisits, APageShownAgainOrLoadedHiddenIsLaidOutForThePageArea) {
  StoreGuard guard(keyboardOf(GetParam()), {{0x1D, 0}, {0x1D, 1}});
  {
    Host h(GetParam());
    ASSERT_TRUE(h.loaded());
    EXPECT_TRUE(settlesSpanningThePageArea(h));
    for (PageKind other : {PageKind::led, PageKind::advancedKey}) {
      h.revisit(other);
      EXPECT_TRUE(settlesSpanningThePageArea(h)) << "after page " << static_cast<int>(other);
    }
  }
  // The frame's page area is hidden while the page loads (the 60% frame hides it until the
  // keyboard's profiles are known), then shown.
  Host hidden(GetParam(), false);
  ASSERT_TRUE(hidden.loaded());
  hidden.host->show();
  EXPECT_TRUE(settlesSpanningThePageArea(hidden));
}

INSTANTIATE_TEST_SUITE_P(Frames, KeymapRevisits, ::testing::Values(ui::FrameKind::sixty, ui::FrameKind::tkl),
                         [](const auto& param) {
                           return std::string(param.param == ui::FrameKind::tkl ? "Tkl" : "Sixty");
                         });

}  // namespace
}  // namespace quillon::testing
