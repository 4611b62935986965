// Gallery entry: every palette key that carries a picture (icons, mouse buttons, the gamepad
// pads' buttons and sticks), drawn as the palettes and the drawn keyboard draw them.
#include <QPainter>
#include <QWidget>

#include "logic/keys/key_captions.h"
#include "logic/keys/key_style.h"
#include "screens/keyboard/key_painter.h"
#include "ui/shots/shot_registry.h"

namespace quillon::screens {
namespace {

class KeyIconSheet : public QWidget {
 public:
  explicit KeyIconSheet(QWidget* parent) : QWidget(parent) {
    for (auto group : {keys::KeyGroup::system, keys::KeyGroup::extension, keys::KeyGroup::special}) {
      for (auto& key : keys::paletteKeys(group, false)) {
        if (key->icon && key->icon->kind != keys::KeyIcon::Kind::Empty) _keys.push_back(key);
      }
    }
    for (bool classic : {false, true}) {
      for (auto& key : keys::paletteKeys(keys::KeyGroup::gamepad, classic)) _keys.push_back(key);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const auto style = keys::KeyboardKeyStyle::fromTheme();
    const int across = std::max(1, (width() - 20) / 64);
    for (size_t i = 0; i < _keys.size(); ++i) {
      const int col = static_cast<int>(i) % across, row = static_cast<int>(i) / across;
      paintKey(p, *_keys[i], QRectF(10 + col * 64, 10 + row * 64, 58, 58), 1, false, &style);
    }
  }

 private:
  std::vector<keys::KeyRef> _keys;
};

QUILLON_SHOT_LOOKS(key_icons, QSize(1100, 540), std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  auto* sheet = new KeyIconSheet(ctx.frame());
  sheet->setGeometry(ctx.frame()->rect());
  sheet->show();
  ctx.settle();
}

}  // namespace
}  // namespace quillon::screens
