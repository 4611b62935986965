// The drawn keyboard's widget with hand-made keys: hover redraws only the keys it touches, a
// press of either button toggles the selection, drag painting selects the keys passed over and
// an invalid key is reported but never selected; the values painted on a key stay clear of its
// outline and keep their size on a canvas drawn smaller.
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "keys/records.h"
#include "logic/keymap/keyboard_rules.h"
#include "logic/keys/keyboard_utility.h"
#include "logic/shell/tkl_frame.h"
#include "screens/keyboard/key_painter.h"
#include "screens/keyboard/keyboard_view.h"
#include "ui/theme/frame_theme.h"
#include "ui/theme/look.h"

namespace quillon::testing {
namespace {

using screens::KeyboardView;
using screens::KeyPtr;

struct Board {
  explicit Board(keymap::Selection::Limits limits = {{0, {0, 5}}}) {
    for (int i = 0; i < 6; ++i) {
      auto k = std::make_shared<keys::KeyLayout>();
      k->code = i;
      k->position = {1000.0 + 2000.0 * i, 1000};
      k->size = {1905, 1905};
      k->valid = i != 5;
      k->setName("K" + std::to_string(i));
      keys.push_back(std::make_shared<keys::KeyState>(k));
    }
    window = std::make_unique<QWidget>();
    window->resize(600, 200);
    new ui::FrameTheme(window.get(), ui::FrameKind::tkl);
    KeyboardView::Config config;
    config.limits = std::move(limits);
    view = new KeyboardView(keys, keys::KeyboardKeyStyle::fromTheme(), config, window.get());
    QObject::connect(view, &KeyboardView::keyTapped, [this](const KeyPtr& k, int buttons) {
      taps.emplace_back(k->code, buttons);
    });
    QObject::connect(view, &KeyboardView::selectionChanged, [this](const std::vector<KeyPtr>&) { ++reports; });
    window->show();
    view->grab();  // every key drawn once
  }
  QPoint centre(int64_t code) const { return view->keyRect(code).center().toPoint(); }
  std::vector<int64_t> selected() const {
    std::vector<int64_t> out;
    for (const auto& k : view->selection().keys()) out.push_back(k->code);
    return out;
  }
  keys::DrawnKeys keys;
  std::unique_ptr<QWidget> window;
  KeyboardView* view = nullptr;
  std::vector<std::pair<int64_t, int>> taps;
  int reports = 0;
};

TEST(KeyboardView, HoverRedrawsOnlyTheKeysItTouches) {
  Board b;
  const int before = b.view->keysRendered();
  QTest::mouseMove(b.view, b.centre(1));
  b.view->grab();
  EXPECT_EQ(b.view->keysRendered() - before, 1);
  EXPECT_TRUE((*b.keys[1]->value())->hovered);
  EXPECT_EQ(b.view->hoveredKey(), *b.keys[1]->value());
  QTest::mouseMove(b.view, b.centre(2));
  b.view->grab();
  EXPECT_EQ(b.view->keysRendered() - before, 3);  // key 1 left, key 2 entered
  EXPECT_FALSE((*b.keys[1]->value())->hovered);
  // A change of one key's caption redraws that key alone.
  (*b.keys[4]->value())->setName("New");
  b.keys[4]->notify();
  b.view->grab();
  EXPECT_EQ(b.view->keysRendered() - before, 4);
}

TEST(KeyboardView, EitherButtonTogglesAndInvalidKeysAreOnlyReported) {
  Board b({{0, {0, 1}}});
  QTest::mousePress(b.view, Qt::RightButton, {}, b.centre(0));
  QTest::mouseRelease(b.view, Qt::RightButton, {}, b.centre(0));
  EXPECT_EQ(b.selected(), (std::vector<int64_t>{0}));
  QTest::mouseClick(b.view, Qt::LeftButton, {}, b.centre(3));
  EXPECT_EQ(b.selected(), (std::vector<int64_t>{3}));  // one at a time: replaced
  QTest::mouseClick(b.view, Qt::LeftButton, {}, b.centre(5));
  EXPECT_EQ(b.selected(), (std::vector<int64_t>{3}));
  EXPECT_EQ(b.taps, (std::vector<std::pair<int64_t, int>>{{0, 2}, {3, 1}, {5, 1}}));
  EXPECT_EQ(b.reports, 2);
}

TEST(KeyboardView, DragPaintingSelectsAndDeselectsTheKeysPassedOver) {
  Board b;
  b.view->setDragMode(keymap::kDragSelect);
  for (int i = 0; i < 4; ++i) QTest::mouseMove(b.view, b.centre(i));
  EXPECT_EQ(b.selected(), (std::vector<int64_t>{0, 1, 2, 3}));
  b.view->setDragMode(keymap::kDragDeselect);
  for (int i = 3; i >= 1; --i) QTest::mouseMove(b.view, b.centre(i));
  EXPECT_EQ(b.selected(), (std::vector<int64_t>{0}));
  b.view->setDragMode(keymap::kDragNone);
  QTest::mouseMove(b.view, b.centre(2));
  EXPECT_EQ(b.selected(), (std::vector<int64_t>{0}));
  for (const auto& [code, buttons] : b.taps) EXPECT_EQ(buttons, 0) << code;
}

TEST(KeyboardView, BoxSelectionTakesTheKeysWhoseCentreLiesInside) {
  Board b;
  const QPoint a = b.view->mapTo(b.window.get(), b.view->keyRect(1).topLeft().toPoint());
  const QPoint z = b.view->mapTo(b.window.get(), b.view->keyRect(3).bottomRight().toPoint());
  b.view->boxSelection(a, z);
  EXPECT_EQ(b.selected(), (std::vector<int64_t>{1, 2, 3}));
}

// The values on a key (its actuation point at the top left, its rapid-trigger sensitivities at
// the foot, a kind's label at the top right) stay a pixel clear of its rounded outline and of the
// widest border its states draw, in each look's key style and on the 60% pages' highlighted keys
// (a 2-pixel border when hovered or selected).
TEST(KeyPainter, TheValuesOnAKeyStayClearOfItsRoundedOutline) {
  struct Case {
    std::string name;
    keys::KeyboardKeyStyle style;
    keys::KeyboardUtilityModel model;
  };
  std::vector<Case> cases = {
      {"sixty", keys::KeyboardUtility::highlightedStyle(ui::Look::sixty().keyStyle),
       keys::KeyboardUtilityModel::sixtyPercent()}};
  for (const ui::Look* look : {&ui::Look::tkl(), &ui::Look::tklDark(), &ui::Look::tavrin(), &ui::Look::tavrinDark()}) {
    cases.push_back({look->name.toStdString(), look->keyStyle,
                     keys::KeyboardUtilityModel::tkl(look->keyStyle, look->keyLabels)});
  }
  constexpr double scale = keymap::kKeyPageScale;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = std::make_shared<FakeAnalog>();
    record->rt = 1;
    record->trigger = 1200;
    record->press = 500;
    record->release = 300;
    keys::KeyLayout key;
    key.code = 1;
    key.size = {1285, 1285};
    key.valid = true;
    key.style = std::make_shared<keys::KeyboardKeyStyle>(c.style);
    const QRectF box(10, 10, 1285 * scale, 1285 * scale);
    const auto paint = [&](bool overlay) {
      key.overlay = overlay ? std::make_shared<keys::KeyOverlay>(std::make_shared<keys::AnalogState>(record),
                                                                  std::string("DKS"), keys::Argb(0xFFFF0000), true,
                                                                  false, c.model)
                            : nullptr;
      QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      screens::paintKey(p, key, box, scale, false, nullptr);
      return image;
    };
    const QImage plain = paint(false), valued = paint(true);
    // A pixel clear of the outline and of the widest border: inside the box shrunk by them.
    const double border = std::max({c.style.border.width, c.style.hoverBorder.width, c.style.selectedBorder.width});
    const double r = keymap::cornerRadii(key, scale).topLeft;
    const double clear = border + 1;
    QPainterPath inside;
    inside.addRoundedRect(box.adjusted(clear, clear, -clear, -clear), std::max(0.0, r - clear),
                          std::max(0.0, r - clear));
    int ink = 0;
    for (int y = 0; y < plain.height(); ++y) {
      for (int x = 0; x < plain.width(); ++x) {
        if (plain.pixel(x, y) == valued.pixel(x, y)) continue;
        ++ink;
        EXPECT_TRUE(inside.contains(QPointF(x + 0.5, y + 0.5))) << "a value's pixel at " << x << "," << y;
      }
    }
    EXPECT_GT(ink, 100) << "the values are drawn";
  }
}

// On the TKL canvas drawn smaller in the window of its first size (1400 by 800), a key's values
// stand on the screen as tall as on the canvas at its full size (drawn at the canvas's scale they
// were a third smaller, too small to read), each in its half of the key (the two at its foot
// apart), in each look's key style.
TEST(KeyPainter, AKeysValuesKeepTheirSizeOnACanvasDrawnSmaller) {
  const double small = shell::canvasScale(1400, 800);
  ASSERT_LT(small, 0.8);
  // The key with its values or without, in a view drawn at `scale` as the frame draws its
  // canvas; its box on the screen and its picture.
  struct Shown {
    QRect box;
    QImage image;
  };
  const auto show = [](const ui::Look& look, double scale, bool values) {
    auto record = std::make_shared<FakeAnalog>();
    record->rt = 1;
    record->trigger = 1200;
    record->press = 500;
    record->release = 300;
    auto key = std::make_shared<keys::KeyLayout>();
    key->code = 1;
    key->position = {1000, 1000};
    key->size = {1905, 1905};
    key->valid = true;
    key->setName("F1");
    if (values) {
      key->overlay = std::make_shared<keys::KeyOverlay>(std::make_shared<keys::AnalogState>(record), std::nullopt,
                                                        keys::Argb(0xFFFF0000), true, false,
                                                        keys::KeyboardUtilityModel::tkl(look.keyStyle, look.keyLabels));
    }
    QGraphicsScene scene;
    auto* keyboard = new KeyboardView({std::make_shared<keys::KeyState>(key)}, look.keyStyle, {});
    scene.addWidget(keyboard);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    view.scale(scale, scale);
    view.resize(240, 240);
    view.show();
    view.centerOn(keyboard->width() / 2.0, keyboard->height() / 2.0);
    const QRectF box = keyboard->keyRect(1);
    return Shown{view.mapFromScene(box.translated(keyboard->pos())).boundingRect(),
                 view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32)};
  };
  // The rows and columns of one value's ink (where the picture with values differs from the
  // one without by at least half the most it differs there), in `part` of the key's box.
  struct Ink {
    QRect part;
    int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
    int height() const { return bottom - top + 1; }
  };
  const auto inkOf = [](const Shown& plain, const Shown& valued, QRectF part) {
    const QRect r = QRectF(plain.box.x() + part.x() * plain.box.width(), plain.box.y() + part.y() * plain.box.height(),
                           part.width() * plain.box.width(), part.height() * plain.box.height())
                        .toRect();
    const auto diff = [&](int x, int y) {
      const QColor a = plain.image.pixelColor(x, y), b = valued.image.pixelColor(x, y);
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    int peak = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) peak = std::max(peak, diff(x, y));
    }
    Ink ink{r};
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        if (peak == 0 || diff(x, y) * 2 < peak) continue;
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    }
    return ink;
  };
  const QRectF topLeft(0, 0, 0.5, 0.5), footLeft(0, 0.5, 0.5, 0.5), footRight(0.5, 0.5, 0.5, 0.5);
  for (const ui::Look* look : {&ui::Look::tkl(), &ui::Look::tklDark(), &ui::Look::tavrin(), &ui::Look::tavrinDark()}) {
    SCOPED_TRACE(look->name.toStdString());
    const Shown fullPlain = show(*look, 1, false), fullValued = show(*look, 1, true);
    const Shown smallPlain = show(*look, small, false), smallValued = show(*look, small, true);
    ASSERT_EQ(smallPlain.box, smallValued.box);
    for (const QRectF& part : {topLeft, footLeft, footRight}) {
      const Ink full = inkOf(fullPlain, fullValued, part), shown = inkOf(smallPlain, smallValued, part);
      ASSERT_GT(full.height(), 3) << "a value is drawn";
      EXPECT_GE(shown.height(), full.height()) << "at " << part.x() << "," << part.y();
      // Clear of the half's inner edge: a value too wide would run into its neighbour's half.
      if (part.x() == 0) {
        EXPECT_LT(shown.right, shown.part.right()) << "at " << part.x() << "," << part.y();
      } else {
        EXPECT_GT(shown.left, shown.part.left()) << "at " << part.x() << "," << part.y();
      }
    }
  }
}

}  // namespace
}  // namespace quillon::testing
