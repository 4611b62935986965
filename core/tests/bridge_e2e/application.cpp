/*
 * Receives what the library posts, files it by port and hands it to the tests waiting for it.
 * post() copies each message, stores it in State under one mutex and wakes the waiters; calls(),
 * released() and frame() sleep on the same condition until their port has what they want. Calls
 * also enter a queue that a detached thread empties, running the port's answerer and delivering
 * its bytes. Frame decodes the results, and World owns the simulated bus, which must be installed
 * before the library is used.
 */
#include "application.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include "api/hid/os_hid.h"

namespace quillon::e2e {
namespace {

// The size is checked here, so answer_loop() can read the call id at items[2] without checking
// again.
bool is_call(const Message& m) {
  return m.kind == QUILLON_MESSAGE_ARRAY && m.items.size() >= 3 &&
         m.items[0].kind == QUILLON_MESSAGE_INT64 && m.items[0].integer == 1;
}

bool is_release(const Message& m) {
  return m.kind == QUILLON_MESSAGE_ARRAY && m.items.size() == 2 &&
         m.items[0].kind == QUILLON_MESSAGE_INT64 && m.items[0].integer == 0 &&
         m.items[1].kind == QUILLON_MESSAGE_HOST_OBJECT;
}

}  // namespace

// A leading 0 marks a value, and the 1 after it is true; answer_error leads with 1 and puts the
// text after it.
Bytes answer_true() { return {0, 1}; }
Bytes answer_error(std::string_view s) { return cat({{1}, text(s)}); }

// The mutex guards the containers; next_port is atomic, so new_port() takes no lock.
struct Application::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<QuillonPort, std::deque<Message>> frames;
  std::map<QuillonPort, std::vector<Message>> calls;
  std::map<QuillonPort, std::vector<int64_t>> releases;
  std::map<QuillonPort, Answerer> answerers;
  std::deque<std::pair<QuillonPort, Message>> to_answer;
  std::atomic<QuillonPort> next_port{100};
};

Application::Application() : state_(std::make_shared<State>()) {
  // The detached thread keeps using this object, which holds because get() never deletes it.
  std::thread([this] { answer_loop(); }).detach();
}

Application& Application::get() {
  static auto* app = new Application();
  return *app;
}

void Application::bind() { bridge_store_post_function(&Application::post); }

QuillonPort Application::new_port() { return state_->next_port++; }

bool Application::post(QuillonPort port, QuillonMessage* message) {
  Message m = bridge::test::copy_message(*message);
  auto& s = *get().state_;
  {
    std::lock_guard lock(s.mutex);
    // A call on a port without an answerer fails this test and ends up among the frames.
    if (is_call(m) && s.answerers.contains(port)) {
      s.calls[port].push_back(m);
      s.to_answer.emplace_back(port, std::move(m));
    } else if (is_release(m)) {
      s.releases[port].push_back(m.items[1].integer);
    } else {
      s.frames[port].push_back(std::move(m));
    }
  }
  s.changed.notify_all();
  return true;
}

// The application's thread: one call after another, as an application's event loop.
void Application::answer_loop() {
  auto& s = *state_;
  for (;;) {
    Message call;
    Answerer answer;
    {
      std::unique_lock lock(s.mutex);
      s.changed.wait(lock, [&] { return !s.to_answer.empty(); });
      QuillonPort port = 0;
      std::tie(port, call) = std::move(s.to_answer.front());
      s.to_answer.pop_front();
      // The answerer is looked up when the call's turn comes, so set_answerer() also affects calls
      // already queued. It runs after the lock is dropped, because the library may post meanwhile
      // and post() takes the same mutex.
      answer = s.answerers[port];
    }
    std::optional<Bytes> bytes = answer ? answer(call) : std::nullopt;
    if (!bytes) continue;
    bridge_deliver_callback_output(static_cast<int32_t>(call.items[2].integer), bridge::test::library_buffer(*bytes),
                                   static_cast<int32_t>(bytes->size()),
                                   static_cast<int32_t>(bytes->size()));
  }
}

Callable Application::callable(Answerer answer, const void* object, std::optional<QuillonPort> port) {
  Callable c;
  c.port = port ? *port : new_port();
  // Set before the token exists, so no call through the token finds its port without an answerer.
  set_answerer(c.port, std::move(answer));
  static int anonymous = 0;
  c.token = bridge_host_handle_encode(const_cast<void*>(object ? object : &anonymous), c.port);
  EXPECT_NE(c.token, 0);
  return c;
}

void Application::set_answerer(QuillonPort port, Answerer answer) {
  std::lock_guard lock(state_->mutex);
  state_->answerers[port] = std::move(answer);
}

std::vector<Message> Application::calls(QuillonPort port, size_t count,
                                        std::chrono::milliseconds timeout) {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  // A count of 0 returns at once. After a timeout the calls so far are returned, so callers check
  // the size.
  s.changed.wait_for(lock, timeout, [&] { return s.calls[port].size() >= count; });
  return s.calls[port];
}

bool Application::released(QuillonPort port, int64_t token, std::chrono::milliseconds timeout) {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&] {
    for (const int64_t t : s.releases[port]) {
      if (t == token) return true;
    }
    return false;
  });
}

Bytes Application::frame(QuillonPort port, std::chrono::milliseconds timeout) {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  if (!s.changed.wait_for(lock, timeout, [&] { return !s.frames[port].empty(); })) {
    ADD_FAILURE() << "no reply on port " << port;
    return {};
  }
  Message m = std::move(s.frames[port].front());
  s.frames[port].pop_front();
  EXPECT_EQ(m.kind, QUILLON_MESSAGE_EXTERNAL_BYTES);
  return m.bytes;
}

Bytes Application::call(int32_t id, const Bytes& arguments) {
  // A fresh port for each call keeps its reply apart from the others.
  const QuillonPort port = new_port();
  const auto n = static_cast<int32_t>(arguments.size());
  bridge_dispatch_primary(id, port, bridge::test::library_buffer(arguments), n, n);
  return frame(port);
}

Bytes Application::call_sync(int32_t id, const Bytes& arguments) {
  const auto n = static_cast<int32_t>(arguments.size());
  const QuillonSyncResult r = bridge_dispatch_sync(id, bridge::test::library_buffer(arguments), n, n);
  Bytes out;
  // The bytes are copied out before the result is freed below.
  if (r.data && r.length > 0) out.assign(r.data, r.data + r.length);
  bridge_free_sync_result_bytes(r);
  return out;
}

Bytes some_u8(uint8_t value) { return {1, value}; }

void Frame::need(size_t n) {
  // at_ never passes the size, so the subtraction cannot wrap.
  if (bytes_.size() - at_ < n) {
    throw std::runtime_error("frame too short at " + std::to_string(at_) + ": " + hex(bytes_));
  }
}

uint8_t Frame::u8() {
  need(1);
  return bytes_[at_++];
}

uint32_t Frame::u32() {
  need(4);
  uint32_t v = 0;
  // Lowest byte first: 01 02 00 00 gives 0x0201, which is 513.
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
  at_ += 4;
  return v;
}

uint64_t Frame::u64() {
  need(8);
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
  at_ += 8;
  return v;
}

std::string Frame::text() {
  const uint32_t n = u32();
  need(n);
  std::string s(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
  at_ += n;
  return s;
}

uint64_t Frame::handle() {
  const uint64_t id = u64();
  // The figure after the id is read only to move past it; a handle takes 12 bytes.
  static_cast<void>(u32());
  return id;
}

Frame success(Bytes frame) {
  EXPECT_FALSE(frame.empty());
  if (!frame.empty()) {
    EXPECT_EQ(frame[0], 0) << "not a success: " << panic_text(frame).value_or(hex(frame));
  }
  Frame f(std::move(frame));
  if (!f.bytes().empty()) static_cast<void>(f.u8());
  return f;
}

std::optional<std::string> panic_text(const Bytes& frame) {
  // Five bytes are the least a panic frame can have: the action byte 3 and a four-byte text
  // length.
  if (frame.size() < 5 || frame[0] != 3) return std::nullopt;
  Frame f(frame);
  static_cast<void>(f.u8());
  return f.text();
}

World& World::get() {
  static auto* world = [] {
    auto* w = new World();
    w->bus = sim::SimHidBus::create();
    install_process_hid_backend(w->bus->backend());
    return w;
  }();
  return *world;
}

sim::SimKeyboard& World::plug(sim::Model model, const std::string& serial, size_t* number) {
  const size_t n = bus->plug(sim::SimKeyboard::config(model, serial));
  if (number) *number = n;
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  keyboards.push_back(std::make_unique<sim::SimKeyboard>(bus->interface(n, 0), model));
  return *keyboards.back();
}

std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace quillon::e2e
