// The pages of a keyboard's frame, listed once: the table that both frames render (the 60%
// frame as its side menu, the TKL frame as its tab bar) and the decisions about it that need
// no widget. The screens add each page's icon and the factory that makes it
// (screens/page.h); every other list of the pages is derived from this table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logic/l10n/texts_table.h"

namespace quillon::shell {

// The pages, in the frames' order.
enum class PageKind { led, keymap, performance, advancedKey, macro, setting };

struct PageInfo {
  PageKind kind;
  // The page's name: the side menu's text form ("SideMenuItems." and the name) and the
  // stand-in text of a page that is not built.
  const char* name;
  // The caption of its side-menu row and its tab.
  l10n::TextKey textKey;
  // The keyboard API without which the 60% frame's side menu leaves the page out.
  std::optional<int64_t> requiredApi;
  // The width of its tab in the TKL tab bar, in design units.
  int tabWidth;
};

inline constexpr std::array<PageInfo, 6> kPageTable = {{
    {PageKind::led, "led", l10n::TextKey::led, std::nullopt, 140},
    {PageKind::keymap, "keymap", l10n::TextKey::keymap, std::nullopt, 140},
    {PageKind::performance, "performance", l10n::TextKey::performance, 28, 160},
    {PageKind::advancedKey, "advancedkey", l10n::TextKey::advKey, 29, 200},
    {PageKind::macro, "macro", l10n::TextKey::macro, std::nullopt, 140},
    {PageKind::setting, "setting", l10n::TextKey::setting, std::nullopt, 140},
}};

// The table's row of `kind`.
const PageInfo& pageInfo(PageKind kind);
// "SideMenuItems.advancedkey"
std::string textForm(PageKind kind);

// Every page of the table, in order.
std::vector<PageKind> allPages();
// The pages whose API is in the keyboard's API list (a page without a required API always),
// in the table's order.
std::vector<PageKind> pagesFor(const std::vector<int64_t>& supportedApis);

// The TKL tab bar's width for `pages`: each tab's width and a 15-unit gap, and 10.
int tabBarWidth(const std::vector<PageKind>& pages);

}  // namespace quillon::shell
