/*
 * Answers questions about the page table by walking it in its own order, with lookups by kind that
 * index it directly and so rely on the compile-time check below.
 */
#include "logic/shell/pages.h"

#include <algorithm>

namespace quillon::shell {

namespace {

constexpr bool inKindOrder() {
  for (size_t i = 0; i < kPageTable.size(); ++i) {
    if (static_cast<size_t>(kPageTable[i].kind) != i) return false;
  }
  return true;
}
static_assert(inKindOrder(), "the page table lists each kind once, in the enum's order");

}  // namespace

const PageInfo& pageInfo(PageKind kind) {
  const auto row = static_cast<size_t>(kind);
  // A value outside the enum gets the first row, so the returned reference is valid for any input.
  return row < kPageTable.size() ? kPageTable[row] : kPageTable.front();
}

std::string textForm(PageKind kind) { return std::string("SideMenuItems.") + pageInfo(kind).name; }

std::vector<PageKind> allPages() {
  std::vector<PageKind> pages;
  for (const auto& page : kPageTable) pages.push_back(page.kind);
  return pages;
}

std::vector<PageKind> pagesFor(const std::vector<int64_t>& apis) {
  std::vector<PageKind> pages;
  for (const auto& page : kPageTable) {
    if (!page.requiredApi || std::find(apis.begin(), apis.end(), *page.requiredApi) != apis.end()) {
      pages.push_back(page.kind);
    }
  }
  return pages;
}

int tabBarWidth(const std::vector<PageKind>& pages) {
  // All six pages give 10 + 4 * 155 + 175 + 215 = 1020.
  int width = 10;
  for (PageKind kind : pages) width += pageInfo(kind).tabWidth + 15;
  return width;
}

}  // namespace quillon::shell
