/*
 * Prepares the process for bridge tests and lets them create, count, read and write handles by
 * type name. The global environment installs a simulated HID bus and a post function that collects
 * messages and answers callback calls on registered ports. The helpers taking a type name go
 * through with_type, which turns the run-time string into a C++ type and runs a template lambda
 * for it. Record contents are reached through the bridge's own exports, so reference counts
 * matter: a call uses up one count of each handle passed to it, and a handle needed afterwards is
 * retained first.
 */
#include "wire_fixture.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <type_traits>

#include "api/hid/os_hid.h"
#include "api/veyra_device/structures/record.h"
#include "bridge_generated/codecs.h"
#include "bridge_generated/host.h"

namespace quillon::bridge::test {
namespace {

// Allocated once and never freed, so the bus stays usable while other statics are destroyed at
// exit.
std::shared_ptr<sim::SimHidBus>& bus_slot() {
  static auto* bus = new std::shared_ptr<sim::SimHidBus>();
  return *bus;
}

struct AnsweringPorts {
  std::mutex mutex;
  std::set<QuillonPort> ports;
};
AnsweringPorts& answering() {
  static auto* a = new AnsweringPorts();
  return *a;
}

// Answers only arrays of three or more items that start with the integer 1, with the call id in
// item 2. The id is copied out before the message is handed to collect_post, and the lock is
// released before the answer is delivered.
bool answering_post(QuillonPort port, QuillonMessage* message) {
  bool answer = false;
  int64_t call_id = 0;
  if (message->kind == QUILLON_MESSAGE_ARRAY && message->value.as_array.length >= 3) {
    const QuillonMessage* items = message->value.as_array.values;
    if (items[0].kind == QUILLON_MESSAGE_INT64 && items[0].value.as_int64 == 1) {
      auto& a = answering();
      std::lock_guard lock(a.mutex);
      answer = a.ports.count(port) != 0;
      call_id = items[2].value.as_int64;
    }
  }
  const bool accepted = collect_post(port, message);
  if (answer) {
    // The waiting call filed its slot before it posted: the answer finds it.
    const Bytes yes{0, 1};
    // Both lengths are the size of the two-byte answer and must change with it.
    bridge_deliver_callback_output(static_cast<int32_t>(call_id), library_buffer(yes), 2, 2);
  }
  return accepted;
}

// The process's HID layer is the simulated bus; nothing captures the desktop's input.
class WireEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::unsetenv("DISPLAY");
    // The slot has to be filled before backend() is called on it.
    bus_slot() = sim::SimHidBus::create();
    install_process_hid_backend(bus_slot()->backend());
    bridge_store_post_function(&answering_post);
  }
};

// Registered during static initialisation, so it is in place before the tests run; GoogleTest owns
// the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WireEnvironment);

// Only its address is used, and static storage keeps that valid for the whole run.
int fresh_object = 0;  // the application object behind fresh callback objects

template <class T>
T fresh_value(QuillonPort port) {
  // The first matching branch wins, and the last one needs a default constructor. A new handle
  // type that fits none of the others must have one or get its own branch here.
  if constexpr (std::is_constructible_v<T, HeldCallable>) {
    return T(HeldCallable::take(bridge_host_handle_encode(&fresh_object, port)));
  } else if constexpr (std::is_same_v<T, RwBytes>) {
    return RwBytes::new_(Bytes(1100, 0));
  } else if constexpr (std::is_base_of_v<RecordView, T>) {
    return T(RwBytes::new_(Bytes(1100, 0)));
  } else if constexpr (std::is_same_v<T, ReportDecoderHandle>) {
    return ReportDecoderHandle{std::make_shared<ReportDecoder>(
        parse_device_id(kNoKeyboard), ReportDecoder::BroadcastHandler{})};
  } else if constexpr (std::is_same_v<T, Vecu8>) {
    return Vecu8{Bytes{1, 2, 3}};
  } else {
    return T{};
  }
}

template <class F, class... T>
void with_type(std::string_view name, F&& f, HandleTypeList<T...>) {
  // The fold stops at the first matching name, but f is instantiated for every listed type. Its
  // body must therefore compile for all of them, which is why callers branch with if constexpr.
  const bool found = ((HandleTraits<T>::kName == name ? (f.template operator()<T>(), true) : false) || ...);
  if (!found) ADD_FAILURE() << "no handle type " << name;
}

template <class F>
void with_type(std::string_view name, F&& f) {
  with_type(name, std::forward<F>(f), AllHandleTypes{});
}

}  // namespace

sim::SimHidBus& wire_bus() { return *bus_slot(); }

QuillonPort answering_port() {
  const QuillonPort port = new_port();
  auto& a = answering();
  // The post function reads this set under the same mutex, possibly from another thread.
  std::lock_guard lock(a.mutex);
  a.ports.insert(port);
  return port;
}

void answer_call(const Posted& call, const Bytes& answer) {
  // A failed assertion returns from this helper only; the calling test carries on.
  ASSERT_EQ(call.kind, QUILLON_MESSAGE_ARRAY);
  ASSERT_GE(call.items.size(), 3u);
  bridge_deliver_callback_output(static_cast<int32_t>(call.items[2].integer), library_buffer(answer),
                                 static_cast<int32_t>(answer.size()),
                                 static_cast<int32_t>(answer.size()));
}

uint64_t fresh_handle(std::string_view type, QuillonPort port) {
  uint64_t id = 0;
  // An unknown type name records a failure and leaves id at 0.
  with_type(type, [&]<class T>() { id = new_handle<T>(fresh_value<T>(port)); });
  return id;
}

void release_named(std::string_view type, uint64_t id) {
  with_type(type, [&]<class T>() { handle_table<T>().release(id); });
}

void retain_named(std::string_view type, uint64_t id) {
  with_type(type, [&]<class T>() { handle_table<T>().retain(id); });
}

uint64_t record_handle(std::string_view type, const Bytes& bytes) {
  uint64_t id = 0;
  with_type(type, [&]<class T>() {
    if constexpr (std::is_same_v<T, RwBytes>) {
      id = new_handle<T>(RwBytes::new_(bytes));
    } else if constexpr (std::is_base_of_v<RecordView, T>) {
      id = new_handle<T>(T(RwBytes::new_(bytes)));
    } else {
      // For types that are neither RwBytes nor a RecordView, `bytes` is ignored and a fresh value
      // is made.
      id = new_handle<T>(fresh_value<T>(new_port()));
    }
  });
  return id;
}

namespace {

// A new RwBytes handle over the view of record `id`.
uint64_t view_of(std::string_view type, uint64_t id) {
  if (type == "RwBytes") {
    retain_named(type, id);
    return handle_of(call_sync(function_id("RwBytes", "RwBytes_deep_clone"), handle_arg(id)));
  }
  for (const auto& f : table::kFunctions) {
    // The view read is looked up by owning type and name suffix, so a record type needs such an
    // export in the table to be inspected here.
    if (f.handle == type && f.name.ends_with("_auto_accessor_get_bytes")) {
      retain_named(type, id);
      return handle_of(call_sync(f.id, handle_arg(id)));
    }
  }
  ADD_FAILURE() << type << " has no view read";
  return 0;
}

}  // namespace

Bytes view_bytes(std::string_view type, uint64_t id) {
  const uint64_t view = view_of(type, id);
  // The view is passed without a retain, so its only count goes with the call and nothing is
  // released afterwards.
  const Bytes frame = call_sync(function_id("RwBytes_into_vec"), handle_arg(view));
  Reader r(frame.data(), frame.size());
  if (frame.empty() || r.u8() != 0) {
    ADD_FAILURE() << "into_vec answered " << hex(frame);
    return {};
  }
  Bytes bytes = r.bytes();
  r.finish();
  return bytes;
}

void write_view_byte(std::string_view type, uint64_t id, uint64_t offset, uint8_t value) {
  // An RwBytes is written itself; a record through a view that shares its buffer.
  const uint64_t view = type == "RwBytes" ? id : view_of(type, id);
  // The call uses up this extra count. The original one remains, to be released below for a
  // temporary view or left with the caller for an RwBytes.
  retain_named("RwBytes", view);
  const Bytes frame =
      call_sync(function_id("RwBytes_u8"), cat({handle_arg(view), le(offset, 8), {1, value}}));
  // The written value is read back: writing 0xEE must answer 0 for success, 1 for present, then
  // 0xEE.
  EXPECT_EQ(frame, (Bytes{0, 1, value}));
  if (view != id) release_named("RwBytes", view);
}

std::optional<int32_t> count_named(std::string_view type, uint64_t id) {
  std::optional<int32_t> count;
  with_type(type, [&]<class T>() { count = handle_table<T>().count(id); });
  return count;
}

void WireTest::SetUp() {
  BridgeTest::SetUp();
  // Stored after the base set-up, so answering_post is in force for each test whatever that step
  // leaves installed.
  bridge_store_post_function(&answering_post);
}

}  // namespace quillon::bridge::test
