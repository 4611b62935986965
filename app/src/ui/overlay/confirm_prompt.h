// A confirmation prompt over the whole window: a dimmed backdrop that a click does not close
// and a card 400 wide (in the look of the page that opened it) with a bold title, a message and two buttons, cancel (outlined)
// and "OK" (filled). It never blocks: done receives the answer once, true for "OK", false for
// cancel or when the window goes.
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
  controls::StyledButton* okButton() const { return _ok; }
  controls::StyledButton* cancelButton() const { return _cancel; }
  // The prompt is drawn in the look of w (the page that opened it; the window's own frame
  // theme may be another's); itself when none.
  void setLookFrom(QWidget* w) { _lookFrom = w; }
  const QWidget* lookWidget() const { return _lookFrom ? _lookFrom.data() : this; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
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

QPointer<ConfirmPrompt> showConfirmPrompt(QWidget* context, PromptTexts texts,
                                          std::function<void(bool)> done);

}  // namespace quillon::ui
