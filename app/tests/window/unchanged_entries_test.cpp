// A value field of the window as a user leaves it: an Enter on the value it shows, or on an
// emptied field, changes nothing and writes nothing; another value is written.
#include "window/window_walk.h"

#include "screens/performance/performance_panels.h"

namespace quillon::testing {
namespace {

class UnchangedEntryWalk : public WindowWalk {};

INSTANTIATE_TEST_SUITE_P(Frames, UnchangedEntryWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

size_t analogWritesSince(size_t keyboard, size_t from) {
  size_t n = 0;
  for (const auto& r : SimLibrary::get().requests(keyboard, from)) n += !r.payload.empty() && (r.cmd == 0x1C || r.cmd == kSaveAll);
  return n;
}

TEST_P(UnchangedEntryWalk, AnEnterOnTheShownOrAnEmptiedActuationWritesNothing) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  clickTab(frame, PageKind::performance);
  screens::PerformancePage* page = nullptr;
  ASSERT_TRUE(runUntil([&] {
    page = qobject_cast<screens::PerformancePage*>(frame.pages()->page());
    return page && page->isVisible() && page->logic().loaded() && !page->logic().loading() && page->keyboard();
  }, 20s)) << "the performance page loads";
  int64_t key = 10;
  while (key < 60 && page->keyboard()->keyRect(key).isEmpty()) ++key;
  pointer.click(page->keyboard(), page->keyboard()->keyRect(key).center());
  ASSERT_TRUE(runUntil([&] { return page->panelsShown(); })) << "the key's panels show";
  auto* field = page->actuationPanel()->field();
  ASSERT_TRUE(field->isVisible());
  const QString shown = field->edit()->text();
  ASSERT_FALSE(shown.isEmpty());

  const auto focusField = [&] {
    for (auto* box : page->findChildren<QScrollArea*>()) box->ensureWidgetVisible(field);
    processFor(30ms);
    pointer.click(field->edit());
    ASSERT_TRUE(runUntil([&] { return field->edit()->hasFocus(); }, 5s))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << "; under the pointer " << (QApplication::widgetAt(QCursor::pos()) ? QApplication::widgetAt(QCursor::pos())->metaObject()->className() : "nothing");
  };
  // Selects the whole text and takes it away (where the field lets an edit leave nothing).
  const auto clearField = [&] {
    pointer.key("Control_L", true);
    pointer.key("a", true);
    pointer.key("a", false);
    pointer.key("Control_L", false);
    pointer.key("BackSpace", true);
    pointer.key("BackSpace", false);
  };
  const auto selectAll = [&] {
    pointer.key("Control_L", true);
    pointer.key("a", true);
    pointer.key("a", false);
    pointer.key("Control_L", false);
  };
  const auto typeValue = [&](const QString& text) {
    for (const QChar c : text) {
      const std::string digit(1, static_cast<char>(c.toLatin1()));
      const char* sym = c == u'.' ? "period" : c == u',' ? "comma" : digit.c_str();
      pointer.key(sym, true);
      pointer.key(sym, false);
    }
  };
  const auto enter = [&] {
    pointer.key("Return", true);
    pointer.key("Return", false);
  };
  const size_t from = SimLibrary::get().requestCount(keyboard());
  // The value as shown.
  focusField();
  enter();
  // An emptied field (where the field takes an empty text).
  focusField();
  clearField();
  if (field->edit()->text().isEmpty()) enter();
  // The shown value typed again over the selected text.
  selectAll();
  typeValue(shown);
  EXPECT_EQ(field->edit()->text(), shown);
  enter();
  // Another value: written and saved, after whatever the entries before sent.
  focusField();
  selectAll();
  typeValue(shown.startsWith(u'1') ? QStringLiteral("2") : QStringLiteral("1"));
  enter();
  ASSERT_TRUE(runUntil([&] { return analogWritesSince(keyboard(), from) >= 2; }, 5s)) << "a new value is written and saved";
  WriteList writes;
  for (const auto& r : SimLibrary::get().requests(keyboard(), from)) {
    if (!r.payload.empty() && (r.cmd == 0x1C || r.cmd == kSaveAll)) writes.emplace_back(r.cmd, r.index);
  }
  EXPECT_EQ(writes, (WriteList{{0x1C, static_cast<int>(key)}, {kSaveAll, 0}}))
      << "only the entry that changed the value wrote";
}

}  // namespace
}  // namespace quillon::testing
