/*
 * Builds the home page and turns the router's events into pages on the navigator. A click on the
 * connect button picks a keyboard in the dialog and hands it to the router; the router answers
 * through onEvent(), which pops to the root, shows a notice, or pushes a firmware page or a frame.
 * Each pushed page comes with a callback that tells the router when it is popped, so the router
 * can follow what the navigator shows. The page's texts are filled in by retranslate(), which runs
 * at the end of construction and can be run again for another language.
 */
#include "screens/shell/welcome_page.h"

#include <QDesktopServices>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "bridge/diagnostics.h"
#include "device/continuation.h"
#include "logic/firmware/firmware_info.h"
#include "screens/firmware/firmware_update_page.h"
#include "screens/frames/sixty_frame_view.h"
#include "screens/frames/tkl_frame_view.h"
#include "ui/overlay/confirm_prompt.h"
#include "ui/texts.h"
#include "ui/theme/frame_theme.h"
#include "ui/widgets/painting.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens {

using client::Future;

namespace {

ui::TextStyle textStyle(double size, int weight, QColor color = kShellInk) {
  return ui::TextStyle{ui::FontFace::visby, size, weight, 1.3, ui::Argb(color.rgba())};
}

// A still picture of the selection dialog; nothing in it reacts to input.
class SelectionPicture : public QWidget {
 public:
  explicit SelectionPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selectionPicture"));
    setFixedSize(440, 250);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so that the border's pen is not cut off at the widget's edge; the box
    // then runs from 1 to 439 across and from 1 to 249 down.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(0xFFD0D7DE), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 10, 10);
    // Title bar.
    QPainterPath bar;
    bar.addRoundedRect(QRectF(box.left(), box.top(), box.width(), 40), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFF0F3F6));
    // Squares off the bar's lower corners: the path rounds all four, and this rectangle fills the
    // bottom 20 of the bar's 40 pixels to the full width.
    p.drawRect(QRectF(box.left(), box.top() + 20, box.width(), 20));
    p.drawPath(bar);
    for (int i = 0; i < 3; ++i) {
      p.setBrush(QColor(i == 0 ? 0xFFFF5F57 : i == 1 ? 0xFFFEBC2E : 0xFF28C840));
      p.drawEllipse(QPointF(box.left() + 18 + i * 16, box.top() + 20), 5, 5);
    }
    // The texts are fetched at each paint, so a paint after a change of language shows the new
    // one.
    const auto t = ui::texts();
    ui::paintText(p, QRectF(box.left() + 72, box.top(), box.width() - 90, 40),
                  Qt::AlignVCenter | Qt::AlignLeft, t->selectDevice(), textStyle(13, 600));
    // The sample list, the second entry highlighted.
    const QRectF list(box.left() + 16, box.top() + 56, box.width() - 32, 110);
    p.setPen(QPen(QColor(0xFFD0D7DE), 1));
    p.setBrush(Qt::white);
    p.drawRect(list);
    const QStringList entries = {QStringLiteral("ZENTOR 2 HE"), QStringLiteral("HAVREL MS")};
    for (int i = 0; i < entries.size(); ++i) {
      const QRectF row(list.left() + 1, list.top() + 1 + i * 36, list.width() - 2, 36);
      if (i == 1) p.fillRect(row, kShellAccent);
      ui::paintText(p, row.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, entries[i],
                    textStyle(13, 500, i == 1 ? QColor(Qt::white) : kShellInk));
    }
    // The sample buttons.
    const QRectF connect(box.right() - 16 - 96, box.bottom() - 16 - 34, 96, 34);
    // The buttons are placed from the right: connect starts at 439 - 16 - 96 = 327, cancel at 327
    // - 10 - 96 = 221.
    const QRectF cancel(connect.left() - 10 - 96, connect.top(), 96, 34);
    p.setPen(QPen(QColor(0xFFD0D7DE), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(cancel, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(kShellAccent);
    p.drawRoundedRect(connect, 6, 6);
    ui::paintText(p, cancel, Qt::AlignCenter, t->cancel(), textStyle(13, 600, kShellAccent));
    ui::paintText(p, connect, Qt::AlignCenter, t->connect(), textStyle(13, 600, Qt::white));
  }
};

// A panel with a light fill behind its children.
class Panel : public QWidget {
 public:
  explicit Panel(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFE5F2FF));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

}  // namespace

WelcomePage::WelcomePage(ShellServices services, Navigator* navigator, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _navigator(navigator) {
  setObjectName(QStringLiteral("welcomePage"));
  _services.frames.completed();
  // The device list and the frame context are dereferenced here, so both must be set in the
  // services. The callback may hold this because the page owns the router.
  _router = std::make_unique<shell::WelcomeRouter>(
      *_services.devices, [this](const shell::WelcomeEvent& e) { onEvent(e); },
      *_services.frames.context,
      _services.bootloaderProbe ? _services.bootloaderProbe : shell::WelcomeRouter::BootloaderProbe(shell::isBootloader));
  // The packaged firmware information names the firmware store (read once, at the start).
  firmware::loadFirmwareInfo();

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setAlignment(Qt::AlignHCenter);
  column->setContentsMargins(32, 48, 32, 48);
  column->setSpacing(18);
  // This stretch and the one after the help panel share the spare height, which centres the column
  // in a tall window.
  column->addStretch(1);

  _headline = new ui::PlainLabel(QString(), content);
  _headline->setAlignment(Qt::AlignCenter);
  _headline->setWordWrap(true);
  _headline->setFixedWidth(720);
  _tip = new ui::PlainLabel(QString(), content);
  _tip->setAlignment(Qt::AlignCenter);
  _tip->setWordWrap(true);
  _tip->setFixedWidth(640);
  column->addWidget(_headline, 0, Qt::AlignHCenter);
  column->addWidget(_tip, 0, Qt::AlignHCenter);

  ShellButton::Style primary;
  primary.height = 48;
  primary.textSize = 16;
  primary.radius = 24;
  primary.padding = 36;
  _connect = new ShellButton([] { return ui::texts()->connectToDevice(); }, primary, content);
  _connect->setObjectName(QStringLiteral("connectToDevice"));
  _connect->setMinimumSize(_connect->sizeHint());
  connect(_connect, &ShellButton::clicked, this, [this] { pickAndConnect(); });
  column->addSpacing(6);
  column->addWidget(_connect, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  column->addWidget(new SelectionPicture(content), 0, Qt::AlignHCenter);

  auto* help = new Panel(content);
  help->setObjectName(QStringLiteral("helpPanel"));
  help->setFixedWidth(640);
  auto* helpColumn = new QVBoxLayout(help);
  helpColumn->setContentsMargins(24, 18, 24, 18);
  helpColumn->setSpacing(12);
  _helpText = new ui::PlainLabel(QString(), help);
  _helpText->setAlignment(Qt::AlignCenter);
  _helpText->setWordWrap(true);
  // The panel's 640 less its two side margins of 24.
  _helpText->setFixedWidth(592);
  ShellButton::Style outlined;
  outlined.fill = Qt::white;
  outlined.ink = kShellAccent;
  outlined.border = kShellAccent;
  outlined.radius = 20;
  _help = new ShellButton([] { return ui::texts()->homeHelpBtn(); }, outlined, help);
  _help->setObjectName(QStringLiteral("homeHelpBtn"));
  connect(_help, &ShellButton::clicked, this, [this] {
    if (_services.openUrl) {
      _services.openUrl(_services.helpUrl);
    } else {
      QDesktopServices::openUrl(_services.helpUrl);
    }
  });
  helpColumn->addWidget(_helpText);
  helpColumn->addWidget(_help, 0, Qt::AlignHCenter);
  column->addWidget(help, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // The scroll area takes ownership of the content, which was created without a parent. Qt wants
  // the content's layout in place before this call.
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setStyleSheet(QString());
  // Comes last because it sets texts and sizes on the labels and both buttons, which must exist by
  // then.
  retranslate();
}

WelcomePage::~WelcomePage() = default;

void WelcomePage::retranslate() {
  const auto t = ui::texts();
  // The faces follow the language's script: the styles are set again with the texts, so the
  // page stands as it does when the application starts in that language.
  _headline->setTextStyle(textStyle(28, 800));
  _tip->setTextStyle(textStyle(15, 400, QColor(0xFF42474E)));
  _helpText->setTextStyle(textStyle(14, 500));
  _headline->setText(t->homeTipHeader());
  _tip->setText(t->homeTipContent());
  _helpText->setText(t->homeHelpDesc());
  // Wrapped texts keep the height their (fixed) width needs in this language (a label's
  // height for a width is at least its minimum height: the previous language's is let go first).
  for (auto* label : {_headline, _tip, _helpText}) {
    label->setMinimumHeight(0);
    // A label's maximum width is the fixed width given at construction (720, 640 or 592), so the
    // height can be worked out before any layout has run. Style and text must be set by now, as
    // both change the result.
    label->setMinimumHeight(label->heightForWidth(label->maximumWidth()));
  }
  _connect->setMinimumSize(_connect->sizeHint());
  _help->setMinimumSize(_help->sizeHint());
  update();
}

Future<std::optional<client::DeviceId>> WelcomePage::selectDevice() {
  return DeviceSelectionDialog::select(this, _services.devices->list());
}

Future<void> WelcomePage::connectDevice(client::DeviceId device) {
  return _router->connectDevice(std::move(device));
}

Future<void> WelcomePage::pickAndConnect() {
  auto picking = selectDevice();
  const auto device = co_await model::awaitIn(this, picking);
  // An empty result means no keyboard was picked, and nothing reaches the router.
  if (!device) co_return;
  // The future is held in a local so that it lives in the coroutine's frame while it is awaited.
  auto routing = connectDevice(*device);
  co_await routing;
}

// The tests for the other kinds each end in a return, so the code after them handles just
// OpenFrame. A further kind added to the variant without its own test would make std::get throw
// std::bad_variant_access there.
void WelcomePage::onEvent(const shell::WelcomeEvent& event) {
  if (std::holds_alternative<shell::ClosePagesAbove>(event)) {
    _navigator->popToRoot();
    return;
  }
  if (std::holds_alternative<shell::UpdateCutOff>(event)) {
    const auto t = ui::texts();
    ui::showNotice(this, t->updateFailedTitle(), t->updateCutOff());
    return;
  }
  if (const auto* open = std::get_if<shell::OpenFirmwarePage>(&event)) {
    QWidget* page = nullptr;
    // Three sources in turn: a ready page from the services, an environment from the services, or
    // the application's own environment over the device list.
    if (_services.firmwarePage) {
      page = _services.firmwarePage();
    } else {
      // The lambda holds the pointer to the list, not the welcome page, so the list must outlive
      // the environment.
      auto* devices = _services.devices;
      auto env = _services.firmwareEnv
                     ? _services.firmwareEnv()
                     : firmware::FirmwareUpgradeEnv::application(
                           [devices] { return devices->list(); });
      // Set after the environment is obtained, so the event's value wins over whatever the
      // services put there.
      env.cameFromFirmware = open->cameFromFirmware;
      page = new FirmwareUpdatePage(std::move(env));
    }
    auto* router = _router.get();
    // Subscriptions of an earlier update page are ended before the type test, so that a page of
    // another type does not leave the router following an old procedure.
    _updatingKeyboard.cancel();
    _updateStep.cancel();
    _updateState.cancel();
    if (auto* update = qobject_cast<FirmwareUpdatePage*>(page)) {
      connect(update, &FirmwareUpdatePage::closeRequested, _navigator,
              [nav = _navigator, update] { nav->popPage(update); });
      // Only the keyboard being updated closes the page by its unplug.
      _updatingKeyboard = update->procedure().keyboard.listen(
          [router](const std::optional<client::DeviceId>& keyboard) {
            router->updatingKeyboard(keyboard);
          },
          false);
      // From the erase on, the keyboard holds whole firmware again only once the update
      // succeeded: an unplug meanwhile (the write failing with it or not) cuts it off.
      _updateStep = update->procedure().step.listen(
          [router](const std::optional<firmware::UpdateStep>& step) {
            using firmware::UpdateStep;
            // This listener can only raise the flag: a later step or a failed write does not lower
            // it. The success state below does.
            if (step && (*step == UpdateStep::erasing || *step == UpdateStep::writing)) router->updateFlashing(true);
          },
          false);
      _updateState = update->procedure().updateState.listen(
          [router](const std::optional<firmware::FirmwareUpdateState>& state) {
            if (state == firmware::FirmwareUpdateState::updateSuccessful) router->updateFlashing(false);
          },
          false);
    }
    // The subscriptions end first, so that nothing from the popped page's procedure reaches the
    // router after firmwarePagePopped().
    _navigator->push(page, [this, router] {
      _updatingKeyboard.cancel();
      _updateStep.cancel();
      _updateState.cancel();
      router->firmwarePagePopped();
    });
    page->show();
    Q_EMIT pagePushed(page);
    return;
  }
  const auto& open = std::get<shell::OpenFrame>(event);
  QWidget* frame = nullptr;
  if (open.choice.kind == shell::FrameKind::sixty) {
    auto* view = new SixtyFrameView(open.model, _services.frames, nullptr, open.work);
    connect(view, &SixtyFrameView::closeRequested, _navigator,
            [nav = _navigator, view] { nav->popPage(view); });
    frame = view;
    // A guarded pointer: it turns null by itself when the page host is destroyed, so the pop
    // callback does not have to clear it.
    _frameLook = view->pageHost();
  } else {
    auto* view = new TklFrameView(open.model, open.choice.look, _services.frames, nullptr, open.work);
    connect(view, &TklFrameView::closeRequested, _navigator,
            [nav = _navigator, view] { nav->popPage(view); });
    frame = view;
    _frameLook = view->pageHost();
  }
  auto* router = _router.get();
  // Copied because the callback runs when the frame is popped, long after this call and the event
  // it was handed are over.
  const auto device = open.device;
  _navigator->push(frame, [router, device] { router->framePopped(device); });
  frame->show();
  Q_EMIT pagePushed(frame);
}

}  // namespace quillon::screens
