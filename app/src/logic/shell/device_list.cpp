#include "logic/shell/device_list.h"

#include <algorithm>
#include <string>
#include <utility>

#include "bridge/diagnostics.h"

namespace quillon::shell {

using client::Future;

DeviceList& DeviceList::instance() {
  static DeviceList* list = new DeviceList;  // never destroyed: the library holds its callback
  return *list;
}

Future<void> DeviceList::init() {
  if (initialised_) co_return;
  initialised_ = true;
  // The library keeps the callback to the end of the process; a list that is gone by then
  // (a test's) is told nothing.
  connectionCallback_ = client::utility::createSafeCallbackU128Bool(model::bound(
      this,
      [this](client::DeviceId id, bool connected) { return onDeviceConnectionChanged(id, connected); },
      true));
  co_await client::device::subConnectionChanged(*connectionCallback_);
}

Future<bool> DeviceList::onDeviceConnectionChanged(client::DeviceId id, bool connected) {
  // The listeners as they are now: a listener may add or remove listeners.
  if (auto it = listeners_.find(id); it != listeners_.end()) {
    const auto entries = it->second;
    for (const auto& entry : entries) entry.listener(id, connected);
  }
  if (connected) {
    if (std::find(deviceList_.begin(), deviceList_.end(), id) == deviceList_.end()) {
      deviceList_.push_back(id);
    }
  } else {
    std::erase(deviceList_, id);
    listeners_.erase(id);
  }
  std::string line = "Devices:";
  for (const auto& d : deviceList_) line += " " + client::toDecimal(d);
  client::printLine(line);
  devices.set(deviceList_);
  return true;
}

DeviceList::ListenerId DeviceList::addDeviceConnectionListener(const client::DeviceId& device,
                                                               Listener listener) {
  const ListenerId id = nextId_++;
  listeners_[device].push_back(Entry{id, std::move(listener)});
  return id;
}

void DeviceList::removeDeviceConnectionListener(const client::DeviceId& device,
                                                ListenerId id) {
  auto it = listeners_.find(device);
  if (it == listeners_.end()) return;
  std::erase_if(it->second, [id](const Entry& e) { return e.id == id; });
  if (it->second.empty()) listeners_.erase(it);
}

size_t DeviceList::listenerCount(const client::DeviceId& device) const {
  auto it = listeners_.find(device);
  return it == listeners_.end() ? 0 : it->second.size();
}

}  // namespace quillon::shell
