// The TKL frame: a design canvas of 1920 x 980 units scaled down (never up) to the window,
// with the look's logo and edition picture, the top bar (home, six tabs, the profile
// drop-down with backup and restore, the firmware bell, the theme button, the language
// drop-down) and the chosen tab's page. The enlarge tip shows while the window is smaller
// than 1280 x 653. It works through the keyboard's device model (shell::TklFrame).
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "logic/firmware/firmware_version_checker.h"
#include "logic/shell/tkl_frame.h"
#include "screens/frames/frame_parts.h"
#include "ui/controls/controls.h"

class QGraphicsView;
class QGraphicsScene;
class QGraphicsProxyWidget;
class QVariantAnimation;

namespace quillon::ui {
class FrameTheme;
class OverlayEntry;
}  // namespace quillon::ui

namespace quillon::screens {

class TklTabBar;
class TklProfileDropdown;
class TklLanguageDropdown;

// The look of the toolkit for a look of the logic.
const ui::TKLTheme& toolkitTheme(const shell::TklTheme& theme);

// The places of the look's pictures on the canvas, in design units: the edition picture behind
// the top left (behind everything the canvas holds), and the logo at the top bar's left.
QRectF editionArtPlace();
QRectF logoPlace(const ui::LogoView& logo);

class TklFrameView : public QWidget {
  Q_OBJECT

 public:
  // `work`: what the user has under way on the keyboard's pages (none: the frame's own).
  TklFrameView(std::shared_ptr<model::VeyraDevice> model, shell::TklLook look,
               FrameServices services, QWidget* parent = nullptr,
               std::shared_ptr<shell::PageWork> work = {});
  ~TklFrameView() override;

  shell::TklFrame& frame() { return *_frame; }
  // The canvas (1920 x 980), the top widget of everything drawn in the frame.
  QWidget* canvas() const { return _canvas; }
  ui::FrameTheme* theme() const { return _theme; }
  double scale() const { return _scale; }
  TklTabBar* tabBar() const { return _tabs; }
  TklProfileDropdown* profileDropdown() const { return _profile; }
  TklLanguageDropdown* languageDropdown() const { return _language; }
  QWidget* themeButton() const { return _themeButton; }
  QWidget* bell() const { return _bell; }
  QWidget* homeButton() const { return _home; }
  PageHost* pageHost() const { return _pages; }
  // The enlarge tip while shown.
  ui::OverlayEntry* enlargeTip() const;
  // Whether numpad 9 is held now (the theme button's look switch).
  bool numpad9Held() const { return _numpad9; }

  // Chooses the tab at `index` (nothing out of range), or the tab of a page.
  void selectTab(int index);
  void selectPage(PageKind kind);

 Q_SIGNALS:
  void closeRequested();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleCheck();
  void windowSizeCheck();
  void fitCanvas();
  void pressBell();

  FrameServices _services;
  std::unique_ptr<shell::TklFrame> _frame;
  QGraphicsView* _view = nullptr;
  QGraphicsScene* _scene = nullptr;
  QWidget* _canvas = nullptr;
  ui::FrameTheme* _theme = nullptr;
  TklTabBar* _tabs = nullptr;
  TklProfileDropdown* _profile = nullptr;
  TklLanguageDropdown* _language = nullptr;
  TapArea* _home = nullptr;
  TapArea* _bell = nullptr;
  TapArea* _themeButton = nullptr;
  PageHost* _pages = nullptr;
  QPointer<ui::OverlayEntry> _tip;
  double _scale = 1;
  bool _numpad9 = false;
  model::Subscription<shell::TklTheme> _themeSub;
  model::Subscription<firmware::VersionPair> _versions;
};

// The tab bar: a pill behind one tab per page, each captioned and as wide as its row of the
// page table says, the chosen one in the indicator's box.
class TklTabBar : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  TklTabBar(std::vector<PageKind> pages, QWidget* parent);
  const std::vector<PageKind>& pages() const { return _pages; }
  // The width the tabs need.
  int barWidth() const { return shell::tabBarWidth(_pages); }
  int current() const { return _current; }
  void setCurrent(int index);
  QRect tabRect(int index) const;
  // The caption drawn in the tab at `index`, its box, its font and its lines: the bar's label
  // font, the caption wrapped (a long word hyphenated) to fit the box; smaller only for a
  // caption that fits no other way.
  QString tabText(int index) const;
  QRectF labelBox(int index) const;
  QFont labelFont(int index) const;
  QStringList labelLines(int index) const;

 Q_SIGNALS:
  void tabSelected(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void released(QMouseEvent&) override;

 private:
  std::vector<PageKind> _pages;
  int _current = 0;
};

// The profile drop-down: a progress indicator until the system information is there, then
// "PROFILE n" for each profile, with the save and restore buttons of the current profile.
class TklProfileDropdown : public QWidget {
  Q_OBJECT

 public:
  TklProfileDropdown(shell::TklFrame& frame, FrameServices services, QWidget* parent);
  ui::controls::DropdownField* field() const { return _field; }
  QWidget* saveButton() const { return _save; }
  QWidget* restoreButton() const { return _restore; }
  // The last backup or restore that the buttons started (for tests and the diagnostic output).
  const std::optional<client::Future<shell::BackupSave>>& lastSave() const { return _lastSave; }
  const std::optional<client::Future<shell::BackupRestore>>& lastRestore() const { return _lastRestore; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  // The drop-down and its buttons take no press while the keyboard's profile is held.
  void followHolds();
  shell::TklFrame& _frame;
  FrameServices _services;
  QPointer<ui::controls::DropdownField> _field;
  TapArea* _save;
  TapArea* _restore;
  shell::TklFrame::ProfileState _state = shell::TklFrame::ProfileState::loading;
  // The field was made while the keyboard's profile was in doubt: its menu lists every profile.
  bool _madeInDoubt = false;
  std::optional<client::Future<shell::BackupSave>> _lastSave;
  std::optional<client::Future<shell::BackupRestore>> _lastRestore;
};

// The language drop-down: the current locale's round flag and an arrow that turns up while
// the menu of flags is open.
class TklLanguageDropdown : public ui::controls::PaintedButton {
  Q_OBJECT

 public:
  TklLanguageDropdown(shell::TklFrame& frame, FrameServices services, QWidget* parent);
  double arrowTurn() const { return _arrow; }
  void open();

 protected:
  void paintButton(QPainter& p, const ui::controls::ButtonState& state) override;

 private:
  void turn(double to);
  shell::TklFrame& _frame;
  FrameServices _services;
  QVariantAnimation* _animation;
  double _arrow = 0;
  model::Subscription<l10n::Locale> _locale;
};

}  // namespace quillon::screens
