// How the performance panels' texts stand, in every language and look: a text under a heading
// is never larger than the heading as drawn, a header's help badge stands on the heading's
// line, and the travel gauge's labels stand level with their markers.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/l10n/locale.h"
#include "screens/performance/performance_panels.h"
#include "ui/controls/controls.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/plain_label.h"
#include "widget_support/shown_locale.h"
#include "widget_support/text_log.h"

namespace quillon::testing {
namespace {

namespace perf = ::quillon::performance;
using screens::performance::ActuationPanel;
using screens::performance::IndicatorPanel;
using screens::performance::RapidTriggerPanel;
using screens::performance::SwitchPanel;

// The key the panels show: rapid trigger on over 0.50 to 3.50 mm, its actuation point apart at
// 1.50 mm, press and release sensitivities of 0.30 mm, a travel of 4.0 mm.
perf::AnalogLevels shownKey() {
  perf::AnalogLevels k;
  k.triggerLevel = 1500;
  k.releaseLevel = 1498;
  k.rtMode = 1;
  k.rapidTriggerLevel = 300;
  k.rapidReleaseLevel = 300;
  k.rapidTriggerTop = 500;
  k.rapidTriggerArea = 3500;
  k.stroke = 80;
  k.switchType = 0;
  return k;
}

// The four panels of the performance page in a frame of one look, showing the key.
struct Panels {
  explicit Panels(const ui::TKLTheme* tkl) {
    new ui::FrameTheme(&top, tkl ? ui::FrameKind::tkl : ui::FrameKind::sixty, tkl ? *tkl : ui::TKLTheme::tkl());
    top.resize(1600, 1000);
    perf::IndicatorOptions options;
    options.pressBelowRangeAndActuation = tkl != nullptr;
    switches = new SwitchPanel(&top);
    actuation = new ActuationPanel(&top);
    indicator = new IndicatorPanel(options, &top);
    rapid = new RapidTriggerPanel(&top);
    switches->show(0);
    actuation->show(shownKey(), true);
    indicator->show(perf::indicatorInputs(shownKey(), true));
    // The key pressed to 2.50 mm: it releases again 0.30 mm above.
    indicator->sample(2.5, true);
    rapid->show(shownKey(), true);
    top.show();
    QApplication::processEvents();
  }
  std::vector<ui::WidgetContainer*> all() const { return {switches, actuation, indicator, rapid}; }
  QWidget top;
  SwitchPanel* switches;
  ActuationPanel* actuation;
  IndicatorPanel* indicator;
  RapidTriggerPanel* rapid;
};

const std::pair<const char*, const ui::TKLTheme*> kLooks[] = {{"sixty", nullptr},
                                                             {"tkl", &ui::TKLTheme::tkl()},
                                                             {"tklDark", &ui::TKLTheme::tklDark()},
                                                             {"tavrin", &ui::TKLTheme::tavrin()},
                                                             {"tavrinDark", &ui::TKLTheme::tavrinDark()}};

// Runs `check` on the panels made in each look and each language, with the look's and the
// language's names.
template <class Check>
void inEveryLookAndLanguage(Check check) {
  ShownLocale shown(u"en");
  for (const auto& [lookName, tkl] : kLooks) {
    for (const l10n::Locale& locale : l10n::supportedLocales()) {
      shown.scope().setLocale(locale);
      const Panels panels(tkl);
      check(panels, std::string(lookName) + " " + locale.tag().toStdString());
    }
  }
}

// Whether a widget is (or is inside) a control, whose caption is the control's own.
bool inControl(const QWidget* w, const QWidget* panel) {
  for (; w != nullptr && w != panel; w = w->parentWidget()) {
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const ui::controls::PaintedButton*>(w) ||
        qobject_cast<const ui::controls::CustomSwitch*>(w) || qobject_cast<const ui::controls::DropdownField*>(w) ||
        qobject_cast<const screens::performance::AnalogValueField*>(w) || qobject_cast<const QLineEdit*>(w))
      return true;
  }
  return false;
}

// The headings of a panel: their labels, top to bottom.
std::vector<const ui::PlainLabel*> headingsOf(const QWidget* panel) {
  std::vector<const ui::PlainLabel*> out;
  for (const auto* label : panel->findChildren<ui::PlainLabel*>(QStringLiteral("panelTitle"))) out.push_back(label);
  std::sort(out.begin(), out.end(), [panel](const QWidget* a, const QWidget* b) {
    return a->mapTo(panel, QPoint()).y() < b->mapTo(panel, QPoint()).y();
  });
  return out;
}

TEST(PerformancePanelTexts, ATextUnderAHeadingIsNeverLargerThanTheHeading) {
  inEveryLookAndLanguage([](const Panels& panels, const std::string& where) {
    for (const ui::WidgetContainer* panel : panels.all()) {
      const auto headings = headingsOf(panel);
      ASSERT_FALSE(headings.empty()) << where;
      const TextLog log(panel);
      for (const DrawnText& t : log.lines()) {
        if (inControl(t.widget, panel) || t.widget->objectName() == QStringLiteral("panelTitle")) continue;
        // The heading over the text: the last one whose header row starts above it.
        const ui::PlainLabel* heading = nullptr;
        for (const auto* h : headings) {
          if (h->parentWidget()->mapTo(panel, QPoint()).y() <= t.ink.top()) heading = h;
        }
        if (heading == nullptr) continue;
        EXPECT_LE(t.font.pixelSize(), heading->font().pixelSize())
            << where << ": \"" << t.text.toStdString() << "\" under \"" << heading->text().toStdString() << "\"";
      }
    }
  });
}

TEST(PerformancePanelTexts, AHeadersHelpBadgeStandsOnTheHeadingsLine) {
  inEveryLookAndLanguage([](const Panels& panels, const std::string& where) {
    for (const ui::WidgetContainer* panel : panels.all()) {
      const TextLog log(panel);
      for (const auto* heading : headingsOf(panel)) {
        const auto* badge = heading->parentWidget()->findChild<ui::controls::TooltipIcon*>();
        if (badge == nullptr) continue;
        QRectF ink;
        for (const DrawnText& t : log.by(heading)) ink |= t.ink;
        ASSERT_FALSE(ink.isEmpty()) << where << ": " << heading->text().toStdString();
        const QRectF at(QPointF(badge->mapTo(panel, QPoint())), QSizeF(badge->size()));
        EXPECT_NEAR(at.center().y(), ink.center().y(), 1.5)
            << where << ": the badge beside \"" << heading->text().toStdString() << "\"";
      }
    }
  });
}

TEST(PerformancePanelTexts, TheGaugesLabelsStandLevelWithTheirMarkers) {
  // The markers' travels: the range's top and bottom, the actuation point and the next release.
  const double travels[] = {0.5, 3.5, 1.5, 2.2};
  inEveryLookAndLanguage([&travels](const Panels& panels, const std::string& where) {
    const IndicatorPanel* gauge = panels.indicator;
    const QRectF track = gauge->track();
    const TextLog log(gauge);
    int labels = 0;
    for (const DrawnText& t : log.lines()) {
      // The labels beside the gauge (the heading and the description stand above it).
      if (t.widget != gauge || t.ink.top() < track.top() - 12) continue;
      ++labels;
      double nearest = 1e9;
      for (const double travel : travels) {
        const double y = track.top() + travel / 4.0 * track.height();
        if (std::abs(t.ink.center().y() - y) < std::abs(nearest)) nearest = t.ink.center().y() - y;
      }
      EXPECT_LE(std::abs(nearest), 2.0) << where << ": \"" << t.text.toStdString() << "\" stands " << nearest
                                        << " px from its marker";
    }
    EXPECT_EQ(labels, 8) << where << ": a name and a value for each marker";
  });
}

}  // namespace
}  // namespace quillon::testing
