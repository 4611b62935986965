// The performance page of both frames: the drawn keyboard with its selection
// buttons, and for the shown key the switch selection over the actuation-point
// panel, the rapid-trigger indicator following the live travel, and the
// rapid-trigger panel. One page; the frames' differences are the look's
// `performance` values and the frame's performance options.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "logic/performance/page_logic.h"
#include "screens/keyboard/keyboard_view.h"
#include "screens/page.h"
#include "screens/page_binding.h"
#include "screens/performance/performance_panels.h"
#include "ui/overlay/overlay_host.h"

namespace quillon::screens {

class PerformancePage : public QWidget {
  Q_OBJECT
 public:
  PerformancePage(const PageEnv& env, QWidget* parent = nullptr);
  ~PerformancePage() override;

  // For the gallery, the tests and the benchmark.
  ::quillon::performance::PerformancePageLogic& logic() { return *_logic; }
  KeyboardView* keyboard() const { return _keyboard; }
  performance::KeySelectButton* selectButton(int i) const { return _select[static_cast<size_t>(i)]; }
  performance::SwitchPanel* switchPanel() const { return _switch; }
  performance::ActuationPanel* actuationPanel() const { return _actuation; }
  performance::IndicatorPanel* indicatorPanel() const { return _indicator; }
  performance::RapidTriggerPanel* rapidPanel() const { return _rapid; }
  // Whether the panels are shown (a key is shown), else the hint.
  bool panelsShown() const;
  QString failureText() const { return _binding.failureText(); }
  void globalPointerDown(QPointF windowPos);
  void globalPointerUp();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The panels for the shown key, wired to the page.
  void makePanels();
  void rebuild();
  void ensureKeyboard();
  void refreshPanels();
  void relayout();
  // The content's height at `width`; `place` moves the widgets there.
  int layoutContent(int width, bool place);
  void selectionButton(performance::KeySelectButton::Kind kind);

  PageEnv _env;
  std::shared_ptr<::quillon::performance::PerformancePageLogic> _logic;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  KeyboardView* _keyboard = nullptr;
  std::array<performance::KeySelectButton*, 3> _select{};
  performance::PanelText* _hint = nullptr;
  performance::SwitchPanel* _switch = nullptr;
  performance::ActuationPanel* _actuation = nullptr;
  performance::IndicatorPanel* _indicator = nullptr;
  performance::RapidTriggerPanel* _rapid = nullptr;
  std::shared_ptr<keys::AnalogState> _shownState;
  model::Subscription<std::shared_ptr<client::AnalogKeyInfo2>> _shownListener;
  model::Subscription<double> _travelListener;
  QPointer<ui::OverlayEntry> _clickDetector;
  bool _detectorPlaced = false;
  PageBinding _binding;
};

}  // namespace quillon::screens
