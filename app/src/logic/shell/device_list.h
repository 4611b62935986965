// DeviceList: the connected keyboards as the device library reports them.
//
// The library calls one connection callback for every keyboard already present when the
// subscription is made and for every later addition and removal; the list turns those reports
// into an observable list of device ids (`devices`) and into per-keyboard notifications
// (addDeviceConnectionListener). A keyboard reported connected twice is listed once.
//
// One list for the process (instance()); separate lists for tests. Everything runs on the
// event loop's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "bridge/core_lib.h"
#include "device/continuation.h"
#include "device/state_data.h"

namespace quillon::shell {

class DeviceList : public QObject {
 public:
  using Listener = std::function<void(const client::DeviceId& device, bool connected)>;
  using ListenerId = uint64_t;

  static DeviceList& instance();

  DeviceList() = default;
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  // The first call subscribes the connection callback with the device layer and completes
  // when the library took it; later calls complete at once.
  client::Future<void> init();
  bool initialised() const { return initialised_; }

  // One connection report: the listeners of the keyboard hear it first (in the order they
  // were added), then the list changes and `devices` is set. Always answers true.
  client::Future<bool> onDeviceConnectionChanged(client::DeviceId id, bool connected);

  // Adds a listener of one keyboard's reports; it is dropped after the keyboard's
  // disconnection report. The same function may be added more than once.
  ListenerId addDeviceConnectionListener(const client::DeviceId& device, Listener listener);
  // Removes one listener (nothing when it is gone already).
  void removeDeviceConnectionListener(const client::DeviceId& device, ListenerId id);
  size_t listenerCount(const client::DeviceId& device) const;

  // The connected keyboards in the order of their connection reports; set on every report.
  model::StateData<std::vector<client::DeviceId>> devices{std::vector<client::DeviceId>{}};

  const std::vector<client::DeviceId>& list() const { return deviceList_; }

 private:
  struct Entry {
    ListenerId id;
    Listener listener;
  };
  std::vector<client::DeviceId> deviceList_;
  std::map<client::DeviceId, std::vector<Entry>> listeners_;
  std::shared_ptr<client::SafeCallback2U128Bool> connectionCallback_;
  bool initialised_ = false;
  ListenerId nextId_ = 1;
};

}  // namespace quillon::shell
