// The pages of a keyboard's frame. Both frames show the same six pages (the 60% frame in its
// side menu, the TKL frame in its tab bar); a page is one implementation for both models,
// told which frame holds it. The frame owns the page widget and destroys it when another
// page is chosen or the frame closes.
#pragma once

#include <QWidget>

#include <memory>

#include "device/app_context.h"
#include "device/device.h"
#include "ui/theme/frame_theme.h"

namespace quillon::screens {

enum class PageKind { led, keymap, performance, advancedKey, macro, setting };

struct PageEnv {
  ui::FrameKind frame = ui::FrameKind::tkl;
  // The device model of the frame's keyboard.
  std::shared_ptr<model::VeyraDevice> model;
  model::AppContext* context = &model::AppContext::instance();
};

// The page of `kind` for the frame's keyboard, a child of `parent`. A page that is not built
// yet is a plain placeholder that names it.
QWidget* makePage(PageKind kind, const PageEnv& env, QWidget* parent);

}  // namespace quillon::screens
