// The device table on the simulated bus: finding keyboards, one id per keyboard, plugging,
// unplugging and replugging, the filter, and the look-ups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hid/hid_fixture.h"

namespace quillon::test {
namespace {

using ::testing::HasSubstr;
using Event = ConnectionRecorder::Event;

using DeviceTable = HidFixture;

TEST_F(DeviceTable, PluggedKeyboardIsListedOnceWithItsReports) {
  // Subscribing while the table is still empty keeps the first calls of a new subscriber out of
  // the record, so the single event below can only be the arrival.
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  plug("A");
  refresh();
  const DeviceId id = only_id();
  EXPECT_EQ(connections.events(), (std::vector<Event>{{id, true}}));
  EXPECT_TRUE(host->device_available(id));

  const HidDevice device{id};
  EXPECT_EQ(device.vid(*host).value(), 0x3710);
  EXPECT_EQ(device.pid(*host).value(), 0x2404);
  EXPECT_EQ(device.get_product_name(*host).value(), std::optional<std::string>("Sim Keyboard"));
  EXPECT_TRUE(device.has_report_id(0x21, *host));
  EXPECT_TRUE(device.has_report_id(0x22, *host));
  EXPECT_FALSE(device.has_report_id(0x02, *host));
  const auto collections = device.get_collections(*host).value();
  // The list is checked by position, so its order counts too: the 64-byte report comes first, then
  // the 1024-byte one.
  ASSERT_EQ(collections.output_reports.size(), 2u);
  EXPECT_EQ(collections.output_reports[0].size, 64u);
  EXPECT_EQ(collections.output_reports[1].size, 1024u);
  EXPECT_EQ(collections.input_reports.size(), 2u);

  // A second pass over an unchanged bus opens and adds nothing.
  const auto iface = bus->interface(0, 0);
  // open_count adds up opens over time, while open_now counts the handles open at the moment; a
  // second open by the next pass would show here as 2.
  EXPECT_EQ(iface->open_count(), 1u);
  refresh();
  EXPECT_EQ(iface->open_count(), 1u);
  EXPECT_EQ(connections.events().size(), 1u);
  EXPECT_EQ(host->list_device_ids().size(), 1u);
}

TEST_F(DeviceTable, InterfacesOfOneKeyboardShareOneId) {
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  // Only two of these three interfaces are usable: the boot keyboard one gets no reader. With the
  // single interface of B that makes the 3 readers expected below.
  plug("A", {sim::InterfaceConfig{}, interface_with(sim::bootloader_descriptor()),
             interface_with(sim::boot_keyboard_descriptor())});
  plug("B");
  refresh();
  ASSERT_EQ(host->list_device_ids().size(), 2u);
  ASSERT_EQ(connections.events().size(), 2u) << "one notification per keyboard";
  DeviceId a{};
  // Nothing here fixes which keyboard is announced first, so A is recognised by report 0x02, which
  // only its bootloader interface has.
  for (const auto& e : connections.events()) {
    if (HidDevice{e.id}.has_report_id(0x02, *host)) a = e.id;
  }
  EXPECT_TRUE(HidDevice{a}.has_report_id(0x21, *host)) << "both interfaces under one id";
  // Two output reports come from the default interface and one from the bootloader interface,
  // merged under the same id.
  EXPECT_EQ(HidDevice{a}.get_collections(*host)->output_reports.size(), 3u);
  EXPECT_EQ(host->running_reader_count(), 3u) << "one reader per usable interface";

  // An extra usable interface that shows up later joins the known keyboard.
  bus->add_interface(0, interface_with(sim::vendor_descriptor({{0x30, 7, 7, 0}, {0x22, 0, 1023, 0}})));
  refresh();
  EXPECT_EQ(host->list_device_ids().size(), 2u);
  EXPECT_EQ(connections.events().size(), 2u);
  // Report 0x30 exists only on the added interface, so finding it under the old id proves the
  // merge; 0x22 was there before and would prove nothing.
  EXPECT_TRUE(host->device_has_report_id(a, 0x30).value());
}

TEST_F(DeviceTable, UnusableInterfacesAreExaminedOnEveryPassAndClosed) {
  plug("A", {interface_with(sim::boot_keyboard_descriptor())});
  refresh();
  refresh();
  EXPECT_TRUE(host->list_device_ids().empty());
  const auto iface = bus->interface(0, 0);
  // An unusable interface leaves no entry behind that would let the next pass skip it, so two
  // passes mean two opens. Each open is closed again, hence open_now is 0.
  EXPECT_EQ(iface->open_count(), 2u);
  EXPECT_EQ(iface->open_now(), 0u);
}

TEST_F(DeviceTable, InterfacesThatCannotBeAddedAreTriedAgain) {
  struct Case {
    const char* name;
    std::function<void(sim::SimInterface&, bool)> fault;
    const char* line;
  };
  const Case cases[] = {
      {"open fails", [](sim::SimInterface& i, bool on) { i.set_open_fault(on); }, "Failed to open device"},
      {"descriptor fails", [](sim::SimInterface& i, bool on) { i.set_descriptor_fault(on); },
       "Failed to get report descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own bus and host, so that interface(0, 0) is the keyboard plugged in this
    // round and nothing listed earlier hides a failure.
    bus = sim::SimHidBus::create();
    host = std::make_unique<HidHost>(bus->backend(), fast_timings());
    ASSERT_TRUE(host->start_library().ok());
    plug("A");
    const auto iface = bus->interface(0, 0);
    c.fault(*iface, true);
    testing::internal::CaptureStdout();
    // refresh() asserts that the pass succeeded. An interface that cannot be added is therefore
    // only logged and must not turn into an error of the whole pass.
    refresh();
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr(std::string("Failed to add device: HidError { details: \"") + c.line + "\" }"));
    EXPECT_TRUE(host->list_device_ids().empty());
    // The failure must not be remembered: once the fault is gone, the next pass has to list the
    // same interface without a replug.
    c.fault(*iface, false);
    refresh();
    EXPECT_EQ(host->list_device_ids().size(), 1u);
  }
}

TEST_F(DeviceTable, MalformedDescriptorIsRefused) {
  plug("A", {interface_with({0x85, 0x21, 0x75, 0x08, 0x96, 0xFF, 0xFF, 0x91, 0x02})});
  testing::internal::CaptureStdout();
  refresh();
  // The pass still returns ok, as refresh() asserts, so the refusal is visible only in this log
  // line and in the empty table.
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("Failed to add device: HidError { details: \"Failed to parse report descriptor\" }"));
  EXPECT_TRUE(host->list_device_ids().empty());
}

TEST_F(DeviceTable, SerialNumbers) {
  sim::KeyboardConfig none;
  none.serial_number = std::nullopt;
  // The config goes to the bus directly because plug() takes a string and so cannot express a
  // missing serial number.
  bus->plug(none);
  testing::internal::CaptureStdout();
  refresh();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Device without serial number"));
  EXPECT_EQ(bus->interface(0, 0)->open_count(), 0u) << "never opened";
  EXPECT_TRUE(host->list_device_ids().empty());

  // An empty serial number is a serial number: both keyboards become one.
  plug("");
  plug("");
  refresh();
  EXPECT_EQ(host->list_device_ids().size(), 1u);
  // One id but two readers, one for each physical keyboard; the keyboard without a serial number
  // is still plugged in and adds neither.
  EXPECT_EQ(host->running_reader_count(), 2u);
}

TEST_F(DeviceTable, UnplugRemovesTheKeyboardAndReplugGivesANewId) {
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  plug("A", {sim::InterfaceConfig{}, interface_with(sim::bootloader_descriptor())});
  refresh();
  const DeviceId first = only_id();

  bus->unplug(0);
  // The first event was the arrival, so a count of 2 means that the removal has been heard. It
  // comes from a reader thread and has to be waited for.
  ASSERT_TRUE(connections.wait_for_count(2));
  EXPECT_EQ(connections.events()[1], (Event{first, false}));
  // Both readers must have ended before the events are counted again; otherwise a second removal
  // notice could still arrive after the check.
  ASSERT_TRUE(eventually([&] { return host->running_reader_count() == 0; }));
  EXPECT_EQ(connections.events().size(), 2u) << "the second reader finds nothing to remove";
  EXPECT_FALSE(host->device_available(first));
  EXPECT_TRUE(eventually([&] { return bus->interface(0, 0)->open_now() == 0; })) << "closed";

  const HidDevice old{first};
  EXPECT_EQ(host->device_vendor_id(first).error().details, "Device not found");
  EXPECT_EQ(host->device_collections(first).error().details, "Device not found");
  // The report id look-up words its error differently from the other look-ups, and HidDevice below
  // returns the host's whole error formatted into its own details.
  EXPECT_EQ(host->device_has_report_id(first, 0x21).error().details, "Device not found in device list");
  EXPECT_EQ(old.pid(*host).error().details, "HidError { details: \"Device not found\" }");

  plug("A");
  refresh();
  // The serial number is the same as before, so the new id shows that removal also drops the link
  // between serial number and id.
  const DeviceId second = only_id();
  EXPECT_NE(second, first);
  EXPECT_EQ(connections.events().back(), (Event{second, true}));
}

TEST_F(DeviceTable, ReaderWithoutProtocolReportsEndsAlone) {
  // Output 0x21 makes the interface usable; its only input report is 0x30.
  plug("A", {interface_with(sim::vendor_descriptor({{0x21, 0, 63, 0}, {0x30, 7, 0, 0}}))});
  refresh();
  const DeviceId id = only_id();
  bus->interface(0, 0)->set_read_fault(true);
  ASSERT_TRUE(eventually([&] { return host->running_reader_count() == 0; }));
  // Unlike the unplugged keyboard's readers, this one ends without removing the keyboard, which
  // stays listed with no reader at all.
  EXPECT_TRUE(host->device_available(id));
}

TEST_F(DeviceTable, RemoveDevice) {
  ASSERT_TRUE(host->sub_connection_changed(connections.listener()).ok());
  testing::internal::CaptureStdout();
  // An unknown id is no error: the call succeeds with the value false, logs a line and notifies
  // nobody.
  EXPECT_FALSE(host->remove_device(DeviceId{1, 2}).value());
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Device not found"));
  EXPECT_TRUE(connections.events().empty());

  plug("A");
  refresh();
  const DeviceId id = only_id();
  EXPECT_TRUE(host->remove_device(id).value());
  // There is no wait here because remove_device calls the listeners before it returns; only the
  // readers stop later, on their own threads.
  EXPECT_EQ(connections.events().back(), (Event{id, false}));
  EXPECT_TRUE(eventually([&] { return host->running_reader_count() == 0; })) << "readers stop";
  // The serial number was forgotten: the same keyboard comes back with a new id.
  refresh();
  EXPECT_NE(only_id(), id);
}

TEST_F(DeviceTable, Filter) {
  EXPECT_EQ(host->filters(), (std::vector<VidPidFilter>{{0x3710, std::nullopt}}));
  sim::KeyboardConfig other;
  other.vendor_id = 0x1234;
  other.serial_number = "other";
  bus->plug(other);
  plug("A");
  refresh();
  EXPECT_EQ(host->list_device_ids().size(), 1u);
  // Index 0 is the other vendor's keyboard, since it was plugged first.
  EXPECT_EQ(bus->interface(0, 0)->open_count(), 0u) << "other vendors are never opened";

  // Vendor 0 would match every HID device of the machine.
  const auto refused = hid_api::request_device({{0, std::nullopt}}, *host);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), HasSubstr("HidError { details: "));
  // A refused request leaves the previous filter in force.
  EXPECT_EQ(host->filters().size(), 1u);

  // A product filter; a keyboard already listed stays.
  auto answered = hid_api::request_device({{0x1234, 0x9999}}, *host);
  ASSERT_TRUE(answered.ok());
  // The answer is empty although A is listed, because A has vendor 0x3710. The other keyboard has
  // the right vendor but not product 0x9999, so the pass below does not add it either.
  EXPECT_TRUE(answered->empty());
  refresh();
  EXPECT_EQ(host->list_device_ids().size(), 1u);
  ASSERT_TRUE(hid_api::request_device({{0x1234, std::nullopt}}, *host).ok());
  refresh();
  EXPECT_EQ(host->list_device_ids().size(), 2u);

  // No filter: later keyboards are not found.
  ASSERT_TRUE(hid_api::request_device({}, *host).ok());
  plug("B");
  refresh();
  EXPECT_EQ(host->list_device_ids().size(), 2u);
}

TEST_F(DeviceTable, LibraryHandle) {
  // Without a started library a pass fails.
  HidHost idle(bus->backend(), fast_timings());
  EXPECT_EQ(idle.refresh_now().error().details, "HidApi is not initialized");
  // is_supported does not tell whether the library was started: this idle host passes, while the
  // host whose start failed does not.
  EXPECT_TRUE(hid_api::is_supported(idle));

  bus->set_init_fault(true);
  HidHost failing(bus->backend(), fast_timings());
  testing::internal::CaptureStdout();
  // init_app hands no error back here; the failure shows only as two log lines, first the cause
  // from the backend, then the wrapped error.
  hid_api::init_app(failing);
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("Failed to create HidApi: sim: HID library unavailable"));
  EXPECT_THAT(out, HasSubstr("hid_api init failed: HidError { details: \"Failed to create HidApi\" }"));
  EXPECT_FALSE(hid_api::is_supported(failing));
  // The fault belongs to the shared bus, so it has to be cleared before the fixture's host starts
  // its library again below.
  bus->set_init_fault(false);

  // Replacing the handle stops the old library use.
  EXPECT_EQ(bus->library_users(), 1);
  ASSERT_TRUE(host->start_library().ok());
  EXPECT_EQ(bus->library_users(), 1);
  // TearDown resets the pointer again, which does nothing on an empty one.
  host.reset();
  EXPECT_EQ(bus->library_users(), 0);
}

TEST_F(DeviceTable, LaterInterfaceWithTheSameOutputIdServesWrites) {
  plug("A", {sim::InterfaceConfig{}, sim::InterfaceConfig{}});
  refresh();
  const DeviceId id = only_id();
  ASSERT_TRUE(host->write_report(id, {0x21, 1}).ok());
  const auto first = bus->interface(0, 0);
  const auto second = bus->interface(0, 1);
  // The sum is checked first: the report must go out exactly once, not once per interface that
  // declares 0x21.
  EXPECT_EQ(first->write_count() + second->write_count(), 1u);
  EXPECT_EQ(second->write_count(), 1u) << "the interface added last";
}

}  // namespace
}  // namespace quillon::test
