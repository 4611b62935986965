#include "screens/keymap/keymap_page.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include "device/continuation.h"
#include "ui/overlay/overlays.h"

namespace quillon::screens {
namespace {

// The frame's rules for the page, dressed in the look of w.
keymap::KeymapPageOptions optionsFor(const FrameOptions& frame, const QWidget* w) {
  const auto& look = ui::Look::of(w);
  keymap::KeymapPageOptions o = frame.keymap;
  o.keyStyle = look.keyStyle;
  if (frame.keyboardUtility) o.utility = frame.keyboardUtility(look);
  return o;
}

}  // namespace

KeymapPage::KeymapPage(const PageEnv& env, QWidget* parent) : QWidget(parent), _env(env) {
  auto device = std::make_shared<keymap::ModelKeymapDevice>(env.model, env.context);
  _logic = keymap::KeymapPageLogic::create(env.model, device, optionsFor(env.options, this), env.context,
                                           env.options.reads, env.options.publishKeyboard);

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(false);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _content = new QWidget;
  _content->setAutoFillBackground(false);
  _scroll->setWidget(_content);
  // The frame's own background shows through the page.
  _scroll->setAutoFillBackground(false);
  _content->setAutoFillBackground(false);

  _layers = makeLayerButtons(_content);
  _presets = new PresetPanel(_content);
  _special = new SpecialKeyPanel(_content);
  _paletteArea = new QScrollArea(_content);
  _paletteArea->setFrameShape(QFrame::NoFrame);
  _paletteArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _paletteArea->viewport()->setAutoFillBackground(false);
  _palette = makeKeyPalette();
  _paletteArea->setWidget(_palette);
  _paletteArea->setAutoFillBackground(false);
  _palette->setAutoFillBackground(false);
  _failure = new QLabel(_content);
  _failure->setTextFormat(Qt::PlainText);
  _failure->hide();

  // The page is the context of everything it hands out: nothing is called once it is gone.
  _layers->onLayer = model::bound(this, [this](int64_t layer) { _logic->setLayer(layer); });
  _presets->onHover = model::bound(this, [this](std::optional<keys::KeyRemapPresets> preset) {
    model::detach(_logic->presetHover(preset), "Preset preview");
  });
  _presets->onApply = model::bound(this, [this](keys::KeyRemapPresets preset) {
    model::detach(_logic->presetRemap(preset), "Preset remap");
  });
  _special->onChanged = model::bound(this, [this] {
    const auto& key = _logic->selectedKey.value();
    if (!key || !*key) return;
    model::detach(_logic->specialKeyChanged((*key)->code), "Special key write");
  });

  // A failed read or change shows its text until the next success clears it.
  _binding.bind(this, _logic,
                {.changed = [this] { rebuild(); },
                 .failureChanged =
                     [this](const QString& text) {
                       _failure->setText(text);
                       _failure->setVisible(!text.isEmpty());
                       relayout();
                     }});
  _selected = _logic->selectedKey.listen([this](const auto&) { refreshSpecial(); }, false);

  // A change of look dresses the keys in the new look's key style.
  ui::onThemeChange(this, [this] {
    if (!_logic) return;
    const auto o = optionsFor(_env.options, this);
    if (o.keyStyle == _logic->options().keyStyle) return;
    _logic->setKeyStyle(o.keyStyle, o.utility);
    if (_keyboard) _keyboard->setStyle(o.keyStyle);
  });
  rebuild();
  // Its texts follow a language change in place: the layer, the selected key and the scroll
  // positions stay.
  setFollowsLanguage(this);
  if (env.model) _logic->start(env.profile());
}

KeymapPage::~KeymapPage() {
  _binding.dispose();
  if (_clickDetector) _clickDetector->remove();
}

QString KeymapPage::failureText() const { return _binding.failureText(); }

void KeymapPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_detectorPlaced) return;
  _detectorPlaced = true;
  QTimer::singleShot(0, this, [this] {
    _clickDetector = ui::showGlobalClickDetectorOverlay(
        this, model::bound(this, [this](QPointF pos) { globalPointerDown(pos); }),
        model::bound(this, [this](QPointF) { globalPointerUp(); }));
  });
}

void KeymapPage::globalPointerDown(QPointF windowPos) {
  if (!_keyboard) return;
  if (auto mode = keymap::dragModeForPress(windowPos, _keyboard->hoveredKey() != nullptr)) {
    _keyboard->setDragMode(*mode);
  }
}

void KeymapPage::globalPointerUp() {
  if (_keyboard) _keyboard->setDragMode(keymap::kDragNone);
}

void KeymapPage::ensureKeyboard() {
  if (_keyboard || !_logic->hasKeys()) return;
  // Only the valid keys are drawn; one key at a time is selected.
  keys::DrawnKeys valid;
  for (const auto& entry : _logic->keys()) {
    if (entry && entry->value() && *entry->value() && (*entry->value())->valid) valid.push_back(entry);
  }
  KeyboardView::Config config;
  config.limits = {{0, {0, 1}}};
  _keyboard = new KeyboardView(valid, _logic->options().keyStyle, config, _content);
  connect(_keyboard, &KeyboardView::selectionChanged, this,
          [this](const std::vector<KeyPtr>& selected) { _logic->setSelection(selected); });
  connect(_keyboard, &KeyboardView::keyTapped, this, [this](const KeyPtr& key, int buttons) {
    model::detach(_logic->keyTapped(key, buttons), "Key tap");
  });
  _keyboard->setDropHandler([](const QVariant& payload) { return paletteKeyOf(payload) != nullptr; },
                            model::bound(this, [this](int64_t index, const QVariant& payload) {
                              model::detach(_logic->drop(index, paletteKeyOf(payload)), "Key drop");
                            }));
  _keyboard->show();
}

void KeymapPage::refreshSpecial() {
  _special->setKeyData(_logic->selectedKeyData(), _logic->layer() == keys::kGamepadLayer);
  relayout();
}

void KeymapPage::rebuild() {
  ensureKeyboard();
  const bool ready = _logic->hasKeys();
  for (QWidget* w : std::initializer_list<QWidget*>{_layers, _presets, _special, _paletteArea}) {
    w->setVisible(ready);
  }
  if (_keyboard) _keyboard->setVisible(ready);
  using ui::controls::kFnLayer, ui::controls::kGamepadLayer, ui::controls::kMainLayer;
  _layers->setState(_logic->layer(), _logic->gamepadLayerOffered() ? std::vector<int64_t>{kMainLayer, kFnLayer, kGamepadLayer}
                                                                   : std::vector<int64_t>{kMainLayer, kFnLayer});
  setPaletteGroups(*_palette, _logic->paletteGroups(), _logic->classicGamepad());
  refreshSpecial();
}

void KeymapPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _scroll->setGeometry(rect());
  relayout();
}

void KeymapPage::relayout() {
  // Laid out from the page's own size, which the scroll area fills: while the page is hidden
  // (a page made again when the user comes back to it) the scroll area's viewport still has
  // the size it was made with. A content taller than the page leaves room for the scroll bar.
  const int full = std::max(1, width());
  if (layoutContent(full) > height()) {
    layoutContent(std::max(1, full - _scroll->verticalScrollBar()->sizeHint().width()));
  }
}

int KeymapPage::layoutContent(int width) {
  const QSize kb = _keyboard ? _keyboard->size() : QSize(0, 0);
  int height = 0;
  const bool columns = ui::Look::of(this).keymap.pageColumns;
  if (!columns) {
    // A gap of 55, the keyboard with the layer buttons 41 to its right, centred; a gap of 55;
    // the control panel with margins 49 and 41 below.
    const int rowW = kb.width() + 41 + _layers->width();
    const int rowX = std::max(0, (width - rowW) / 2);
    int y = 55;
    if (_keyboard) _keyboard->move(rowX, y);
    _layers->move(rowX + kb.width() + 41, y);
    y += std::max(kb.height(), _layers->height()) + 55;
    const int avail = width - 98;
    _presets->move(49, y);
    _special->move(49, y + 260 + 10);
    const int leftH = 260 + 10 + _special->height();
    int paletteW = 430, px = 49, py = y + leftH + 20, paletteH = 460;
    if (avail > 900) {
      paletteW = avail - 300 - 40;
      px = 49 + 300 + 20;
      py = y;
      // Beside the left column, down to its foot (a special-key panel grown for a longer
      // description).
      paletteH = std::max(paletteH, leftH);
    }
    _paletteArea->setGeometry(px, py, paletteW, paletteH);
    height = std::max(y + leftH, py + paletteH) + 41;
    _failure->move(49, 20);
  } else {
    // Margins 30 and 26 above: the left column (680 high, its panels at its bottom), a gap of
    // 50, the keyboard above the palette, and the layer buttons 65 below the top.
    const int top = 26;
    const int columnX = 30 + 360 + 50;
    const int columnW = std::max(kb.width(), width - columnX - 30 - _layers->width() - 20);
    const int leftBottom = top + 680;
    _special->move(30, leftBottom - _special->height());
    _presets->move(30, leftBottom - _special->height() - 10 - 300);
    if (_keyboard) _keyboard->move(columnX + std::max(0, (columnW - kb.width()) / 2), top);
    _paletteArea->setGeometry(columnX, top + kb.height(), columnW, 500);
    _layers->move(columnX + columnW + 20, top + 65);
    height = std::max(leftBottom, top + kb.height() + 500) + 26;
    _failure->move(30, 4);
  }
  _palette->setContentWidth(std::max(200, _paletteArea->width() - _paletteArea->verticalScrollBar()->sizeHint().width()));
  _failure->adjustSize();
  _failure->raise();
  int contentW = width;
  if (columns) contentW = std::max(width, 30 + 360 + 50 + kb.width() + 20 + _layers->width() + 30);
  _content->resize(contentW, height);
  return height;
}

}  // namespace quillon::screens
