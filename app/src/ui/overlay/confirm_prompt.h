// A confirmation prompt over the whole window: a dimmed backdrop that a click does not close
// and a card 400 wide (in the look of the page that opened it) with a bold title, a message and two buttons, cancel (outlined)
// and "OK" (filled). It never blocks: done receives the answer once, true for "OK", false for
// cancel or when the window goes. Without a cancel text it is a notice: "OK" alone, centred.
// Escape, pressed in the window that shows the prompt, answers as cancel does (a notice closes);
// with several prompts open, the one shown last.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "ui/overlay/overlay_host.h"

namespace quillon::ui {

namespace controls {
class StyledButton;
}

struct PromptTexts {
  QString title;
  QString message;
  QString cancel;
  QString ok = QStringLiteral("OK");
};

class ConfirmPrompt : public OverlayEntry {
  Q_OBJECT

 public:
  ConfirmPrompt(PromptTexts texts, std::function<void(bool)> done, QWidget* parent = nullptr);
  ~ConfirmPrompt() override;
  QRectF card() const;
  // Where its barrier dims what lies under it: the whole prompt, or inside a scaled canvas the
  // part whose window pixels the canvas covers whole.
  QRectF barrier() const;
  const PromptTexts& texts() const { return _texts; }
  controls::StyledButton* okButton() const { return _ok; }
  controls::StyledButton* cancelButton() const { return _cancel; }
  // The prompt is drawn in the look of w (the page that opened it; the window's own frame
  // theme may be another's); itself when none.
  void setLookFrom(QWidget* w) { _lookFrom = w; }
  const QWidget* lookWidget() const { return _lookFrom ? _lookFrom.data() : this; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The backdrop swallows presses; only the buttons answer.
  bool takesPress(const QMouseEvent&) const override { return true; }

 private:
  void answer(bool ok);
  PromptTexts _texts;
  std::function<void(bool)> _done;
  controls::StyledButton* _ok;
  controls::StyledButton* _cancel;
  QPointer<QWidget> _lookFrom;
};

// A prompt drawn in the look of `context`, over the window of `context`; inside a scaled canvas,
// the application window's bands beside the canvas are dimmed with it.
QPointer<ConfirmPrompt> showConfirmPrompt(QWidget* context, PromptTexts texts,
                                          std::function<void(bool)> done);

// A notice (object name "notice"): the title and the message with "OK" alone, drawn in the
// look of `from`, over the application window that shows `from` (never inside a scaled
// canvas), so that it stays when the page or frame that raised it closes.
QPointer<ConfirmPrompt> showNotice(QWidget* from, const QString& title, const QString& message);

}  // namespace quillon::ui
