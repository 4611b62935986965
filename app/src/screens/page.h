// The pages of a keyboard's frame. Both frames render one page table (the 60% frame in its
// side menu, the TKL frame in its tab bar): the rows of shell::kPageTable (kind, text key,
// required API), each with the icon and the factory that the screens add. A page is one
// implementation for both models and gets the same inputs in either frame (PageEnv). The
// frame owns the page widget and destroys it when another page is chosen or the frame closes.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <span>

#include "device/app_context.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/advanced_keys/page_logic.h"
#include "logic/keymap/keymap_page_logic.h"
#include "logic/macros/macro_page.h"
#include "logic/performance/page_logic.h"
#include "logic/settings/page_options.h"
#include "logic/lighting/page_logic.h"
#include "logic/shell/page_work.h"
#include "logic/shell/pages.h"
#include "screens/frames/shell_icons.h"
#include "ui/theme/frame_theme.h"

namespace quillon::screens {

using PageKind = shell::PageKind;

// What a frame tells its pages beyond the look (ui::Look::of(page)): how the model's pages
// work with its keyboard. Each frame gives its own; the pages never ask which frame holds
// them.
struct FrameOptions {
  // How every page of the frame loads the keyboard's records: the 60% frame's pages read the
  // keyboard at each load (each showing of a page shows what the keyboard holds now); the TKL
  // frame's pages work on the device model's parts, which the model clears when the profile
  // changes or a backup is restored.
  model::Freshness reads = model::Freshness::asLoaded;
  // The frame's pages publish the open keyboard (its model code and API list) when they open
  // (VeyraDevice::publishTo).
  bool publishKeyboard = false;
  // The key-map page's rules (its key style and drawn keyboard come from the look).
  keymap::KeymapPageOptions keymap;
  // The drawn keyboard of the key-map page for a look (its key style, the binding colours).
  keys::KeyboardUtilityModel (*keyboardUtility)(const ui::Look& look) = nullptr;
  // The macro page's rules (new names, exports of unsaved macros, imports and inserts).
  ::quillon::macros::PageOptions macros;
  // The performance page's rules, loads, indicator and calibration.
  ::quillon::performance::PageOptions performance;
  ::quillon::settings::PageOptions settings;
  // The lighting page's rules (the light bar's controls, the picker's hex field).
  ::quillon::lighting::PageOptions lighting;

  static FrameOptions sixty();
  static FrameOptions tkl();
};

// What every page gets from its frame.
struct PageEnv {
  FrameOptions options = FrameOptions::tkl();
  // The device model of the frame's keyboard.
  std::shared_ptr<model::VeyraDevice> model;
  model::AppContext* context = &model::AppContext::instance();
  // The active profile, which both frames set once the keyboard took a profile switch (and
  // after a restore); a page reads its data again whenever it is set. None: the context's.
  model::StateData<int64_t>* activeProfile = nullptr;
  // What the user has under way on the frame's pages, kept by the frame while it is open: a
  // page made anew finds it there. None (a page made without its frame): the page's own.
  std::shared_ptr<shell::PageWork> work;

  model::StateData<int64_t>& profile() const {
    return activeProfile != nullptr ? *activeProfile : context->activeProfile;
  }
};

// Makes a page for the frame's keyboard, a child of `parent`; null when the page cannot be
// made from these inputs (the placeholder stands in).
using PageFactory = QWidget* (*)(const PageEnv& env, QWidget* parent);

// The screens' columns of a row of the page table.
struct PageEntry {
  PageKind kind;
  // Its icon in the 60% side menu.
  ShellIcon icon;
  // None for a page that is not built yet.
  PageFactory make;
};

// The table, in the order of shell::kPageTable.
std::span<const PageEntry> pageTable();
const PageEntry& pageEntry(PageKind kind);
// The page's caption in the current language (its row's text key).
QString pageText(PageKind kind);

// A page that makes its texts again itself at a change of the language (everything else it
// shows stays as it stands: the user's work, selections, open tabs, scroll positions) says
// so when it is made; the frame makes any other page anew at such a change.
void setFollowsLanguage(QWidget* page);
bool followsLanguage(const QWidget* page);

// The page of `kind` for the frame's keyboard, a child of `parent`: its row's factory. A page
// that is not built yet is a plain placeholder that names it.
QWidget* makePage(PageKind kind, const PageEnv& env, QWidget* parent);

}  // namespace quillon::screens
