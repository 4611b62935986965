#include "screens/advanced_keys/advanced_key_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "device/continuation.h"
#include "logic/advanced_keys/editor_rules.h"
#include "logic/keys/key_captions.h"
#include "logic/keys/key_data.h"
#include "logic/keys/key_layouts_builder.h"
#include "logic/keys/keyboard_utility.h"
#include "screens/advanced_keys/editors.h"
#include "ui/overlay/overlays.h"
#include "ui/texts.h"
#include "ui/widgets/painting.h"

namespace quillon::screens::advanced_keys {

using ::quillon::advanced_keys::AdvancedKeyPageLogic;
using ::quillon::advanced_keys::Kind;
using ::quillon::advanced_keys::Panel;

namespace {

// A layer's button, drawn as the key-map page's (the layer's icon and its caption); a click (a
// release over it) on another layer chooses it while the list is shown.
ui::controls::LayerButtons* makeLayerButton(int64_t layer, QWidget* parent) {
  ui::controls::LayerButtons::Options o;
  o.top = 0;
  o.rules.checkedClicks = false;
  o.rules.takesEveryPress = true;
  auto* b = new ui::controls::LayerButtons(o, parent);
  b->setState(ui::controls::kMainLayer, {layer});
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

AdvancedKeyPage::AdvancedKeyPage(const PageEnv& env, QWidget* parent)
    : QWidget(parent), _env(env) {
  _drags = std::make_shared<DragKeys>();
  _logic = AdvancedKeyPageLogic::create(env.model, env.options.reads);
  _logic->setContext(env.context, env.options.publishKeyboard);
  // The page scrolls when its window is smaller than what it shows.
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(false);
  _scroll->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  _content = new QWidget;
  _scroll->setWidget(_content);
  _content->setAutoFillBackground(false);  // the page paints the background (after setWidget)
  auto* picker = new KeyboardViewPicker(_content);
  picker->setHighlightBound(env.options.keyboardUtility &&
                            env.options.keyboardUtility(ui::Look::of(this)).highlightKeys);
  _picker = picker;
  _picker->hide();
  for (int layer = 0; layer < 2; ++layer) {
    auto* b = makeLayerButton(layer, _content);
    b->onLayer = [this](int64_t chosen) { _logic->setLayer(chosen); };
    b->hide();
    _layerButtons.push_back(b);
  }
  connect(_picker, &KeyPicker::keyTapped, this, [this](int64_t index) { _logic->tapKey(index); });
  connect(_picker, &KeyPicker::pickedChanged, this,
          [this](const std::vector<int64_t>& picked) { _logic->setPicked(picked); });

  // The page is the context of its hooks: none is called once it is gone.
  // The failure line is painted (paintEvent).
  _binding.bind(this, _logic, {.changed = [this] {
                  if (_rebuildPending) return;
                  // Panels are made anew on the next turn: a panel's own click may be what
                  // changed the page.
                  _rebuildPending = true;
                  QMetaObject::invokeMethod(this, [this] {
                    _rebuildPending = false;
                    rebuild();
                  }, Qt::QueuedConnection);
                }});
  _logic->onKeysChanged = model::bound(this, [this](const std::vector<int64_t>& keys) { refreshKeys(keys); });
  _logic->start(env.profile());
  ui::repaintOnThemeChange(this);
  setFollowsLanguage(this);
}

void AdvancedKeyPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange || _rebuildPending) return;
  // The panels are made anew in the new language from the page's state (the layer, the keys
  // picked, the editor open with its unwritten changes); the keyboard and its scroll stay.
  _rebuildPending = true;
  QMetaObject::invokeMethod(this, [this] {
    _rebuildPending = false;
    rebuild();
  }, Qt::QueuedConnection);
}

AdvancedKeyPage::~AdvancedKeyPage() {
  // Closes the overlay of a load still running.
  _binding.dispose();
}

QString AdvancedKeyPage::failureText() const { return _binding.failureText(); }

PickerKey AdvancedKeyPage::keyCaption(int64_t index) const {
  PickerKey out;
  const int64_t layer = _logic->layer();
  for (const auto& info : _logic->bindings()) {
    if (!info || info->layer != layer) continue;
    const auto pair = ::quillon::advanced_keys::pairKeyOf(*info);
    if (info->keyIndex != index && pair != std::optional<int64_t>(index)) continue;
    const auto kind = ::quillon::advanced_keys::kindOf(*info);
    uint32_t slot = kind ? ::quillon::advanced_keys::ownKeySlot(*kind) : 0;
    if (pair && *pair == index) slot = 1;
    auto d = info->binding->keyData(slot);
    out.caption = QString::fromStdString(keys::buildKeyName(d.get()).name);
    out.tag = QString::fromUtf8(keys::advancedKeyLabel(info->binding->mode().value_or(0)).data());
    out.tagMode = static_cast<int>(info->binding->mode().value_or(0));
    out.bound = true;
    return out;
  }
  auto d = ::quillon::advanced_keys::keyDataOf(_logic->keyInfos(), index, layer);
  out.caption = QString::fromStdString(keys::buildKeyName(d.get()).name);
  return out;
}

void AdvancedKeyPage::refreshKeys(const std::vector<int64_t>& keys) {
  if (!_keysSet) return;
  for (int64_t k : keys) _picker->setKey(k, keyCaption(k));
}

void AdvancedKeyPage::rebuild() {
  auto& page = *_logic;
  if (!page.loaded()) {
    update();
    return;
  }
  if (!_keysSet) {
    if (auto layouts = keys::KeyLayoutsBuilder::fromKeyInfos(page.keyInfos())) {
      _picker->setKeys(*layouts);
      _keysSet = true;
      std::vector<int64_t> every;
      for (size_t i = 0; i < page.keyInfos().size(); ++i) every.push_back(static_cast<int64_t>(i));
      refreshKeys(every);
    }
    _picker->show();
    for (auto* b : _layerButtons) b->show();
  }
  for (int layer = 0; layer < 2; ++layer) {
    _layerButtons[static_cast<size_t>(layer)]->setState(page.layer(), {layer}, page.panel() == Panel::list);
  }
  _picker->setSelectionLimit(page.selectionLimit());
  // Add and remove marks while an entry picks keys (not for the ultra shot's).
  _picker->setHoverMarks(page.panel() == Panel::entry && page.menuMode() != 4);

  for (QWidget* w : {static_cast<QWidget*>(_menu), _main.data(), _editor.data()}) {
    if (w) {
      w->hide();
      w->deleteLater();
    }
  }
  _menu = nullptr;
  _main = nullptr;
  _editor = nullptr;

  const bool showMenu = Look::of(this).advancedKeys.pageColumns || page.panel() != Panel::editor;
  if (showMenu) {
    _menu = new KindMenu(page.menuMode(), _content);
    connect(_menu, &KindMenu::chosen, this, [this](int kind) { _logic->chooseKind(kind); });
  }
  switch (page.panel()) {
    case Panel::none: break;
    case Panel::list: {
      auto* list = new BindingList(page.bindings(), page.freeBindings().size(), page.restoreSource().productId,
                                   page.restoreSource().modelCode, _content);
      connect(list, &BindingList::opened, this, [this](size_t i) {
        if (i < _logic->bindings().size()) _logic->openEditor(_logic->bindings()[i], true);
      });
      connect(list, &BindingList::removed, this, [this](size_t i) {
        if (i < _logic->bindings().size()) {
          model::detach(_logic->removeFromList(_logic->bindings()[i]), "Binding removal");
        }
      });
      _main = list;
      break;
    }
    case Panel::entry: {
      const auto kind = ::quillon::advanced_keys::kindOfMenuMode(page.menuMode()).value_or(Kind::modTap);
      std::vector<QString> boxes;
      for (const auto& s : page.keySlots()) boxes.push_back(s ? keyCaption(*s).caption : QString());
      auto* entry = new EntryPanel(kind, boxes, page.nextEnabled(), _content);
      connect(entry, &EntryPanel::cancelled, this, [this] { _logic->cancelEntry(); });
      connect(entry, &EntryPanel::nextPressed, this, [this] { _logic->next(); });
      _main = entry;
      break;
    }
    case Panel::editor: {
      const auto info = page.editing();
      const auto kind = ::quillon::advanced_keys::kindOf(*info).value_or(Kind::toggleKey);
      if (kind == Kind::quickTap) {
        auto* qt = new QuickTapEditor(std::dynamic_pointer_cast<model::QuickTap>(info), _content);
        connect(qt, &QuickTapEditor::done, this, [this] { model::detach(_logic->done(), "Binding write"); });
        connect(qt, &QuickTapEditor::deleted, this, [this] { model::detach(_logic->remove(), "Binding removal"); });
        _main = qt;
        break;
      }
      if (kind == Kind::dynamicKeystroke) {
        _editor = new DksEditor(std::dynamic_pointer_cast<model::DynamicKeystroke>(info), _drags, _content);
      } else {
        _editor = new SlotEditor(info, _drags, _content);
      }
      auto* palette = new KeyPalette(_drags, _content);
      connect(palette, &KeyPalette::done, this, [this] { model::detach(_logic->done(), "Binding write"); });
      connect(palette, &KeyPalette::deleted, this, [this] { model::detach(_logic->remove(), "Binding removal"); });
      _main = palette;
      break;
    }
  }
  relayout();
  for (QWidget* w : {static_cast<QWidget*>(_menu), _main.data(), _editor.data()}) {
    if (w) w->show();
  }
  update();
}

void AdvancedKeyPage::resizeEvent(QResizeEvent*) { relayout(); }

void AdvancedKeyPage::relayout() {
  _scroll->setGeometry(rect());
  // Laid out in the whole page; again beside the vertical scroll bar when it does not fit.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _scroll);
  // Below the panels (the layout keeps its own side margins).
  const int margin = Look::of(this).advancedKeys.pageBottomMargin;
  // What the panels cover, shown or about to be (a rebuild lays them out before showing them).
  const auto covered = [this] {
    QRect r = _picker->geometry();
    for (QWidget* w : _layerButtons) r |= w->geometry();
    for (QWidget* w : {static_cast<QWidget*>(_menu), _main.data(), _editor.data()}) {
      if (w) r |= w->geometry();
    }
    return r;
  };
  int viewWidth = width();
  layoutIn(viewWidth);
  QRect used = covered();
  if (used.bottom() + margin > height()) {
    viewWidth -= bar;
    layoutIn(viewWidth);
    used = covered();
  }
  _content->resize(std::max(viewWidth, used.right() + 1), std::max(height(), used.bottom() + margin));
}

void AdvancedKeyPage::layoutIn(int width) {
  const auto& page = *_logic;
  const QSize kb = _picker->size();
  const auto& look = Look::of(this).advancedKeys;
  const bool qt = page.panel() == Panel::editor && !_editor;
  const int panelHeight = qt ? look.quickTapHeight : look.panelHeight;
  if (look.pageColumns) {
    // Left column: the menu, with the open editor under it; middle: the keyboard and the
    // panel under it; right: the layer buttons.
    const int leftX = 30;
    const int middleX = leftX + 360 + 50;
    const int mainW = std::max(600, std::min(1110, width - middleX - 8 - 240 - 20));
    const int kbX = middleX + std::max(0, (mainW - kb.width()) / 2);
    _picker->move(kbX, 20);
    // The panel keeps its height: the page scrolls when the window is lower.
    const int panelTop = 20 + kb.height() + 20;
    const int panelBottom = panelTop + panelHeight;
    if (_main) _main->setGeometry(middleX, panelTop, mainW, panelHeight);
    int y = panelBottom;
    if (_editor) {
      const QSize s = _editor->size();
      _editor->move(leftX, y - s.height());
      y -= s.height() + 20;
    }
    if (_menu) _menu->setGeometry(leftX, _editor ? y - 245 : panelBottom - 245, 360, 245);
    // Beside the keyboard when it is wider than the panel under it.
    const int rightX = std::max(middleX + mainW, kbX + kb.width()) + 8;
    _layerButtons[0]->setGeometry(rightX, 20 + 63, 240, 56);
    _layerButtons[1]->setGeometry(rightX, 20 + 63 + 64, 240, 56);
    return;
  }
  const int kbX = std::max(49, (width - kb.width() - 41 - 160) / 2);
  _picker->move(kbX, 55);
  _layerButtons[0]->setGeometry(kbX + kb.width() + 41, 55 + 4, 160, 36);
  _layerButtons[1]->setGeometry(kbX + kb.width() + 41, 55 + 48, 160, 36);
  const int top = 55 + std::max(kb.height(), 88) + 55;
  int x = 49;
  if (_menu) {
    _menu->setGeometry(x, top, 500, 460);
    x += 500 + 16;
  }
  if (_editor) {
    _editor->move(x, top);
    x += _editor->width() + 16;
  }
  if (_main) {
    // As wide as the window less the look's inset (the page is narrower than the window by
    // the frame's side menu), else what the page leaves.
    int w = width - x - 32;
    if (look.widthFromWindow) {
      const auto& inset = *look.widthFromWindow;
      w = window()->width() - (qt ? inset.quickTap : _editor ? inset.palette : inset.entry);
    }
    _main->setGeometry(x, top, std::max(qt ? 700 : 380, w), panelHeight);
  }
}

void AdvancedKeyPage::paintEvent(QPaintEvent*) {
  // The frame's background shows through the page (the TKL canvas's edition picture too).
  const QString error = failureText();
  if (!error.isEmpty()) {
    QPainter p(this);
    const auto& look = Look::of(this);
    ui::paintText(p, QRectF(20, 2, width() - 40, 18), Qt::AlignCenter, error, look.style(12, 600, look.errorText));
  }
}

}  // namespace quillon::screens::advanced_keys
