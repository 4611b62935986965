// The overlays that pages put up: the loading overlay, the page-wide click detector and the
// one-line text popup.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/overlay/overlay_host.h"
#include "ui/theme/look.h"

namespace quillon::ui {


// Shows the loading overlay over page's window until done completes, done is destroyed or
// page is destroyed; the entry is removed on every one of these paths. When page is not yet
// shown in a window (a load started while the page is being built), the overlay goes up on
// the next turn of the event loop, only if page still exists and done has not completed.
// onRemoved (optional) is called once when the overlay is gone or was never shown.
void showLoadingOverlay(Completion* done, QWidget* page,
                        const LoadingOverlayStyle& style = LoadingOverlayStyle::tkl(),
                        std::function<void()> onRemoved = {});

// The click detector: a pass-through backdrop over the whole window that reports every press
// and release anywhere in it, which still reach the views beneath. Placed on top, or directly
// below the keypad tester when it is showing. The caller removes the entry.
QPointer<OverlayEntry> showGlobalClickDetectorOverlay(
    QWidget* context, std::function<void(QPointF)> onPointerDown,
    std::function<void(QPointF)> onPointerUp);

// The name under which the keypad tester registers its entry with the host.
inline constexpr const char* kKeypadTesterEntry = "keypadTester";

// The text popup at a window position: 360 x 160, a bar, a one-line field and "OK"/cancel.
// done receives the text (possibly empty) on OK, none on cancel, on a release outside the
// popup or a wheel turn outside it; exactly once.
void showPopupTextField(QWidget* context, QPointF windowPosition,
                        std::function<void(std::optional<QString>)> done);

}  // namespace quillon::ui
