/*
 * Ties each page kind to its icon and the factory that makes its widget, and fills in the option
 * sets of the two frames. makePage finds the kind's entry, runs its factory and falls back to a
 * plain page with the name when no widget comes back. Lookups use the kind's number as the row, so
 * the order of the entries matters and is checked against shell::kPageTable at compile time.
 */
#include <QPainter>

#include <array>

#include "screens/advanced_keys/advanced_key_page.h"
#include "screens/keymap/keymap_page.h"
#include "screens/macro/macro_page_view.h"
#include "screens/lighting/lighting_page.h"
#include "screens/page.h"
#include "screens/performance/performance_page.h"
#include "screens/settings/settings_page.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"

namespace quillon::screens {
namespace {

// Stands in for a page that is not built: its name, centred, in the frame's text colour.
class PlaceholderPage : public QWidget {
 public:
  PlaceholderPage(QString name, QWidget* parent) : QWidget(parent), _name(std::move(name)) {
    ui::repaintOnThemeChange(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(ui::Look::of(this).surfaceText);
    p.drawText(rect(), Qt::AlignCenter, _name);
  }

 private:
  QString _name;
};

// A page that needs the frame's keyboard: made only with a device model.
template <class Page>
QWidget* withModel(const PageEnv& env, QWidget* parent) {
  // Null is an ordinary answer here: makePage then puts the placeholder in the page's stead.
  return env.model ? new Page(env, parent) : nullptr;
}

// The screens' columns of each row of shell::kPageTable, in its order. Each built page names
// its factory here.
constexpr std::array<PageEntry, shell::kPageTable.size()> kEntries = {{
    {PageKind::led, ShellIcon::sun, &withModel<lighting::LightingPage>},
    {PageKind::keymap, ShellIcon::keymap, &withModel<KeymapPage>},
    {PageKind::performance, ShellIcon::form, &withModel<PerformancePage>},
    {PageKind::advancedKey, ShellIcon::advKey, &withModel<advanced_keys::AdvancedKeyPage>},
    {PageKind::macro, ShellIcon::macro, &withModel<macro::MacroPage>},
    {PageKind::setting, ShellIcon::gear, &withModel<settings::SettingsPage>},
}};

// Evaluated by the static_assert below, so a row moved or added in one table alone stops the build
// instead of opening the wrong page.
constexpr bool inTableOrder() {
  for (size_t i = 0; i < kEntries.size(); ++i) {
    if (kEntries[i].kind != shell::kPageTable[i].kind) return false;
  }
  return true;
}
static_assert(inTableOrder(), "one entry for each row of the page table, in its order");

}  // namespace

FrameOptions FrameOptions::sixty() {
  FrameOptions o;
  o.reads = model::Freshness::fromKeyboard;
  o.publishKeyboard = false;
  o.keymap.handler = keymap::KeymapOptions::sixty();
  o.keymap.logTaps = false;
  o.keyboardUtility = [](const ui::Look&) { return keys::KeyboardUtilityModel::sixtyPercent(); };
  // The name starts at the root because screens has a performance namespace of its own, which a
  // shorter name would find first.
  o.macros = ::quillon::macros::PageOptions::sixty();
  o.performance = ::quillon::performance::PageOptions::sixty();
  o.settings = ::quillon::settings::PageOptions::sixty();
  o.lighting = ::quillon::lighting::PageOptions::sixty();
  return o;
}

FrameOptions FrameOptions::tkl() {
  FrameOptions o;
  o.reads = model::Freshness::asLoaded;
  o.publishKeyboard = true;
  o.keymap.handler = keymap::KeymapOptions::tkl();
  o.keymap.logTaps = true;
  o.keyboardUtility = [](const ui::Look& look) {
    return keys::KeyboardUtilityModel::tkl(look.keyStyle, look.keyLabels);
  };
  o.macros = ::quillon::macros::PageOptions::tkl();
  o.performance = ::quillon::performance::PageOptions::tkl();
  o.settings = ::quillon::settings::PageOptions::tkl();
  o.lighting = ::quillon::lighting::PageOptions::tkl();
  return o;
}

std::span<const PageEntry> pageTable() { return kEntries; }

// A kind numbered past the end of the table gets the first entry, so the answer is a valid
// reference for any value.
const PageEntry& pageEntry(PageKind kind) {
  const auto row = static_cast<size_t>(kind);
  return row < kEntries.size() ? kEntries[row] : kEntries.front();
}

QString pageText(PageKind kind) { return ui::texts()->text(shell::pageInfo(kind).textKey); }

namespace {
constexpr const char* kFollowsLanguage = "quillonFollowsLanguage";
}  // namespace

void setFollowsLanguage(QWidget* page) { page->setProperty(kFollowsLanguage, true); }

// A page never marked has no such property; its empty variant reads as false, as a null page does.
bool followsLanguage(const QWidget* page) { return page && page->property(kFollowsLanguage).toBool(); }

QWidget* makePage(PageKind kind, const PageEnv& env, QWidget* parent) {
  if (const auto make = pageEntry(kind).make) {
    if (QWidget* page = make(env, parent)) return page;
  }
  return new PlaceholderPage(QString::fromLatin1(shell::pageInfo(kind).name), parent);
}

}  // namespace quillon::screens
