// The controls painted in each of the five looks: their colours are the look's, the same on
// every page, readable in the dark looks, and follow a look change while they are shown.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/themed_window.h"
#include "ui/controls/controls.h"
#include "ui/controls/styled_button.h"
#include "ui/controls/vertical_tabs.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look_style.h"
#include "ui/widgets/plain_label.h"
#include "widget_support/pixel_contrast.h"

using namespace quillon::ui;
using namespace quillon::ui::controls;
using quillon::ui::test_support::Window;
namespace keys = quillon::keys;
using quillon::ui::test_support::textContrast;

namespace {

struct LookCase {
  const char* name;
  FrameKind kind;
  const TKLTheme* theme;  // none: the 60% look
};

std::vector<LookCase> looks() {
  return {{"sixty", FrameKind::sixty, nullptr},
          {"tkl", FrameKind::tkl, &TKLTheme::tkl()},
          {"tklDark", FrameKind::tkl, &TKLTheme::tklDark()},
          {"tavrin", FrameKind::tkl, &TKLTheme::tavrin()},
          {"tavrinDark", FrameKind::tkl, &TKLTheme::tavrinDark()}};
}

void setLook(Window& w, const LookCase& c) {
  if (c.theme) FrameTheme::of(&w.top)->setTkl(*c.theme, false);
}

// Left of the knob when on, right of it when off: the track.
QColor trackOf(const QImage& image, bool on) { return image.pixelColor(on ? 5 : 73, 12); }

}  // namespace

// One switch colour a look: a switch on a settings-like panel and one on a lighting-like panel
// take the same track, the switch colour when on and the grey-blue when off, with white labels
// in every look.
TEST(SwitchColours, OneTrackColourALookWithWhiteLabels) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    QWidget pageA(&w.top), pageB(&w.top);
    CustomSwitch a(true, &pageA), b(true, &pageB), off(false, &pageB);
    pageA.show();
    pageB.show();
    w.clock.settle(500);
    const Look& look = Look::of(&a);
    EXPECT_EQ(look.name, QString::fromLatin1(c.name));
    const QImage onImage = a.grab().toImage();
    const QImage onImageB = b.grab().toImage();
    const QImage offImage = off.grab().toImage();
    EXPECT_EQ(trackOf(onImage, true), look.switches.on);
    EXPECT_EQ(trackOf(onImageB, true), look.switches.on);
    EXPECT_EQ(trackOf(offImage, false), look.switches.off);
    if (c.kind == FrameKind::sixty) continue;
    EXPECT_EQ(look.switches.on, look.switchColor);
    EXPECT_EQ(look.switches.off, QColor(0x85, 0xA3, 0xBB));
    EXPECT_EQ(look.switches.onText, QColor(Qt::white));
    EXPECT_EQ(look.switches.offText, QColor(Qt::white));
    // The labels are drawn in white on the tracks: the lightest pixel of each is white.
    EXPECT_EQ(textContrast(onImage, QRect(12, 7, 20, 11), look.switches.on), contrastRatio(Qt::white, look.switches.on))
        << "ON";
    EXPECT_EQ(textContrast(offImage, QRect(49, 7, 24, 11), look.switches.off),
              contrastRatio(Qt::white, look.switches.off))
        << "OFF";
  }
}

// The Tavrin look's switch is the theme's switch colour wherever it stands.
TEST(SwitchColours, TheTavrinSwitchIsTheThemesSwitchColour) {
  EXPECT_EQ(Look::tavrin().switches.on, qcolor(TKLTheme::tavrin().switchTheme.activeColor));
}

// A shown switch takes the new look's colours when the look changes.
TEST(SwitchColours, ALookChangeRestylesAShownSwitch) {
  Window w(FrameKind::tkl);
  FrameTheme::of(&w.top)->setTkl(TKLTheme::tkl(), false);
  CustomSwitch s(false, &w.top);
  s.show();
  w.clock.settle(500);
  EXPECT_EQ(trackOf(s.grab().toImage(), false), Look::tkl().switches.off);
  FrameTheme::of(&w.top)->setTkl(TKLTheme::tklDark(), false);
  w.clock.settle(500);
  EXPECT_EQ(trackOf(s.grab().toImage(), false), Look::tklDark().switches.off);
}

// Without a callback the switch is idle in every look and ignores clicks.
TEST(SwitchColours, AnIdleSwitchIsIdleInEveryLook) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    CustomSwitch s(true, &w.top);
    s.setInteractive(false);
    s.show();
    w.clock.settle(500);
    EXPECT_EQ(trackOf(s.grab().toImage(), true), Look::of(&s).switches.idle);
  }
}

// The filled accent button (a primary or selected button) reads at 4.5:1 in the dark looks.
TEST(AccentButtonColours, TheCaptionReadsOnTheAccentInTheDarkLooks) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    StyledButton b(QStringLiteral("Save profile"),
                   [](const StyledButton& self) { return filledPaint(&self, 7, 14); }, &w.top);
    b.resize(160, 36);
    b.show();
    w.clock.settle(500);
    const Look& look = Look::of(&b);
    if (!look.dark) continue;
    const QImage image = b.grab().toImage();
    const QColor fill = image.pixelColor(4, 18);
    EXPECT_EQ(fill, look.accent);
    EXPECT_GE(textContrast(image, QRect(20, 8, 120, 20), fill), 4.5);
  }
}

// A help bubble is the same blue with white text in every look.
TEST(BubbleColours, TheHelpBubbleIsBlueWithWhiteTextInEveryLook) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    auto* target = new QWidget(&w.top);
    target->setGeometry(100, 300, 20, 20);
    target->show();
    TooltipController tip(target, QStringLiteral("RT makes actuation and release dynamic"));
    tip.show();
    w.clock.advance(250);
    ASSERT_TRUE(tip.isShown());
    const QImage image = tip.bubble()->grab().toImage();
    const QColor fill = image.pixelColor(3, image.height() / 2);
    const Look& look = Look::of(target);
    EXPECT_EQ(fill, look.bubble);
    EXPECT_EQ(fill, QColor::fromRgba(0xFF49A4FF));
    EXPECT_EQ(look.bubbleText, QColor(Qt::white));
    EXPECT_EQ(textContrast(image, QRect(8, 4, image.width() - 16, image.height() - 10), fill),
              contrastRatio(Qt::white, fill));
  }
}

// A hover help without a colour of its own (a control's note) takes the application theme's
// on-surface colour at 90 % in the TKL looks, with the surface colour as its text; the 60% look
// keeps its blue bubble.
TEST(BubbleColours, AHoverHelpWithoutAColourOfItsOwnTakesTheOnSurfaceColour) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    auto* target = new QWidget(&w.top);
    target->setGeometry(100, 300, 20, 20);
    target->show();
    TooltipController tip(target, TooltipContent::note(QStringLiteral("Coming soon")));
    tip.show();
    w.clock.advance(250);
    ASSERT_TRUE(tip.isShown());
    const Look& look = Look::of(target);
    if (c.kind == FrameKind::sixty) {
      EXPECT_EQ(look.plainBubble, look.bubble);
      continue;
    }
    EXPECT_EQ(look.plainBubble, QColor::fromRgba(0xE61A1C1E));
    EXPECT_EQ(look.plainBubbleText, QColor::fromRgba(0xFFF3F9FF));
    // The bubble's fill over what lies beneath it.
    QImage image(tip.bubble()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    tip.bubble()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // (over the bubble's own shadow)
    const QColor fill = image.pixelColor(3, image.height() / 2);
    EXPECT_GE(fill.alpha(), 0xE6);
    EXPECT_LE(std::abs(fill.red() - 0x1A) + std::abs(fill.green() - 0x1C) + std::abs(fill.blue() - 0x1E), 6);
    EXPECT_GE(textContrast(image.convertToFormat(QImage::Format_RGB32),
                           QRect(8, 4, image.width() - 16, image.height() - 10),
                           QColor::fromRgb(image.pixelColor(3, image.height() / 2).rgb())),
              4.5);
  }
}

// An unchecked check box and radio button stand apart from their panel (3:1) in the dark looks.
TEST(CheckColours, UncheckedBoxesStandApartFromTheirPanelInTheDarkLooks) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    const Look& look = Look::of(&w.top);
    if (!look.dark) continue;
    QWidget panel(&w.top);
    panel.setAutoFillBackground(true);
    QPalette back = panel.palette();
    back.setColor(QPalette::Window, look.panel);
    panel.setPalette(back);
    panel.setGeometry(0, 0, 300, 100);
    QCheckBox box(QStringLiteral("Mouse XY"), &panel);
    QRadioButton radio(QStringLiteral("Record Delay"), &panel);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{&box, &radio}) b->setPalette(checkPalette(look, b->palette()));
    box.setGeometry(10, 10, 200, 22);
    radio.setGeometry(10, 50, 200, 22);
    panel.show();
    w.clock.settle(100);
    const QImage image = panel.grab().toImage();
    // The indicator at the left of each (its frame and its box, left of the caption).
    EXPECT_GE(textContrast(image, QRect(10, 10, 18, 22), look.panel), 3.0) << "check box";
    EXPECT_GE(textContrast(image, QRect(10, 50, 18, 22), look.panel), 3.0) << "radio button";
  }
}

namespace {

// The box or the circle at the left of a check box or a radio button, where the style draws it.
QRect indicatorRect(const QAbstractButton& b) {
  QStyleOptionButton option;
  option.initFrom(&b);
  const bool radio = qobject_cast<const QRadioButton*>(&b) != nullptr;
  return b.style()
      ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &b)
      .translated(b.pos());
}

}  // namespace

// A check box and a radio button read the same in every look: unchecked and enabled, an empty
// box (its inside close to the panel) in a frame that stands apart from the panel (3:1 in the
// dark looks); disabled, empty too, in a fainter frame; checked, their mark stands apart from
// the box's inside (3:1 in the dark looks).
TEST(CheckColours, ABoxReadsTheSameInEveryLook) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    const Look& look = Look::of(&w.top);
    QWidget panel(&w.top);
    panel.setAutoFillBackground(true);
    QPalette back = panel.palette();
    back.setColor(QPalette::Window, look.panel);
    panel.setPalette(back);
    panel.setGeometry(0, 0, 300, 200);
    QCheckBox box(QStringLiteral("Mouse XY"), &panel), idle(QStringLiteral("Mouse XY When Button"), &panel),
        ticked(QStringLiteral("Mouse Button"), &panel);
    QRadioButton radio(QStringLiteral("Record Delay"), &panel), chosen(QStringLiteral("Fixed Delay"), &panel);
    idle.setEnabled(false);
    ticked.setChecked(true);
    chosen.setChecked(true);
    int y = 10;
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{&box, &idle, &ticked, &radio, &chosen}) {
      b->setPalette(checkPalette(look, b->palette()));
      b->setGeometry(10, y, 200, 22);
      y += 36;
    }
    panel.show();
    w.clock.settle(100);
    const QImage image = panel.grab().toImage();
    // The strongest contrast of an indicator's frame against the panel; the colour inside it, left of
    // its middle.
    const auto frame = [&](const QAbstractButton& b) { return textContrast(image, indicatorRect(b), look.panel); };
    const auto inside = [&](const QAbstractButton& b) {
      const QRect r = indicatorRect(b);
      return image.pixelColor(r.left() + 3, r.center().y());
    };
    EXPECT_LT(contrastRatio(inside(box), look.panel), 1.5) << "an enabled box is empty";
    EXPECT_LT(contrastRatio(inside(idle), look.panel), 1.5) << "a disabled box is empty";
    const auto name = [](const QColor& c) { return c.name().toStdString(); };
    EXPECT_EQ(name(inside(box)), name(inside(idle))) << "an enabled and a disabled box are empty alike";
    EXPECT_EQ(name(inside(radio)), name(inside(idle))) << "and so is a radio button";
    EXPECT_GT(frame(box), frame(idle)) << "a disabled box's frame is the fainter";
    // The strongest contrast of a caption against the panel, right of its indicator.
    const auto caption = [&](const QAbstractButton& b) {
      return textContrast(image, QRect(indicatorRect(b).right() + 6, b.y() + 2, 100, b.height() - 4), look.panel);
    };
    EXPECT_LT(caption(idle), 0.7 * caption(box)) << "a disabled box's caption is the fainter";
    if (!look.dark) continue;
    EXPECT_GE(frame(box), 3.0);
    // The tick against the box's lower left corner, the dot against the ring's inside beside it.
    const QRect tick = indicatorRect(ticked), dot = indicatorRect(chosen);
    EXPECT_GE(textContrast(image, tick.adjusted(3, 3, -3, -3), image.pixelColor(tick.left() + 2, tick.bottom() - 2)),
              3.0)
        << "the tick";
    EXPECT_GE(textContrast(image, QRect(dot.center() - QPoint(1, 1), QSize(3, 3)),
                           image.pixelColor(dot.center() + QPoint(5, 0))),
              3.0)
        << "the dot";
  }
}

// The NEW badge of a tab reads at 4.5:1 in the dark looks (its red in the light looks is kept).
TEST(BadgeColours, TheNewBadgeReadsInTheDarkLooks) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    VerticalTabMenu menu({QStringLiteral("Keyboard Setting"), QStringLiteral("Update")}, &w.top);
    menu.setBadge(1, true);
    menu.resize(300, 300);
    menu.show();
    w.clock.settle(500);
    const Look& look = Look::of(&menu);
    const QImage image = menu.grab().toImage();
    // The badge's fill: the pixels of the look's badge colour.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == look.badge) box |= QRect(x, y, 1, 1);
      }
    }
    ASSERT_FALSE(box.isEmpty());
    if (!look.dark) {
      EXPECT_EQ(look.badge, QColor(0xFF, 0x00, 0x00));
      continue;
    }
    EXPECT_GE(textContrast(image, box.adjusted(6, 3, -6, -3), look.badge), 4.5);
  }
}

// A failure's and a warning's red text reads at 4.5:1 on the panels and the background of the
// dark looks.
TEST(ErrorColours, TheErrorTextReadsOnPanelAndBackgroundInTheDarkLooks) {
  for (const Look* look : {&Look::tklDark(), &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    EXPECT_GE(contrastRatio(look->errorText, look->panel), 4.5);
    EXPECT_GE(contrastRatio(look->errorText, look->background), 4.5);
  }
  EXPECT_EQ(Look::tkl().errorText, QColor(0xE5, 0x39, 0x35));
}

// A black colour swatch keeps an outline that stands apart from the dark panels (3:1): its
// 1-pixel ring, drawn round the swatch as the colour circles draw it, antialiased. Where the ring
// runs straight up and down (the swatch's middle row) it covers one pixel when the circle lies at
// half pixels, and parts of two when it lies at whole pixels (as the lighting page's circles do):
// the strongest of those pixels stands apart from the panel and from the black inside.
TEST(SwatchColours, ABlackSwatchIsOutlinedOnTheDarkPanels) {
  for (const Look* look : {&Look::tklDark(), &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    EXPECT_GE(contrastRatio(look->swatchOutline, look->panel), 3.0);
    EXPECT_GE(contrastRatio(look->swatchOutline, Qt::black), 3.0);
    for (const double at : {4.5, 5.0}) {
      SCOPED_TRACE("circle at " + std::to_string(at));
      QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
      image.fill(look->panel);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(look->swatchOutline, 1));
      p.setBrush(Qt::black);
      p.drawEllipse(QRectF(at, at, 30, 30));
      p.end();
      EXPECT_GE(textContrast(image, QRect(0, 0, 40, 40), look->panel), 3.0);
      // The left side of the middle row: the panel, the ring, the swatch's black.
      const QRect side(0, 20, 12, 1);
      EXPECT_GE(textContrast(image, side, look->panel), 3.0) << "the ring on the panel";
      EXPECT_GE(textContrast(image, side, Qt::black), 3.0) << "the ring round the black";
    }
  }
}

// A prompt opened from a page of a dark TKL frame takes the page's look, not the window's (the
// root window has a frame theme of its own): a white card that stands apart from the page
// dimmed under it, its texts reading on it, the outlined button white with its pale frame and
// grey-blue caption, the filled one blue with a white caption.
TEST(PromptColours, APromptTakesTheLookOfThePageThatOpenedIt) {
  for (const TKLTheme* theme : {&TKLTheme::tklDark(), &TKLTheme::tavrinDark()}) {
    Window w(FrameKind::sixty);
    QWidget frame(&w.top);
    frame.setGeometry(0, 0, 800, 600);
    auto* frameTheme = new FrameTheme(&frame, FrameKind::tkl, *theme);
    frameTheme->setTkl(*theme, false);
    QWidget page(&frame);
    page.setGeometry(0, 0, 800, 600);
    frame.show();
    const Look& look = Look::of(&page);
    SCOPED_TRACE(look.name.toStdString());
    bool answered = false;
    QPointer<ConfirmPrompt> prompt = showConfirmPrompt(
        &page, {QStringLiteral("Reboot Required"), QStringLiteral("Reboot now?"), QStringLiteral("Cancel")},
        [&answered](bool) { answered = true; });
    ASSERT_TRUE(prompt);
    w.clock.settle(300);
    const QImage image = prompt->grab().toImage();
    const QRect card = prompt->card().toRect();
    EXPECT_EQ(image.pixelColor(card.left() + 12, card.center().y()), QColor(Qt::white));
    EXPECT_GE(textContrast(image, QRect(card.left() + 20, card.top() + 20, card.width() - 40, 50), Qt::white), 4.5)
        << "the title and the message";
    // The card's edge against the page dimmed around it (the page in its panel's colour).
    QImage over(prompt->size(), QImage::Format_ARGB32_Premultiplied);
    over.fill(look.panel);
    prompt->render(&over, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor dimmed = over.pixelColor(card.center().x(), card.top() - 8);
    EXPECT_GE(textContrast(over, QRect(card.center().x() - 20, card.top(), 40, 1), dimmed), 3.0) << "the card's edge";
    const QRect cancel = prompt->cancelButton()->geometry();
    EXPECT_EQ(image.pixelColor(cancel.left() + 6, cancel.center().y()), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(cancel.center().x(), cancel.top()), QColor(Qt::white)) << "Cancel's frame";
    EXPECT_EQ(textContrast(image, cancel.adjusted(10, 8, -10, -8), Qt::white),
              contrastRatio(QColor(0x85, 0xA3, 0xBB), Qt::white))
        << "Cancel";
    const QRect ok = prompt->okButton()->geometry();
    const QColor okFill = image.pixelColor(ok.left() + 6, ok.center().y());
    EXPECT_EQ(okFill, QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(textContrast(image, ok.adjusted(10, 8, -10, -8), okFill), contrastRatio(Qt::white, okFill)) << "OK";
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(answered);
  }
}

// The binding tiles' names and marks in a kind's colour and the dynamic keystroke's arrows read
// at 4.5:1 on what they stand on in the dark looks; the light looks keep the kinds' own colours.
TEST(AdvancedKeyColours, KindTextsArrowsAndMarksReadInTheDarkLooks) {
  struct Pair {
    std::string what;
    QColor ink, on;
  };
  for (const Look* look : {&Look::tklDark(), &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    const auto& a = look->advancedKeys;
    std::vector<Pair> pairs = {{"DKS press arrow", a.dksPressArrow, look->pressBox},
                               {"DKS release arrow", a.dksReleaseArrow, look->releaseBox}};
    for (int mode = 1; mode <= 5; ++mode) {
      const std::string kind = "kind " + std::to_string(mode);
      pairs.push_back({kind + " key names", look->kindText(mode), look->kindPale(mode)});
      ASSERT_TRUE(a.tileRemoveFill);
      pairs.push_back({kind + " remove mark", look->kindText(mode), *a.tileRemoveFill});
    }
    for (const Pair& p : pairs) {
      EXPECT_GE(contrastRatio(p.ink, p.on), 4.5) << p.what << ": " << p.ink.name().toStdString() << " on "
                                                 << p.on.name().toStdString();
    }
  }
  for (const Look* look : {&Look::sixty(), &Look::tkl(), &Look::tavrin()}) {
    SCOPED_TRACE(look->name.toStdString());
    for (int mode = 1; mode <= 5; ++mode) EXPECT_EQ(look->kindText(mode), look->kindStrong(mode));
  }
}

// The roles of the light bar's background modes and preset drop-down, the picker's fields, the
// response-curve graphs' axis texts and the tutorial poster that have no colour given to them:
// in the dark looks each text reads at 4.5:1 on what lies under it, and each edge, state and
// mark stands apart at 3:1.
TEST(LookRoleContrast, TheLightingCurveAndPosterRolesReadInTheDarkLooks) {
  struct Pair {
    const char* name;
    QColor fore, back;
    double least;
  };
  for (const Look* look : {&Look::tklDark(), &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    const auto& li = look->lighting;
    const auto& st = look->settings;
    ASSERT_TRUE(li.optionOutline && li.fieldFrame && look->videoOutline);
    const Pair pairs[] = {
        {"background mode's caption", li.optionText, li.optionFill, 4.5},
        {"mode's outline on the panel", *li.optionOutline, look->panel, 3.0},
        {"field's text", li.fieldText, li.fieldFill, 4.5},
        {"preset drop-down's PROFILE", li.presetLead, look->dropdown.fill, 4.5},
        {"preset drop-down's name", li.presetName, look->dropdown.fill, 4.5},
        {"preset drop-down's PROFILE on a hovered row", li.presetLeadHover, look->dropdown.rowHover, 4.5},
        {"field's frame on the panel", *li.fieldFrame, look->panel, 3.0},
        {"preset's name on the plot", st.curveText, st.curvePlot, 4.5},
        {"axis text on the background", st.curveAxisText, look->background, 4.5},
        {"poster's text", look->videoText, look->videoFill, 4.5},
        {"poster's outline on the panel", *look->videoOutline, look->panel, 3.0},
        {"poster's outline on the background", *look->videoOutline, look->background, 3.0},
        {"play button on the poster", look->videoPlay, look->videoFill, 3.0},
        {"play mark on its button", look->videoPlayMark, look->videoPlay, 3.0},
        {"value field's outline on the panel", look->performance.fieldOutline, look->panel, 3.0},
        {"drop-down box's outline on its tile", look->dropdownBox.border, look->tile, 3.0},
        {"drop-down field's outline on its tile", look->dropdown.borderOnTile, look->tile, 3.0},
        {"drop-down field's outline on a tile, on its fill", look->dropdown.borderOnTile, look->dropdown.fill, 3.0},
        {"drop-down box's outline on its fill", look->dropdownBox.border, look->dropdownBox.fill, 3.0},
        {"row under the pointer's text", look->dropdown.rowHoverText, look->dropdown.rowHover, 4.5},
        {"number field's outline on the panel", look->numberField.border, look->panel, 3.0},
        {"record button's caption", look->macros.recordFill, look->tile, 4.5},
    };
    for (const Pair& p : pairs) {
      EXPECT_GE(contrastRatio(p.fore, p.back), p.least)
          << p.name << ": " << p.fore.name().toStdString() << " on " << p.back.name().toStdString();
    }
  }
}

// The roles whose colour the screens are given keep it in the dark looks, also where it stands
// apart from what lies under it by less than the dark looks' other roles: the slider tracks,
// the flat bar, the drop-down fields' outline and the row under the pointer, the switches, the
// help bubble, the prompt and its buttons, the editors' buttons, the DKS bars, the chosen SOCD
// mark, the curve graphs' plot, the change logs' dividers, the effect tiles and the light bar's
// background modes.
TEST(LookPartColours, TheGivenColoursHoldInTheDarkLooks) {
  struct Given {
    const char* role;
    QColor (*of)(const Look&);
    QRgb tklDark, tavrinDark;
  };
  const Given given[] = {
      {"slider track", [](const Look& l) { return l.sliderTrack; }, 0xFF3D3E41, 0xFF3D4454},
      {"performance slider track", [](const Look& l) { return l.performance.inactiveTrack; }, 0xFF3D3E41,
       0xFF3D4454},
      {"bar slider's track", [](const Look& l) { return l.barSlider.track; }, 0xFF3D3E41, 0xFF3D4454},
      {"bar slider's filled part", [](const Look& l) { return l.barSlider.fill; }, 0xFF0080FF, 0xFF42517F},
      {"drop-down field's outline", [](const Look& l) { return l.dropdown.border; }, 0xFF3D3E41, 0xFF3D4454},
      {"drop-down row under the pointer", [](const Look& l) { return l.dropdown.rowHover; }, 0xFFE5F0FF,
       0xFFE5F0FF},
      {"switch on", [](const Look& l) { return l.switches.on; }, 0xFF0080FF, 0xFF42517F},
      {"switch off", [](const Look& l) { return l.switches.off; }, 0xFF85A3BB, 0xFF85A3BB},
      {"help bubble", [](const Look& l) { return l.bubble; }, 0xFF49A4FF, 0xFF49A4FF},
      {"help bubble's text", [](const Look& l) { return l.bubbleText; }, 0xFFFFFFFF, 0xFFFFFFFF},
      {"prompt's card", [](const Look& l) { return l.promptCard; }, 0xFFFFFFFF, 0xFFFFFFFF},
      {"outlined button", [](const Look& l) { return l.outlinedFill; }, 0xFFFFFFFF, 0xFFFFFFFF},
      {"outlined button's frame", [](const Look& l) { return l.outlinedBorder; }, 0xFFD9E1E7, 0xFFD9E1E7},
      {"outlined button's caption", [](const Look& l) { return l.outlinedText; }, 0xFF85A3BB, 0xFF85A3BB},
      {"prompt's filled button", [](const Look& l) { return l.promptOkFill; }, 0xFF0080FF, 0xFF0080FF},
      {"picker's swatch ring", [](const Look& l) { return l.lighting.swatchRing.value_or(QColor()); }, 0xFFC4C4C4,
       0xFFC4C4C4},
      {"prompt's filled button's caption", [](const Look& l) { return l.promptOkText; }, 0xFFFFFFFF, 0xFFFFFFFF},
      {"editor's OK button", [](const Look& l) { return l.okFill; }, 0xFF1E1F20, 0xFF001E43},
      {"editor's OK caption", [](const Look& l) { return l.okText; }, 0xFF989BA2, 0xFFFFFFFF},
      {"editor's cancel button", [](const Look& l) { return l.cancelFill; }, 0xFF1E1F20, 0xFF1A2332},
      {"editor's cancel caption", [](const Look& l) { return l.cancelText; }, 0xFF989BA2, 0xFFB8C5D6},
      {"DKS bars", [](const Look& l) { return l.pillColor; }, 0xFF0080FF, 0xFF001E43},
      {"chosen SOCD mark", [](const Look& l) { return l.advancedKeys.socdMark; }, 0xFF0080FF, 0xFF42517F},
      {"curve graph's plot", [](const Look& l) { return l.settings.curvePlot; }, 0xFFD9E2EC, 0xFFD9E2EC},
      {"curve graph's outline", [](const Look& l) { return l.settings.curveOutline; }, 0xFF6A6A6A, 0xFF6A6A6A},
      {"curve graph's grid", [](const Look& l) { return l.settings.curveGrid; }, 0xFF000000, 0xFF000000},
      {"area under the curve", [](const Look& l) { return l.settings.curveArea; }, 0xFF00FFFF, 0xFF00FFFF},
      {"curve", [](const Look& l) { return l.settings.curveLine; }, 0xFF0080FF, 0xFF0080FF},
      {"preset's name on the plot", [](const Look& l) { return l.settings.curveText; }, 0xFF000000, 0xFF000000},
      {"change log's divider", [](const Look& l) { return l.settings.logCards->dividerColor; }, 0xFFDEE5E8,
       0xFFDEE5E8},
      {"effect tile", [](const Look& l) { return l.optionTile.fill; }, 0xFF1E1F20, 0xFF1A2332},
      {"effect tile's caption", [](const Look& l) { return l.optionTile.text; }, 0xFF989BA2, 0xFFADAFB5},
      {"selected effect tile", [](const Look& l) { return l.optionTile.selectedFill; }, 0xFF0080FF, 0xFF42517F},
      {"selected effect tile's caption", [](const Look& l) { return l.optionTile.selectedText; }, 0xFFFFFFFF,
       0xFFFFFFFF},
      {"background mode", [](const Look& l) { return l.lighting.optionFill; }, 0xFF1E1F20, 0xFF1A2033},
      {"background mode's caption", [](const Look& l) { return l.lighting.optionText; }, 0xFF989BA2, 0xFFADAFB5},
      {"chosen background mode", [](const Look& l) { return l.lighting.optionChosen; }, 0xFF0080FF, 0xFF42517F},
      {"chosen background mode's caption", [](const Look& l) { return l.lighting.optionChosenText; }, 0xFFFFFFFF,
       0xFFFFFFFF},
  };
  ASSERT_TRUE(Look::tklDark().settings.logCards && Look::tavrinDark().settings.logCards);
  for (const Given& g : given) {
    EXPECT_EQ(g.of(Look::tklDark()), QColor::fromRgba(g.tklDark)) << "tklDark " << g.role;
    EXPECT_EQ(g.of(Look::tavrinDark()), QColor::fromRgba(g.tavrinDark)) << "tavrinDark " << g.role;
  }
}

// The light looks keep the colours the screens were given: the white background modes with
// the blue chosen one, the white fields with the platform's frame, the light grey plot with the
// cyan area, and the poster without an outline.
TEST(LookRoleContrast, TheLightLooksKeepTheirGivenColours) {
  for (const Look* look : {&Look::sixty(), &Look::tkl(), &Look::tavrin()}) {
    SCOPED_TRACE(look->name.toStdString());
    const auto& li = look->lighting;
    EXPECT_EQ(li.optionFill, QColor(Qt::white));
    EXPECT_EQ(li.optionText, QColor(Qt::black));
    EXPECT_FALSE(li.optionOutline);
    EXPECT_EQ(li.optionChosen, QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(li.optionChosenText, QColor(Qt::white));
    EXPECT_EQ(li.fieldFill, QColor(Qt::white));
    EXPECT_EQ(li.fieldText, QColor(Qt::black));
    EXPECT_FALSE(li.fieldFrame);
    const auto& st = look->settings;
    EXPECT_EQ(st.curvePlot, QColor(0xD9, 0xE2, 0xEC));
    EXPECT_EQ(st.curveGrid, QColor(Qt::black));
    EXPECT_EQ(st.curveOutline, QColor(0x6A, 0x6A, 0x6A));
    EXPECT_EQ(st.curveLine, QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(st.curveArea, QColor(0x00, 0xFF, 0xFF));
    EXPECT_EQ(st.curveText, QColor(Qt::black));
    EXPECT_EQ(st.curveAxisText, QColor(Qt::black));
    EXPECT_EQ(look->videoFill, QColor(0x1B, 0x1F, 0x2A));
    EXPECT_EQ(look->videoPlay, look->accent);
    EXPECT_FALSE(look->videoOutline);
    // A prompt's filled button is the blue with a white caption, also where the accent is not.
    EXPECT_EQ(look->promptOkFill, QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(look->promptOkText, QColor(Qt::white));
  }
  // The TKL picker's swatches have their grey ring; the 60% picker's are given none.
  for (const Look* look : {&Look::tkl(), &Look::tavrin()}) {
    EXPECT_EQ(look->lighting.swatchRing, QColor(0xC4, 0xC4, 0xC4)) << look->name.toStdString();
  }
  EXPECT_FALSE(Look::sixty().lighting.swatchRing);
}

// State on the drawn keys stays readable: the rapid-trigger sensitivities and the advanced-key
// labels on a plain, a hovered and a selected key, and the live key's caption on its selected
// key, read at 4.5:1 in the dark looks; the light looks keep their own colours (the blue
// sensitivities, the kinds' colours, the orange-red live caption).
TEST(KeyStateColours, SensitivitiesAndTheLiveCaptionReadOnTheirKeysInTheDarkLooks) {
  struct Case {
    const char* what;
    QColor text, on;
  };
  for (const Look* look : {&Look::sixty(), &Look::tkl(), &Look::tklDark(), &Look::tavrin(), &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    const keys::KeyboardKeyStyle& k = look->keyStyle;
    std::vector<Case> cases = {
        {"sensitivity on a plain key", qcolor(k.secondaryTextColor), qcolor(k.keyColor)},
        {"sensitivity on a hovered key", qcolor(k.secondaryTextColor), qcolor(k.hoverColor)},
        {"sensitivity on a selected key", qcolor(k.selectedSecondaryTextColor), qcolor(k.selectedColor)},
        {"live caption on a selected key", look->performance.liveCaption, qcolor(k.selectedColor)},
    };
    for (int mode = 1; mode <= 6; ++mode) {
      for (const keys::Argb fill : {k.keyColor, k.hoverColor, k.selectedColor}) {
        cases.push_back({"an advanced-key label", look->keyLabel(mode), qcolor(fill)});
      }
    }
    if (look->dark) {
      for (const Case& c : cases) EXPECT_GE(contrastRatio(c.text, c.on), 4.5) << c.what;
      continue;
    }
    // The 60% labels are white on its highlighted keys.
    for (int mode = 1; mode <= 6; ++mode) {
      EXPECT_EQ(look->keyLabel(mode), look == &Look::sixty() ? QColor(Qt::white) : look->kindStrong(mode));
    }
    EXPECT_EQ(k.secondaryTextColor, keys::Argb(0xFF0080FF));
    EXPECT_EQ(k.selectedSecondaryTextColor, keys::Argb(0xFF0080FF));
    EXPECT_EQ(look->performance.liveCaption, QColor(0xFF, 0x3E, 0x00));
  }
}

// A selected macro step stays visible without hiding the row's pale icons: where the look
// outlines it, the outline stands apart from the rows at 3:1 and the fill under the icons stays
// near the row's own. The kind icons take their own grey-blue, not the handles' paler one.
TEST(MacroStepColours, ASelectedStepIsOutlinedAndKeepsItsIconsReadable) {
  for (const Look* look : {&Look::tkl(), &Look::tklDark(), &Look::tavrin(), &Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    const Look::Macros& m = look->macros;
    EXPECT_EQ(m.stepFill, look->panel);
    ASSERT_TRUE(m.selectedStepOutline.has_value());
    EXPECT_GE(contrastRatio(*m.selectedStepOutline, m.stepFill), 3.0);
    EXPECT_GE(contrastRatio(*m.selectedStepOutline, look->panel2), 3.0) << "around the rows";
    EXPECT_GE(contrastRatio(m.handle, m.selectedStepFill), 0.85 * contrastRatio(m.handle, m.stepFill));
    EXPECT_EQ(m.kindIcon, QColor(0x85, 0xA3, 0xBB));
  }
  // The 60% rows: white, the selected one light blue.
  EXPECT_EQ(Look::sixty().macros.stepFill, QColor(Qt::white));
  EXPECT_EQ(Look::sixty().macros.selectedStepFill, QColor(0xA3, 0xD1, 0xFF));
  EXPECT_FALSE(Look::sixty().macros.selectedStepOutline.has_value());
}

// The lighting page's effect rows: a tile with its drop-down box, plain and selected, and the
// box's open menu. White in the light looks; in the dark ones the dark panels' colours, every
// text reading at 4.5:1 on what it stands on, but the selected tile's caption: white on the
// accent.
TEST(OptionRowColours, TheTilesBoxesAndMenuRowsTakeTheDarkPanelsInTheDarkLooks) {
  for (const LookCase& c : looks()) {
    SCOPED_TRACE(c.name);
    Window w(c.kind);
    setLook(w, c);
    const std::vector<QString> options{QStringLiteral("Wave"), QStringLiteral("Breathing"),
                                       QStringLiteral("Ripple")};
    TileDropdown plain(QStringLiteral("WAVE"), options, 0, false, &w.top);
    TileDropdown lit(QStringLiteral("RAINBOW"), options, 1, true, &w.top);
    plain.move(10, 10);
    lit.move(10, 60);
    plain.show();
    lit.show();
    w.clock.settle(500);
    const Look& look = Look::of(&plain);
    const QImage tile = plain.grab().toImage();
    const QImage selected = lit.grab().toImage();
    const QColor fill = tile.pixelColor(3, 3), selectedFill = selected.pixelColor(3, 3);
    const QRect caption(16, 12, 60, 16);
    const QRect boxText = plain.dropdown()->geometry().adjusted(16, 7, -20, -7);
    const QColor boxFill = tile.pixelColor(plain.dropdown()->geometry().topLeft() + QPoint(4, 4));
    plain.dropdown()->open();
    w.clock.settle(1000);
    TransparentMenu* menu = plain.dropdown()->menu();
    ASSERT_NE(menu, nullptr);
    // The second row under the pointer.
    QMouseEvent move(QEvent::MouseMove, menu->itemRect(1).center(), menu->mapToGlobal(menu->itemRect(1).center()),
                     Qt::NoButton, {}, {});
    QApplication::sendEvent(menu, &move);
    const QImage rows = menu->grab().toImage();
    const QRect rest = menu->itemRect(0).toAlignedRect().adjusted(8, 4, -8, -4);
    const QRect hovered = menu->itemRect(1).toAlignedRect().adjusted(8, 4, -8, -4);
    const QColor restFill = rows.pixelColor(rest.topLeft() + QPoint(-4, -2));
    const QColor hoverFill = rows.pixelColor(hovered.topLeft() + QPoint(-4, -2));
    if (!look.dark) {
      EXPECT_EQ(fill, QColor(Qt::white));
      EXPECT_EQ(boxFill, QColor(Qt::white));
      EXPECT_EQ(restFill, QColor(Qt::white));
      continue;
    }
    EXPECT_NE(fill, QColor(Qt::white));
    EXPECT_NE(boxFill, QColor(Qt::white));
    EXPECT_NE(restFill, QColor(Qt::white));
    EXPECT_GE(textContrast(tile, caption, fill), 4.5) << "the tile's caption";
    EXPECT_EQ(selectedFill, look.accent);
    EXPECT_EQ(textContrast(selected, caption, selectedFill), contrastRatio(Qt::white, selectedFill))
        << "the selected tile's caption, white";
    EXPECT_GE(textContrast(tile, boxText, boxFill), 4.5) << "the box's choice";
    EXPECT_GE(textContrast(rows, rest, restFill), 4.5) << "a menu row";
    EXPECT_GE(textContrast(rows, hovered, hoverFill), 4.5) << "the row under the pointer";
  }
}

// What a widget bakes in from its look (a label's text style, a style sheet) follows each
// change of the look while it is shown, also when the widget was made outside the frame and
// came into it with a parent; a second setting of one aspect takes the first one's place.
TEST(LookFollowers, BakedStylesFollowEachChangeOfTheLook) {
  Window w(FrameKind::tkl);
  FrameTheme* theme = FrameTheme::of(&w.top);
  theme->setTkl(TKLTheme::tkl(), false);
  PlainLabel inside(QStringLiteral("text"), &w.top);
  inside.setTextStyle([](const Look& look) { return look.style(12, 500, look.text); });
  // Made in a widget of no frame, which then comes into the window (the label itself does not
  // move, so it only sees its new frame when it is shown).
  TKLTheme::setInstance(TKLTheme::tavrin());
  auto* holder = new QWidget;
  auto* outside = new PlainLabel(QStringLiteral("text"), holder);
  outside->setTextStyle([](const Look& look) { return look.style(12, 500, look.subText); });
  ASSERT_NE(outside->palette().color(QPalette::WindowText), Look::tkl().subText);
  holder->setParent(&w.top);
  holder->show();
  int firstCalls = 0, secondCalls = 0;
  followLook(&inside, "probe", [&](const Look&) { ++firstCalls; });
  followLook(&inside, "probe", [&](const Look&) { ++secondCalls; });
  QWidget sheet(&w.top);
  setLookStyleSheet(&sheet, [](const Look& look) { return QStringLiteral("color:%1;").arg(look.text.name()); });
  inside.show();
  sheet.show();
  w.clock.settle(500);
  EXPECT_EQ(outside->palette().color(QPalette::WindowText), Look::tkl().subText);
  const int before = secondCalls;
  for (const TKLTheme* next : {&TKLTheme::tklDark(), &TKLTheme::tkl()}) {
    theme->setTkl(*next, true);
    w.clock.settle(1000);
    const Look& look = Look::of(&inside);
    EXPECT_EQ(inside.palette().color(QPalette::WindowText), look.text) << look.name.toStdString();
    EXPECT_EQ(outside->palette().color(QPalette::WindowText), look.subText) << look.name.toStdString();
    EXPECT_EQ(sheet.styleSheet(), QStringLiteral("color:%1;").arg(look.text.name()));
  }
  EXPECT_EQ(firstCalls, 1) << "the first follower of the aspect ran once, when it was set";
  EXPECT_GT(secondCalls, before + 1) << "the second ran at each step of both changes";
  // A fixed style ends the look's.
  inside.setTextStyle(Look::tkl().style(12, 500, Qt::red));
  theme->setTkl(TKLTheme::tklDark(), false);
  EXPECT_EQ(inside.palette().color(QPalette::WindowText), QColor(Qt::red));
}

// A look set again while it is shown (a frame's stored look that is the one it opened in)
// changes nothing: no animation, no follower run, no repaint of the frame; a change while one
// animates still lands on the new look.
TEST(LookFollowers, TheLookShownAlreadyIsNoChange) {
  Window w(FrameKind::tkl);
  FrameTheme* theme = FrameTheme::of(&w.top);
  theme->setTkl(TKLTheme::tkl(), false);
  QWidget probe(&w.top);
  probe.show();
  w.clock.settle(500);
  int runs = 0, changes = 0;
  followLook(&probe, "probe", [&](const Look&) { ++runs; });
  QObject::connect(theme, &FrameTheme::changed, [&] { ++changes; });
  runs = 0;
  for (const bool animate : {true, false}) {
    theme->setTkl(TKLTheme::tkl(), animate);
    w.clock.settle(1000);
  }
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(changes, 0);
  // Half way to the dark look, back to the light one: the light look again, animated.
  theme->setTkl(TKLTheme::tklDark(), true);
  w.clock.advance(FrameTheme::kAnimationMs / 2);
  theme->setTkl(TKLTheme::tkl(), true);
  w.clock.settle(1000);
  EXPECT_GT(changes, 2);
  EXPECT_EQ(theme->tkl(), TKLTheme::tkl());
  EXPECT_EQ(Look::of(&probe).name, Look::tkl().name);
}
