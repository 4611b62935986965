/*
 * Ties a page's loads to the active profile: setting the profile calls load, which queues the
 * derived loadPass in LoadPasses. Callbacks hold the page weakly, so a waiting load does not keep
 * it alive.
 */
#include "logic/pages/page_logic.h"

#include "device/continuation.h"

namespace quillon::pages {

PageLogic::PageLogic(std::shared_ptr<model::VeyraDevice> model, model::Freshness freshness)
    : _model(std::move(model)), _freshness(freshness) {}

// disposed_ is not called from here, because the derived part is already destroyed.
PageLogic::~PageLogic() { _passes->dispose(); }

void PageLogic::start(model::StateData<int64_t>& activeProfile) {
  if (_publishTo != nullptr && _model) model::detach(_model->publishTo(*_publishTo), "Publish the keyboard");
  started_();
  follow(activeProfile);
}

void PageLogic::follow(model::StateData<int64_t>& activeProfile) {
  std::weak_ptr<PageLogic> weak = weak_from_this();
  _followed = &activeProfile;
  _profile.emplace(activeProfile.listen([weak](const std::optional<int64_t>&) {
    if (auto self = weak.lock()) {
      auto pass = self->load();
      (void)pass;
    }
  }));
}

client::Future<void> PageLogic::load() {
  _passes->showOverlay = showOverlay;
  std::weak_ptr<PageLogic> weak = weak_from_this();
  return _passes->request([weak]() -> client::Future<void> {
    auto self = weak.lock();
    if (!self || self->_disposed) return client::Future<void>::ready();
    return self->loadPass();
  });
}

void PageLogic::dispose() {
  if (_disposed) return;
  _disposed = true;
  _profile.reset();
  _followed = nullptr;
  _passes->dispose();
  // The flag set above already silences changed and failed, so disposed_ cannot reach the page
  // through them.
  disposed_();
  onChanged = nullptr;
  onFailure = nullptr;
  showOverlay = nullptr;
}

void PageLogic::changed() {
  if (!_disposed && onChanged) onChanged();
}

void PageLogic::failed(std::string text) {
  if (_disposed) return;
  const bool same = text == _failure;
  _failure = std::move(text);
  // Clearing an already clear failure is silent, but the same non-empty text twice is told twice.
  if (same && _failure.empty()) return;
  if (onFailure) onFailure(_failure);
}

}  // namespace quillon::pages
