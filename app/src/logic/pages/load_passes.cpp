/*
 * Runs page loads in turn: a request waits until the current pass is ended, by its own request or
 * by disposal, then installs its own.
 */
#include "logic/pages/load_passes.h"

#include "bridge/diagnostics.h"

namespace quillon::pages {

void LoadPasses::end(const std::shared_ptr<Pass>& pass) {
  if (pass->ended) return;
  pass->ended = true;
  if (auto close = std::move(pass->close)) close();
  pass->done.finish(nullptr);
}

client::Future<void> LoadPasses::request(Body body) {
  auto self = shared_from_this();
  _reloadRequested = true;
  // Several requests can wait on one pass, so each checks again after waking: another may have
  // installed its pass first.
  while (_current) {
    auto previous = _current;
    auto joined = previous->done.join();
    co_await joined;
    if (_current == previous) _current.reset();
  }
  if (!_mounted) co_return;
  _reloadRequested = false;
  auto pass = std::make_shared<Pass>();
  _current = pass;
  ++started;
  if (showOverlay) pass->close = showOverlay();
  try {
    auto run = body();
    co_await run;
  } catch (const std::exception& e) {
    client::Line() << "Load failed: " << e.what();
  } catch (...) {
    client::Line() << "Load failed";
  }
  ++finished;
  end(pass);
  // A pass installed since by a waiter must stay.
  if (_current == pass) _current.reset();
}

void LoadPasses::dispose() {
  _mounted = false;
  if (_current) end(_current);
}

}  // namespace quillon::pages
