/*
 * Binds the fake's symbols and completes the client's setup: the post function, then the host API,
 * which counts as installed only when the fake's scripted status is 0.
 */
#include "support/fake_api.h"

#include "bridge/ports.h"

namespace quillon::testing {

std::shared_ptr<client::CoreLibApiImpl> makeFakeApi() {
  auto opened = FakeCoreLibrary::get().open();
  auto binding = std::make_shared<client::LibraryBinding>(std::move(opened.source), opened.debug_text);
  auto api = std::make_shared<client::CoreLibApiImpl>(
      binding, client::CoreLibWire::fromExternalLibrary(binding));
  api->storePostFunction(&client::PortRegistry::postFunction);
  api->setHostApiInstalled(api->initHostApi(&client::callableHostApi()) == 0);
  return api;
}

}  // namespace quillon::testing
