// The macro page of both frames: the macro list with its run options under it,
// the macro editor with the step list, and the instruction editor, side by side
// in a scrolling row. Everything the page decides is in macros::MacroPageLogic (the
// keyboard's side) and macros::StepEditor (the steps); the widgets here paint
// and forward input. Sizes and colours come from the look (Look::macros), the
// rules from the frame's options.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "logic/macros/editor_rules.h"
#include "logic/macros/macro_page.h"
#include "logic/script/macro_recorder.h"
#include "screens/page.h"
#include "screens/page_binding.h"
#include "ui/controls/entry_filter.h"
#include "ui/controls/pointer_control.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace quillon::screens::macro {

// A whole-number field: an edit it cannot take is refused whole (the text, the
// cursor and the selection stay); each number typed within its bounds is
// reported; left empty, it shows its value again. Without a receiver it is
// read-only.
class MacroNumberField : public QLineEdit {
  Q_OBJECT

 public:
  MacroNumberField(macros::Bounds bounds, QWidget* parent = nullptr);
  void setNumber(int64_t value);
  std::function<void(int64_t)> onNumber;

 private:
  macros::Bounds _bounds;
  ui::controls::EditFilter* _filter = nullptr;
  int64_t _value = 0;
};

// The steps of the shown macro: a row each with a drag handle, the five cells
// and a delete icon; a press selects, a double click edits (on its release: a
// popup opened on the press would be closed by it), a drag on the handle moves
// the step. As wide as the viewport it scrolls in.
class StepList : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  StepList(macros::StepEditor& editor, QWidget* parent = nullptr);
  void refresh();
  // The row rectangle of a step, in this widget.
  QRect rowRect(size_t index) const;
  QRect handleRect(size_t index) const;
  QRect deleteRect(size_t index) const;

 Q_SIGNALS:
  void selected();
  void edited(size_t index);
  void changed();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool takesPress(const QMouseEvent& event) const override;
  void pressed(QMouseEvent& event) override;
  void released(QMouseEvent& event) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  std::optional<size_t> rowAt(QPoint p) const;
  macros::StepEditor& _editor;
  std::optional<size_t> _dragFrom;
  std::optional<size_t> _editOnRelease;
  int _dragY = 0;
};

// A panel's surface: its presses and releases go to the page.
class PanelSurface : public ui::controls::PointerControl {
  Q_OBJECT

 public:
  using PointerControl::PointerControl;
  std::function<void(QPoint)> onPress;
  std::function<void(QPoint)> onRelease;

 protected:
  void pressed(QMouseEvent& event) override;
  void released(QMouseEvent& event) override;
};

// File dialogs of the system, opened without blocking the window.
class QtMacroFileDialogs : public macros::MacroFileDialogs {
 public:
  explicit QtMacroFileDialogs(QWidget* parent) : _parent(parent) {}
  client::Future<std::optional<std::string>> chooseImport() override;
  client::Future<std::optional<std::string>> chooseExport(std::string suggestedName) override;

 private:
  QPointer<QWidget> _parent;
};

// While a recording runs, installed on the application: the keys typed are the macro's, so the
// page takes none of them (no button pressed by Space, no focus moved by Tab, no field typed
// into; the scaled canvas hands its keys, Tab included, to its focused widget). It follows the
// pointer's clicks (macros::LeavingClick), and calls `left` when the page is no longer on the
// screen (a widget that shows it hidden: another page chosen, the frame closed).
class RecordingInput : public QObject {
 public:
  RecordingInput(QWidget* page, std::function<void()> left);
  // When the page is left now, the time its recording ends at.
  std::optional<uint64_t> leavingAt() const { return _click.endsAt(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _page;
  std::function<void()> _left;
  macros::LeavingClick _click;
};

class MacroPage : public QWidget {
  Q_OBJECT

 public:
  MacroPage(const PageEnv& env, QWidget* parent = nullptr);
  ~MacroPage() override;

  const std::shared_ptr<macros::MacroPageLogic>& logic() const { return _logic; }
  macros::StepEditor& editor() { return _editor; }
  // The file dialogs (the tests give a fake).
  void setDialogs(std::shared_ptr<macros::MacroFileDialogs> dialogs) {
    _logic->setDialogs(std::move(dialogs));
  }
  bool recording() const { return _recorder != nullptr || _starting; }
  // What failed last: the recording's failure, else the logic's.
  QString failureText() const;

  // The parts the tests reach.
  // The macro list's rows (in their scroll box), where macroRowRect and renameRect lie.
  QWidget* listPanel() const { return _rows; }
  QScrollArea* listScroll() const { return _listScroll; }
  QRect macroRowRect(size_t index) const;
  QRect renameRect(size_t index) const;
  // The name a row shows, and the editor's title: names from a keyboard or a file as shown
  // (model::shownName).
  QString rowName(size_t index) const;
  QString titleText() const;
  StepList* steps() const { return _steps; }
  QPushButton* button(const char* textKey) const;
  QCheckBox* mouseBox(int which) const { return _boxes[which]; }
  QRadioButton* radio(int which) const { return _radios[which]; }  // record, fixed, time, release, press
  MacroNumberField* fixedDelayField() const { return _fixedDelay; }
  MacroNumberField* countField() const { return _count; }
  MacroNumberField* durationField() const { return _duration; }
  MacroNumberField* insertX() const { return _insertX; }
  MacroNumberField* insertY() const { return _insertY; }
  // The record button's action (the tests' way in is the button itself).
  void toggleRecording();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void relayout();
  // The width a button needs for its caption in the buttons' 12-pixel bold type (and its
  // icon), at least `least`: long captions of some languages get room instead of a smaller
  // type.
  int captionWidth(const char* name, int least);
  void refresh();
  // Ends the recording; `stoppedAt`: the time of the press on the record button that ended it
  // (the capture's clock; what was recorded from then on goes from the macro).
  void stopRecording(std::optional<uint64_t> stoppedAt = std::nullopt);
  // The page is left during a recording (no longer shown, or closed): the recording ends as Stop
  // ends it, at the press of the click that left, when a click left it.
  void leaveRecording();
  std::optional<uint64_t> leavingPress() const;
  // Shows the recorded steps by the next frame.
  void showRecordedSteps();
  void insert(script::MacroInstr step);
  void stepChanged();
  // The recorder's mouse boxes: the first process-wide, the other two the application
  // context's (which the 60% frame clears whenever it opens).
  macros::MouseBoxes boxesNow() const;
  void setBoxes(const macros::MouseBoxes& boxes);
  // Delete of the selected macro; one with unsaved steps only once the user confirms.
  void deleteSelected();
  void renameRow(size_t index);
  void editKey(size_t index);
  void paintList(QPainter& p);
  void paintRows(QPainter& p);
  void paintEditor(QPainter& p);
  void paintInstr(QPainter& p);

  PageEnv _env;
  std::shared_ptr<macros::MacroPageLogic> _logic;
  PageBinding _binding;
  macros::StepEditor _editor;
  std::shared_ptr<script::MacroRecorder> _recorder;
  bool _starting = false;
  // The time of the release of the last click on the record button while no recording ran.
  std::optional<uint64_t> _startClickTime;
  bool _stopClick = false;  // the record button's click under way ends no recording: its press did
  uint64_t _recording = 0;  // the number of the recording started last
  QString _recordError;
  RecordingInput* _input = nullptr;  // watches the application's input while recording
  bool _stepsDue = false;

  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  PanelSurface* _list = nullptr;
  QScrollArea* _listScroll = nullptr;
  PanelSurface* _rows = nullptr;
  macros::MacroRef _rowsShownSelected;  // the selection the list last scrolled to
  QPointer<QWidget> _loading;           // the progress indicator while the names load
  QRect _titleRect;                     // the macro's title in the editor
  QWidget* _editorPanel = nullptr;
  QWidget* _instr = nullptr;
  QScrollArea* _stepScroll = nullptr;
  StepList* _steps = nullptr;
  std::map<std::string, QPushButton*> _buttons;
  std::map<std::string, QString> _captions;  // each button's caption on one line, as the texts give it
  QCheckBox* _boxes[3] = {};
  QRadioButton* _radios[5] = {};
  int _delayHeaderY = 484 + 104, _cycleHeaderY = 484 + 208;  // the delay and cycle headers
  MacroNumberField* _fixedDelay = nullptr;
  MacroNumberField* _count = nullptr;
  MacroNumberField* _duration = nullptr;
  MacroNumberField* _insertX = nullptr;
  MacroNumberField* _insertY = nullptr;
  MacroNumberField* _stepX = nullptr;
  MacroNumberField* _stepY = nullptr;
  QPushButton* _stateButtons[3] = {};
  int64_t _x = 0;
  int64_t _y = 0;
  bool _refreshing = false;
};

}  // namespace quillon::screens::macro
