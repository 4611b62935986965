// The 60% frame: the app bar (logo and name, one button per profile with its backup menu,
// the language button), the side menu of the pages the keyboard supports, and the chosen
// page. It works through the keyboard's device model (shell::SixtyFrame), shows a progress
// indicator until the system information arrived, and follows the keyboard's profile through
// the status poll.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "logic/shell/sixty_frame.h"
#include "screens/frames/frame_parts.h"

namespace quillon::screens {

class SixtyProfileButton;
class SixtySideMenu;

class SixtyFrameView : public QWidget {
  Q_OBJECT

 public:
  // `work`: what the user has under way on the keyboard's pages (none: the frame's own).
  SixtyFrameView(std::shared_ptr<model::VeyraDevice> model, FrameServices services,
                 QWidget* parent = nullptr, std::shared_ptr<shell::PageWork> work = {});
  ~SixtyFrameView() override;

  shell::SixtyFrame& frame() { return *_frame; }
  // The profile buttons, left to right (empty while loading).
  std::vector<SixtyProfileButton*> profileButtons() const;
  SixtySideMenu* sideMenu() const { return _menu; }
  PageHost* pageHost() const { return _pages; }
  QWidget* languageButton() const { return _language; }
  QWidget* logoArea() const { return _logo; }

  // A profile button's tap: switches the keyboard to `index`; with `menu` the backup menu
  // opens at `windowPos` once the switch is done.
  client::Future<void> profileTapped(int64_t index, bool menu, QPointF windowPos);

 Q_SIGNALS:
  // The logo was tapped: back to the welcome page.
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  void layoutChildren();
  void openBackupMenu(QPointF windowPos);

  FrameServices _services;
  std::shared_ptr<model::VeyraDevice> _model;
  std::unique_ptr<shell::SixtyFrame> _frame;
  std::optional<client::Future<void>> _opening;
  QWidget* _bar = nullptr;
  QWidget* _logo = nullptr;
  QWidget* _language = nullptr;
  SixtySideMenu* _menu = nullptr;
  PageHost* _pages = nullptr;
  std::vector<QPointer<SixtyProfileButton>> _buttons;
  model::Subscription<shell::SixtyFrame::Phase> _phase;
  model::Subscription<int64_t> _profile;
  model::Subscription<int64_t> _holds;
};

// One profile button: "Profile n" with a small down arrow; the active one lit (checked, and
// still tapped: its menu opens).
class SixtyProfileButton : public ui::controls::PaintedButton {
  Q_OBJECT

 public:
  static constexpr int kWidth = 164;
  static constexpr int kHeight = 57;
  // A tap right of this opens the backup menu.
  static constexpr int kArrowArea = 144;

  SixtyProfileButton(int64_t index, QWidget* parent);
  int64_t index() const { return _index; }
  void setActive(bool on);
  bool active() const { return isChecked(); }
  // While the keyboard's profile is held the button takes no press (and shows no hover).
  void setHeld(bool held);
  bool held() const { return _held; }

 Q_SIGNALS:
  // A primary tap (menu when on the arrow area) or a secondary one (always the menu), with
  // the pointer's position in the window.
  void tapped(int64_t index, bool menu, QPointF windowPos);

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override;
  // A left or right press.
  bool takesPress(const QMouseEvent&) const override;
  void click(const QMouseEvent&) override;
  bool disabledNow() const override { return _held; }

 private:
  int64_t _index;
  bool _held = false;
};

// The side menu: the rows of the page table that the keyboard supports, each with its icon
// and caption, the selected one with an accent bar.
class SixtySideMenu : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  static constexpr int kWidth = 224;
  static constexpr int kItemHeight = 50;
  SixtySideMenu(std::vector<PageKind> items, PageKind selected, QWidget* parent);
  const std::vector<PageKind>& items() const { return _items; }
  PageKind selected() const { return _selected; }
  // The rectangle of an item's row, and the caption drawn in it.
  QRect itemRect(PageKind item) const;
  QString itemText(PageKind item) const { return pageText(item); }
  // The box of an item's caption, the font it is drawn in and its lines: the menu's caption
  // font, the caption wrapped (a long word hyphenated) to fit the box; smaller only for a
  // caption that fits no other way.
  QRectF labelBox(PageKind item) const;
  QFont labelFont(PageKind item) const;
  QStringList labelLines(PageKind item) const;
  void selectPage(PageKind item);

 Q_SIGNALS:
  void pageSelected(PageKind item);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void released(QMouseEvent&) override;
  void leaveEvent(QEvent*) override;

 private:
  int rowAt(QPointF p) const;
  std::vector<PageKind> _items;
  PageKind _selected;
  int _hover = -1;
};

}  // namespace quillon::screens
