// The TKL frame's scaled canvas at the edges of the 1400 x 800 window: the canvas (1920 x 980
// drawn at 1400/1920) leaves bands above and below it, and its edges fall inside a window
// pixel. In the dark look no light line runs along those edges, and a prompt's barrier dims
// the bands as it dims the canvas.
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_tabs.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"
#include "ui/theme/tkl_theme.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

class FrameEdges : public TklWindowWalk {
 protected:
  // Switches the frame to its dark look with the theme button, as a user does, and waits for
  // the canvas's background to be the dark one.
  QColor goDark(const Frame& frame) {
    for (int presses = 0; presses < 4 && !ui::tklTheme(frame.tkl->canvas()).isDark(); ++presses) {
      pointer.click(frame.tkl->themeButton());
      runUntil([&] { return ui::tklTheme(frame.tkl->canvas()).isDark(); }, 2s);
    }
    EXPECT_TRUE(ui::tklTheme(frame.tkl->canvas()).isDark()) << "the theme button reaches a dark look";
    return ui::qcolor(ui::tklTheme(frame.tkl->canvas()).backgroundColor);
  }
  // The window's rows from `top`, `rows` high, across its whole width.
  QImage windowRows(double top, double rows) {
    return screenPicture(root.get(), QRectF(0, top, root->width(), rows));
  }
};

// How far the picture's farthest pixel stands from `fill`, in one channel.
int farthestFrom(const QImage& picture, QColor fill) {
  int apart = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      apart = std::max({apart, std::abs(qRed(c) - fill.red()), std::abs(qGreen(c) - fill.green()),
                        std::abs(qBlue(c) - fill.blue())});
    }
  }
  return apart;
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameEdges, ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}), modelName);

TEST_P(FrameEdges, TheDarkCanvasHasNoLightLineAtItsEdges) {
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  const QColor background = goDark(frame);
  // The frame's view, in the window.
  const QRect canvas(root->mapFromGlobal(frame.tkl->mapToGlobal(QPoint(0, 0))), frame.tkl->size());
  // The canvas as drawn: centred, 980 * 1400 / 1920 high.
  const double scale = std::min(1.0, std::min(frame.tkl->width() / 1920.0, frame.tkl->height() / 980.0));
  const double drawnTop = canvas.top() + (canvas.height() - 980 * scale) / 2;
  const double drawnBottom = drawnTop + 980 * scale;
  double beside = 1;
  EXPECT_TRUE(runUntil([&] {
    beside = std::max({shareBeside(windowRows(std::floor(drawnTop) - 2, 4), background),
                       shareBeside(windowRows(std::floor(drawnBottom) - 2, 4), background),
                       shareBeside(windowRows(root->height() - 2, 2), background)});
    return beside == 0;
  }, 5s)) << "a share of " << beside << " of the pixels along the canvas's edges differ from its background";
}

TEST_P(FrameEdges, ARestartPromptDimsTheWholeWindow) {
  StoreGuard options(kTklKeyboard, {{0x03, 0}});
  const Frame frame = openFrame();
  ASSERT_NE(frame.tkl, nullptr);
  const QColor background = ui::qcolor(ui::tklTheme(frame.tkl->canvas()).backgroundColor);
  clickTab(frame, PageKind::setting);
  screens::settings::KeyboardTab* tab = nullptr;
  ASSERT_TRUE(runUntil([&] {
    auto* page = dynamic_cast<screens::settings::SettingsPage*>(frame.tkl->pageHost()->page());
    tab = page ? dynamic_cast<screens::settings::KeyboardTab*>(page->currentTab()) : nullptr;
    return tab && tab->ready() && tab->isVisible();
  }, 20s));
  // The band above the canvas and a strip of the canvas below the bar, undimmed.
  const QImage bandBefore = windowRows(4, 20);
  ASSERT_EQ(shareBeside(bandBefore, background), 0) << "the band shows the look's background";
  pointer.click(tab->rateButton(3));  // 8K: the keyboard restarts for it
  ASSERT_TRUE(runUntil([&] { return tab->prompt() != nullptr && tab->prompt()->isVisible(); }));
  const QColor dimmed = [&] {
    const QColor barrier = ui::Look::of(tab).promptBarrier;
    const int a = barrier.alpha();
    const auto mix = [a](int under, int over) { return (under * (255 - a) + over * a + 127) / 255; };
    return QColor(mix(background.red(), barrier.red()), mix(background.green(), barrier.green()),
                  mix(background.blue(), barrier.blue()));
  }();
  double undimmed = 1;
  EXPECT_TRUE(runUntil([&] {
    undimmed = std::max(shareBeside(windowRows(4, 20), dimmed), shareBeside(windowRows(root->height() - 24, 20), dimmed));
    return undimmed == 0;
  }, 5s)) << "a share of " << undimmed << " of the bands above and below the canvas is not dimmed";
  // Where the canvas meets the bands (its edge falls inside a window pixel), its background is
  // dimmed as the bands are: no lighter seam along an edge, in the first window and in one
  // with bands beside the canvas.
  for (const QSize size : {QSize(1400, 800), QSize(1700, 800)}) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    root->resize(size);
    const QRect canvas(root->mapFromGlobal(frame.tkl->mapToGlobal(QPoint(0, 0))), frame.tkl->size());
    const double scale = std::min(1.0, std::min(canvas.width() / 1920.0, canvas.height() / 980.0));
    const QRectF drawn(canvas.left() + (canvas.width() - 1920 * scale) / 2,
                       canvas.top() + (canvas.height() - 980 * scale) / 2, 1920 * scale, 980 * scale);
    std::vector<QRectF> edges;
    for (const double y : {drawn.top(), drawn.bottom()}) {
      if (y >= 2 && y <= root->height() - 2) edges.emplace_back(0, std::floor(y) - 2, root->width(), 4);
    }
    for (const double x : {drawn.left(), drawn.right()}) {
      if (x >= 2 && x <= root->width() - 2) edges.emplace_back(std::floor(x) - 2, 0, 4, root->height());
    }
    ASSERT_FALSE(edges.empty());
    int apart = 0;
    EXPECT_TRUE(runUntil([&] {
      apart = 0;
      for (const QRectF& edge : edges) apart = std::max(apart, farthestFrom(screenPicture(root.get(), edge), dimmed));
      return apart <= 2;
    }, 5s)) << "pixels along the canvas's edges stand " << apart << " apart from the dimmed background";
  }
  pointer.click(tab->prompt()->cancelButton());
  EXPECT_TRUE(runUntil([&] { return tab->prompt() == nullptr || !tab->prompt()->isVisible(); }));
}

}  // namespace
}  // namespace quillon::testing
