// Painting the TKL drawn keyboard offscreen in a 1920 x 980 window: 87 keys in the model's
// rows with their default captions, every key with an analog overlay (trigger level, the
// advanced-key label on some) and its own style. A full repaint redraws every key's picture
// and the board; a hover repaint is one key entered (its picture redrawn, its box composed).
// Each figure is printed beside the 33 ms frame budget of the pages' animations.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/key_map_presets.h"
#include "logic/keys/keyboard_utility.h"
#include "screens/keyboard/keyboard_view.h"
#include "ui/theme/fonts.h"
#include "ui/theme/frame_theme.h"

namespace {

using namespace quillon;

constexpr double kBudgetMs = 33.0;

// An analog record of plain members.
class Analog final : public client::AnalogKeyInfo2 {
 public:
  client::OpaqueHandle& opaque() override { throw std::logic_error("no handle"); }
  std::shared_ptr<client::RwBytes> bytes() override { return nullptr; }
  std::shared_ptr<client::AnalogKeyInfo2> deepClone() override { return std::make_shared<Analog>(*this); }
  std::optional<uint16_t> maxValue(std::optional<uint16_t>) override { return 3500; }
  std::optional<uint16_t> rapidReleaseLevel(std::optional<uint16_t>) override { return 150; }
  std::optional<uint16_t> rapidTriggerArea(std::optional<uint16_t>) override { return 0; }
  std::optional<uint16_t> rapidTriggerLevel(std::optional<uint16_t>) override { return 120; }
  std::optional<uint16_t> rapidTriggerTop(std::optional<uint16_t>) override { return 0; }
  std::optional<uint16_t> releaseLevel(std::optional<uint16_t>) override { return 0; }
  std::optional<uint8_t> rtMode(std::optional<uint8_t>) override { return 1; }
  std::optional<uint8_t> stroke(std::optional<uint8_t>) override { return 80; }
  std::optional<uint8_t> switchType(std::optional<uint8_t>) override { return 0; }
  std::optional<uint16_t> triggerLevel(std::optional<uint16_t>) override { return 1200; }
};

// The TKL rows: widths in units of 1905 (a 1u key), 87 keys.
const std::vector<std::vector<double>>& rows() {
  static const std::vector<std::vector<double>> r = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1},
      {1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5, 1, 1, 1},
      {1.75, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.25},
      {2.25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.75, 1},
      {1.25, 1.25, 1.25, 6.25, 1.25, 1.25, 1.25, 1.25, 1, 1, 1},
  };
  return r;
}

struct Board {
  keys::DrawnKeys keys;
  std::vector<std::shared_ptr<keys::AnalogState>> analog;
  std::unique_ptr<QWidget> window;
  screens::KeyboardView* view = nullptr;

  Board() {
    const auto map = keys::KeyMapPresets::heTklQwertyAnsi();
    const keys::KeyboardUtilityModel model = keys::KeyboardUtilityModel::tkl(
        ui::TKLTheme::tkl().keyStyle, {keys::Argb(0xFF3B82F6), keys::Argb(0xFF10B981), keys::Argb(0xFFF59E0B),
                                       keys::Argb(0xFFEF4444), keys::Argb(0xFF8B5CF6), keys::Argb(0xFF6B7280)});
    int64_t code = 0;
    double y = 952.5;
    for (const auto& row : rows()) {
      double x = 0;
      for (double w : row) {
        auto k = std::make_shared<keys::KeyLayout>();
        k->code = code;
        k->size = {w * 1905, 1905};
        k->position = {x + w * 1905 / 2, y};
        const auto it = map->find(code);
        if (it != map->end() && it->second) {
          k->setName(it->second->name());
          k->icon = it->second->icon;
        }
        k->style = std::make_shared<keys::KeyboardKeyStyle>(ui::TKLTheme::tkl().keyStyle);
        auto a = std::make_shared<keys::AnalogState>(std::make_shared<Analog>());
        const std::optional<std::string> label =
            code % 9 == 0 ? std::optional<std::string>("DKS") : std::nullopt;
        k->overlay = std::make_shared<keys::KeyOverlay>(a, label, keys::Argb(0xFF3B82F6), true, false, model);
        analog.push_back(a);
        keys.push_back(std::make_shared<keys::KeyState>(k));
        x += w * 1905;
        ++code;
      }
      y += 1905 + (y < 1000 ? 400 : 0);
    }
    window = std::make_unique<QWidget>();
    window->resize(1920, 980);
    new ui::FrameTheme(window.get(), ui::FrameKind::tkl);
    screens::KeyboardView::Config config;
    config.limits = {{0, {0, 1}}};
    view = new screens::KeyboardView(keys, ui::TKLTheme::tkl().keyStyle, config, window.get());
    view->move(440, 26);
    window->show();
  }
};

Board& board() {
  static Board b;
  return b;
}

void report(benchmark::State& state) {
  state.counters["budget_ms"] = kBudgetMs;
  state.counters["keys"] = static_cast<double>(board().keys.size());
}

// Every key's picture redrawn, the board composed into a 1920 x 980 window picture.
void BM_FullRepaint(benchmark::State& state) {
  auto& b = board();
  QImage frame(1920, 980, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    b.view->setStyle(ui::TKLTheme::tkl().keyStyle);  // every key's picture stale
    frame.fill(Qt::white);
    b.window->render(&frame);
    benchmark::DoNotOptimize(frame.bits());
  }
  report(state);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// The mouse enters one key: that key's picture is redrawn and only its box repainted.
void BM_HoverRepaint(benchmark::State& state) {
  auto& b = board();
  QImage frame(1920, 980, QImage::Format_ARGB32_Premultiplied);
  b.window->render(&frame);  // every picture cached
  const int before = b.view->keysRendered();
  size_t i = 0;
  for (auto _ : state) {
    auto& entry = b.keys[i % b.keys.size()];
    (*entry->value())->hovered = !(*entry->value())->hovered;
    entry->notify();
    const QRect box = b.view->keyRect((*entry->value())->code).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QPoint at = b.view->mapTo(b.window.get(), box.topLeft());
    b.window->render(&frame, at, QRegion(QRect(at, box.size())));
    benchmark::DoNotOptimize(frame.bits());
    ++i;
  }
  state.counters["keys_redrawn_per_hover"] =
      static_cast<double>(b.view->keysRendered() - before) / static_cast<double>(std::max<size_t>(i, 1));
  report(state);
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMillisecond);

// The board composed from the cached pictures (a repaint that changes no key).
void BM_CachedRepaint(benchmark::State& state) {
  auto& b = board();
  QImage frame(1920, 980, QImage::Format_ARGB32_Premultiplied);
  b.window->render(&frame);
  for (auto _ : state) {
    b.window->render(&frame);
    benchmark::DoNotOptimize(frame.bits());
  }
  report(state);
}
BENCHMARK(BM_CachedRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::registerFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
