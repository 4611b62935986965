// The special-key panel's note under its slots, in every language and look: drawn whole, inside
// its own box and the panel, clear of the slots and of the panel's edges.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "keys/records.h"
#include "logic/l10n/locale.h"
#include "screens/keymap/keymap_panels.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/plain_label.h"
#include "widget_support/shown_locale.h"
#include "widget_support/text_log.h"

namespace quillon::testing {
namespace {

// Builds a special-key panel for each pairing of look and supported locale, then feeds it one
// record per mode and reads back the text it painted. The painted lines are joined and compared
// with the translated note, then measured against their box, the slots and the panel's edges.
// Wrapping may swallow a space or a newline at a line's end, so both sides are compared with those
// removed.
QString withoutBlanks(QString text) { return text.remove(u' ').remove(u'\n'); }

TEST(SpecialKeyNote, EveryLanguageStandsWholeInThePanelUnderTheSlots) {
  struct Mode {
    const char* name;
    uint8_t mode;
    Bytes value;
    l10n::TextKey note;
    bool onSixty;  // the 60% panel has room for the note beside the mode's slots
  };
  // The combo row has mode 0 like a plain key; the 1 in its last byte is what tells it apart. The
  // other rows are known by their mode alone, so their bytes stay zero.
  const Mode modes[] = {
      {"combo", 0, {0, 0, 0, 1}, l10n::TextKey::specialKeyComboDesc, true},
      {"2-step", 6, {0, 0, 0, 0}, l10n::TextKey::specialKey2StepDesc, true},
      {"tap-hold", 4, {0, 0, 0, 0}, l10n::TextKey::specialKeyTapHoldDesc, true},
      {"4-key", 9, {0, 0, 0, 0}, l10n::TextKey::specialKey4KeyDesc, false},
  };
  // A null theme stands for the 60% look, which picks the frame kind below and decides whether a
  // mode's note may be hidden.
  const std::pair<const char*, const ui::TKLTheme*> looks[] = {{"sixty", nullptr},
                                                               {"tkl", &ui::TKLTheme::tkl()},
                                                               {"tklDark", &ui::TKLTheme::tklDark()},
                                                               {"tavrin", &ui::TKLTheme::tavrin()},
                                                               {"tavrinDark", &ui::TKLTheme::tavrinDark()}};
  ShownLocale shown(u"en");
  for (const auto& [lookName, tkl] : looks) {
    for (const l10n::Locale& locale : l10n::supportedLocales()) {
      shown.scope().setLocale(locale);
      // A panel made in the language, as a page opened in it makes it.
      QWidget top;
      new ui::FrameTheme(&top, tkl ? ui::FrameKind::tkl : ui::FrameKind::sixty, tkl ? *tkl : ui::TKLTheme::tkl());
      auto* panel = new screens::SpecialKeyPanel(&top);
      top.resize(600, 400);
      top.show();
      const auto* tip = panel->tip();
      const auto* label = tip->findChild<ui::PlainLabel*>();
      ASSERT_NE(label, nullptr);
      for (const Mode& m : modes) {
        const std::string where = std::string(lookName) + " " + locale.tag().toStdString() + " " + m.name;
        panel->setKeyData(FakeKeyData::of(m.mode, m.value), false);
        // Its layouts laid out, as in a shown window.
        QApplication::processEvents();
        if (!tkl && !m.onSixty) {
          EXPECT_FALSE(tip->isVisibleTo(panel)) << where << ": the slots take the panel";
          continue;
        }
        ASSERT_TRUE(tip->isVisibleTo(panel)) << where;
        const QString note = ui::texts()->text(m.note);
        const TextLog log(panel);
        const auto lines = log.by(label);
        // The log holds one entry per painted line, so a wrapped note has to be put together again
        // before it can match the translation. A shortened or missing line shows up as a
        // difference here.
        QString drawn;
        for (const DrawnText& t : lines) drawn += t.text;
        EXPECT_EQ(withoutBlanks(drawn), withoutBlanks(note)) << where << ": the whole note";
        // Spans from the first slot's top left to the last slot's bottom right; with a bottom at
        // 100, the ink may start at 104 or lower.
        const QRectF slots(panel->slotRect(0).topLeft(), panel->slotRect(panel->slotList().size() - 1).bottomRight());
        for (const DrawnText& t : lines) {
          const std::string line = where + ": " + t.text.toStdString();
          // Half a pixel of slack on each side lets antialiased edges pass without hiding a real
          // cut.
          EXPECT_TRUE(t.shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t.ink)) << line << ": cut by its box";
          EXPECT_GE(t.ink.top(), slots.bottom() + 4) << line << ": clear of the slots";
          EXPECT_LE(t.ink.bottom(), panel->height() - 8) << line << ": clear of the panel's foot";
          EXPECT_GE(t.ink.left(), 8) << line;
          EXPECT_LE(t.ink.right(), panel->width() - 8) << line;
        }
        EXPECT_GE(panel->height(), panel->panelHeight()) << where;
      }
    }
  }
}

}  // namespace
}  // namespace quillon::testing
