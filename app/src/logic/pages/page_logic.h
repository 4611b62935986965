// PageLogic: what the logic of every page does with its keyboard, whatever the page shows.
//
// - load: one load pass at a time behind the loading overlay (LoadPasses); a pass asked for
//   while one runs comes after it, and the running one stops at its next check.
// - start: the page publishes its keyboard as the application's open one when its frame asks
//   (publishTo), starts what is its own (started_), then follows.
// - follow: the page loads when it starts and again whenever the active profile is set.
// - freshness: the frame's choice, for every page alike, whether a load reads the keyboard
//   itself or the device model's parts as loaded (model::Freshness).
// - failure: a read or a write the keyboard refused or failed is told to the page as one text,
//   shown in the page's own place (onFailure); a later success clears it (an empty text).
// - changed: the page redraws (onChanged).
// - dispose: the page is gone; the running pass stops, its overlay closes, no hook runs again.
//
// A page's logic derives from it and gives the pass's body (loadPass). The hooks are set by the
// page's view before start.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/future.h"
#include "device/app_context.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/pages/load_passes.h"

namespace quillon::pages {

class PageLogic : public std::enable_shared_from_this<PageLogic> {
 public:
  virtual ~PageLogic();
  PageLogic(const PageLogic&) = delete;
  PageLogic& operator=(const PageLogic&) = delete;

  // The page publishes its keyboard (its model code and API list) into `context` when it
  // starts; null: it publishes nothing.
  void publishTo(model::AppContext* context) { _publishTo = context; }
  // Publishes the keyboard when asked (nobody waits for it), starts the page's own work, then
  // follows `activeProfile`.
  void start(model::StateData<int64_t>& activeProfile);
  // Loads now and whenever `activeProfile` is set.
  void follow(model::StateData<int64_t>& activeProfile);
  // One load pass, after the running one. Never fails.
  client::Future<void> load();
  // The page is gone.
  void dispose();

  bool disposed() const { return _disposed; }
  bool loading() const { return _passes->running(); }
  // The last failure told to the page; empty after a success.
  const std::string& failure() const { return _failure; }
  model::Freshness freshness() const { return _freshness; }
  const std::shared_ptr<model::VeyraDevice>& model() const { return _model; }
  const std::shared_ptr<LoadPasses>& passes() const { return _passes; }

  // The page's hooks.
  LoadPasses::ShowOverlay showOverlay;
  std::function<void()> onChanged;
  std::function<void(const std::string&)> onFailure;

 protected:
  PageLogic(std::shared_ptr<model::VeyraDevice> model, model::Freshness freshness);

  // The body of one load pass.
  virtual client::Future<void> loadPass() = 0;
  // The page's own start, after the keyboard is published and before the first load.
  virtual void started_() {}
  // Called once when the page is disposed, before the hooks are dropped.
  virtual void disposed_() {}

  // The profile value the page follows (none before it follows one).
  model::StateData<int64_t>* followedProfile() const { return _followed; }
  // The running pass is to stop (the page went away or a newer pass was asked for).
  bool stopped() const { return _disposed || _passes->shouldStop(); }
  // The page redraws.
  void changed();
  // Tells the page `text` (empty: the failure is over). Nothing after disposal.
  void failed(std::string text);
  // The outcome of a write or a change: its failure text told to the page, cleared on success.
  void answered(const std::string& failure) { failed(failure); }

  template <class T>
  std::shared_ptr<T> self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

  std::shared_ptr<model::VeyraDevice> _model;

 private:
  model::Freshness _freshness;
  std::shared_ptr<LoadPasses> _passes = LoadPasses::create();
  std::optional<model::Subscription<int64_t>> _profile;
  model::StateData<int64_t>* _followed = nullptr;
  model::AppContext* _publishTo = nullptr;
  std::string _failure;
  bool _disposed = false;
};

}  // namespace quillon::pages
