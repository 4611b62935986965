/*
 * Shows a firmware upgrade as one centred, scrolling column of widgets chosen from the procedure's
 * current values. The constructor creates the procedure, builds the first view and then
 * subscribes. A change of state, cancel permission, failure or keyboard restart rebuilds the whole
 * column, while progress and log lines update the existing widgets in place. The first show
 * schedules the procedure's start, and leaving goes through a close request that is emitted once.
 * The destructor cuts the subscriptions before it tells the procedure that the page has closed.
 */
#include "screens/firmware/firmware_update_page.h"

#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "device/continuation.h"
#include "logic/firmware/update_page_rules.h"
#include "screens/firmware/update_page_widgets.h"
#include "ui/texts.h"
#include "ui/theme/look.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens {

namespace {

using firmware::UpdatePagePart;

constexpr int kContentWidth = 640;  // texts wrap within it
constexpr ui::Argb kWarningColour{0xFFD14343};

// Called for the five text parts only; description is the one that takes the default style.
ui::TextStyle textStyle(UpdatePagePart part) {
  switch (part) {
    case UpdatePagePart::title: return {ui::FontFace::visby, 28, 700, 1.25, ui::Argb(0xFF000000)};
    case UpdatePagePart::failureTitle: return {ui::FontFace::visby, 28, 700, 1.25, kWarningColour};
    case UpdatePagePart::subtitle: return {ui::FontFace::visby, 18, 600, 1.3, ui::Argb(0xFF1A1C1E)};
    case UpdatePagePart::warning: return {ui::FontFace::visby, 14, 500, 1.4, kWarningColour};
    default: return {ui::FontFace::visby, 14, 400, 1.45, ui::Argb(0xFF4A4F57)};
  }
}

// The space above a part.
int spaceBefore(UpdatePagePart part) {
  switch (part) {
    case UpdatePagePart::logo: return 0;
    case UpdatePagePart::title:
    case UpdatePagePart::failureTitle: return 20;
    case UpdatePagePart::subtitle:
    case UpdatePagePart::warning:
    case UpdatePagePart::description: return 10;
    case UpdatePagePart::logLine: return 8;
    // The illustration, the progress bar and the buttons land here, so they stand further from the
    // texts than the texts do from one another.
    default: return 28;
  }
}

// The object name of a part's widget (what tests and tools look it up by).
const char* partName(UpdatePagePart part) {
  switch (part) {
    case UpdatePagePart::logo: return "logo";
    case UpdatePagePart::title: return "title";
    case UpdatePagePart::failureTitle: return "failureTitle";
    case UpdatePagePart::subtitle: return "subtitle";
    case UpdatePagePart::warning: return "warning";
    case UpdatePagePart::description: return "description";
    case UpdatePagePart::browserIllustration: return "browserPicture";
    case UpdatePagePart::allowButton: return "allowButton";
    case UpdatePagePart::progressBar: return "progressBar";
    case UpdatePagePart::logLine: return "logLine";
    case UpdatePagePart::cancelButton: return "cancelButton";
    case UpdatePagePart::doneButton: return "doneButton";
    case UpdatePagePart::restartButton: return "restartButton";
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out a new part.
  return "";
}

}  // namespace

// The page's state and its view building. The callbacks capture a raw pointer to it, which holds
// because the page owns it.
struct FirmwareUpdatePage::Impl {
  FirmwareUpdatePage* page = nullptr;
  std::shared_ptr<firmware::FirmwareUpgradeProcedure> procedure;
  QScrollArea* scroll = nullptr;
  UpdateTopDecoration* decoration = nullptr;
  // These two belong to the current column and die with it. QPointer turns null when that happens,
  // so a late progress value or log line finds nothing to write to instead of a dangling pointer.
  QPointer<UpdateProgressBar> bar;
  QPointer<UpdateLogLine> logLine;
  bool startScheduled = false;
  // Set by the first close request and not reset, so a double click on a button emits
  // closeRequested once.
  bool closeAsked = false;
  // Declared after the procedure: they go first.
  model::Subscription<firmware::FirmwareUpdateState> stateSub;
  model::Subscription<bool> cancelSub;
  model::Subscription<double> progressSub;
  model::Subscription<std::vector<std::string>> logSub;
  model::Subscription<firmware::UpdateFailure> failureSub;
  model::Subscription<firmware::KeyboardRestart> restartSub;

  void rebuild();
  QWidget* buildItem(const firmware::UpdatePageItem& item, QWidget* parent);
  void requestClose();
  void showLogLine();
};

// Does nothing while the view has no log line. When the rules pick no line to show, the widget is
// given an empty optional.
void FirmwareUpdatePage::Impl::showLogLine() {
  if (!logLine) return;
  const auto line = firmware::shownLogLine(procedure->logLines.value());
  logLine->setLine(line ? std::optional<QString>(QString::fromStdString(*line)) : std::nullopt);
}

void FirmwareUpdatePage::Impl::requestClose() {
  if (closeAsked) return;
  closeAsked = true;
  // After the click has been handled: whoever pops the page may destroy it at once.
  QTimer::singleShot(0, page, [p = page] { Q_EMIT p->closeRequested(); });
}

// Makes the widget for one part and fills it from the procedure's present values, since a rebuilt
// widget keeps nothing from the one it replaces. Button handlers use the page as their context
// object.
QWidget* FirmwareUpdatePage::Impl::buildItem(const firmware::UpdatePageItem& item, QWidget* parent) {
  const auto texts = ui::texts();
  const QString caption = item.text ? texts->text(*item.text) : QString();
  switch (item.part) {
    case UpdatePagePart::logo: return new UpdateLogo(UpdateLogo::defaultPicture(), parent);
    case UpdatePagePart::title:
    case UpdatePagePart::failureTitle:
    case UpdatePagePart::subtitle:
    case UpdatePagePart::warning:
    case UpdatePagePart::description: {
      auto* label = new ui::PlainLabel(caption, parent);
      // Style, wrapping and width must be set before the height is measured below, because the
      // height depends on all three.
      label->setTextStyle(textStyle(item.part));
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      label->setWordWrap(true);
      label->setFixedWidth(kContentWidth);
      // A wrapped text takes the height of all its lines.
      label->setFixedHeight(label->heightForWidth(kContentWidth));
      return label;
    }
    case UpdatePagePart::browserIllustration: return new BrowserPermissionPicture(parent);
    case UpdatePagePart::allowButton:
      // Asking a browser for the keyboard has no counterpart here: a press changes nothing.
      return new UpdatePageButton(caption, UpdatePageButton::Kind::primary, parent);
    case UpdatePagePart::progressBar: {
      auto* b = new UpdateProgressBar(parent);
      // The progress subscription only delivers changes, so a bar created midway would otherwise
      // not show the current value until the next one.
      b->setProgress(procedure->progress.value());
      bar = b;
      return b;
    }
    case UpdatePagePart::logLine: {
      // The member has to be assigned first: showLogLine() writes through it.
      logLine = new UpdateLogLine(parent);
      showLogLine();
      return logLine;
    }
    case UpdatePagePart::cancelButton: {
      auto* button = new UpdatePageButton(caption, UpdatePageButton::Kind::outlined, parent);
      const auto state = firmware::cancelButtonState(procedure->canCancel.value());
      button->setState(state.enabled, state.greyed);
      QObject::connect(button, &UpdatePageButton::clicked, page, [this] {
        // Permission is read again at the click, not taken from when the button was built.
        if (firmware::cancelButtonState(procedure->canCancel.value()).enabled) requestClose();
      });
      return button;
    }
    case UpdatePagePart::doneButton: {
      auto* button = new UpdatePageButton(caption, UpdatePageButton::Kind::primary, parent);
      QObject::connect(button, &UpdatePageButton::clicked, page, [this] { requestClose(); });
      return button;
    }
    case UpdatePagePart::restartButton: {
      auto* button = new UpdatePageButton(caption, UpdatePageButton::Kind::primary, parent);
      const bool enabled = firmware::restartButtonEnabled(procedure->keyboardRestart.value());
      button->setState(enabled, !enabled);
      QObject::connect(button, &UpdatePageButton::clicked, page, [this] {
        if (!firmware::restartButtonEnabled(procedure->keyboardRestart.value())) return;
        // Once the keyboard has been told to run its firmware, nothing is left to do here.
        model::thenIn(procedure->restartKeyboard(), page, [this](const client::Future<bool>& sent) {
          // The error check comes first, so get() runs only on a result without an error. If
          // sending failed or returned false, the page stays open.
          if (!sent.hasError() && sent.get()) requestClose();
        });
      });
      return button;
    }
  }
  return new QWidget(parent);
}

void FirmwareUpdatePage::Impl::rebuild() {
  // Until the procedure has published a state, the page shows the allowUpdate view.
  const auto state = procedure->updateState.value().value_or(firmware::FirmwareUpdateState::allowUpdate);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  // Room for the top decoration above, and a margin below.
  column->setContentsMargins(24, UpdateTopDecoration::kHeight + 36, 24, 48);
  column->setSpacing(0);
  // Together with the stretch at the end, this centres the column vertically when there is height
  // to spare.
  column->addStretch(1);
  const auto failure = procedure->failure.value();
  const auto restart =
      procedure->keyboardRestart.value().value_or(firmware::KeyboardRestart::unavailable);
  const auto items =
      firmware::updatePageItems(firmware::updatePageView(state, failure), failure, restart);
  for (const auto& item : items) {
    QWidget* w = buildItem(item, content);
    w->setObjectName(QString::fromLatin1(partName(item.part)));
    // The first part gets no gap above it. For a title followed by a subtitle, only the subtitle
    // adds one, of 10.
    if (item.part != items.front().part) column->addSpacing(spaceBefore(item.part));
    column->addWidget(w, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);

  // The old view goes once the event that led here is handled.
  if (QWidget* old = scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll->setWidget(content);
  decoration->raise();
}

FirmwareUpdatePage::FirmwareUpdatePage(firmware::FirmwareUpgradeEnv env, QWidget* parent)
    : QWidget(parent), _impl(std::make_unique<Impl>()) {
  _impl->page = this;
  _impl->procedure = firmware::FirmwareUpgradeProcedure::create(std::move(env));

  // The page stands outside the frames, on the application's own surface (the root view's).
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ui::applicationSurface());
  setPalette(palette);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _impl->scroll = new QScrollArea(this);
  _impl->scroll->setFrameShape(QFrame::NoFrame);
  _impl->scroll->setWidgetResizable(true);
  _impl->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _impl->scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _impl->scroll->viewport()->setAutoFillBackground(false);
  _impl->scroll->setAutoFillBackground(false);
  layout->addWidget(_impl->scroll);
  // Needed before the first rebuild(), which raises it above the scroll area.
  _impl->decoration = new UpdateTopDecoration(this);

  auto* impl = _impl.get();
  impl->rebuild();
  impl->stateSub = impl->procedure->updateState.listen([impl](const auto&) { impl->rebuild(); }, false);
  impl->cancelSub = impl->procedure->canCancel.listen([impl](const auto&) { impl->rebuild(); }, false);
  impl->progressSub = impl->procedure->progress.listen(
      [impl](const std::optional<double>& v) {
        // Null when the current view has no progress bar.
        if (impl->bar) impl->bar->setProgress(v);
      },
      false);
  impl->failureSub =
      impl->procedure->failure.listen([impl](const auto&) { impl->rebuild(); }, false);
  impl->logSub = impl->procedure->logLines.listen([impl](const auto&) { impl->showLogLine(); }, false);
  impl->restartSub =
      impl->procedure->keyboardRestart.listen([impl](const auto&) { impl->rebuild(); }, false);
}

FirmwareUpdatePage::~FirmwareUpdatePage() {
  // Cancelled before pageClosed(), so a value the procedure changes there cannot trigger a rebuild
  // of a page being destroyed.
  _impl->stateSub.cancel();
  _impl->cancelSub.cancel();
  _impl->progressSub.cancel();
  _impl->logSub.cancel();
  _impl->failureSub.cancel();
  _impl->restartSub.cancel();
  if (_impl->procedure) _impl->procedure->pageClosed();
}

firmware::FirmwareUpgradeProcedure& FirmwareUpdatePage::procedure() const {
  return *_impl->procedure;
}

void FirmwareUpdatePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows come from the window system, such as restoring a minimised window, and do
  // not count as opening the page.
  if (_impl->startScheduled || event->spontaneous()) return;
  _impl->startScheduled = true;
  // The procedure starts once, after the first frame is on the screen.
  QTimer::singleShot(0, this, [this] { _impl->procedure->start(); });
}

void FirmwareUpdatePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The decoration is in no layout, so it is centred by hand: a page 200 wider than it puts it at
  // x = 100. On a narrower page x is negative and both sides are cut equally.
  _impl->decoration->move((width() - UpdateTopDecoration::kWidth) / 2, 0);
  _impl->decoration->raise();
}

}  // namespace quillon::screens
