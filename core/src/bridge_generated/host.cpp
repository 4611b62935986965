/*
 * Connects the library to the application's runtime: messages go out through a stored post
 * function, application objects are kept under numeric tokens, and a callback call blocks its
 * thread until it is answered. HeldCallable::call files a slot, posts a message with the slot's id
 * and waits; pending::deliver finds the slot by that id, fills it and wakes the call. Host state,
 * tokens and pending calls have separate locks, and the application's functions are called with
 * none of them held. The last shutdown callback closes the waiting slots, so their calls fail
 * instead of blocking for ever.
 */
#include "bridge_generated/host.h"

#include <atomic>
#include <cstdlib>
#include <limits>

#include "api/log.h"
#include "api/result.h"
#include "bridge_generated/wire_format.h"

namespace quillon::bridge {
namespace {

// The host calls this when it is done with bytes it accepted. The peer is the vector itself, so
// deleting it frees the bytes too, and the data pointer and size are not needed.
void release_external(void* peer, uint8_t*, size_t) {
  delete static_cast<std::vector<uint8_t>*>(peer);
}

// Post function, host API and the shutdown state: one lock, never destroyed.
struct HostState {
  std::mutex mutex;
  QuillonPostFunction post = nullptr;
  std::optional<QuillonHostApi> api;
  // Shutdown callbacks handed out and not yet called; the messaging goes down when this returns to
  // zero.
  int64_t shutdown_holders = 0;
  bool shut_down = false;
};

HostState& host_state() {
  static auto* state = new HostState();
  return *state;
}

struct TokenEntry {
  QuillonHostObject object;
  QuillonPort port;
  // Set while a HeldCallable owns the token; host_handle_drop then leaves the entry alone.
  bool taken = false;
};

struct Tokens {
  std::mutex mutex;
  std::unordered_map<int64_t, TokenEntry> entries;
  int64_t next = 1;
};

// Left allocated for good, so a call that arrives while static objects are being destroyed still
// finds a valid mutex and map.
Tokens& tokens() {
  static auto* t = new Tokens();
  return *t;
}

// The function pointer is copied under the lock and called after it, so a release function that
// calls back into the bridge does not deadlock on the host state.
void release_host_object(QuillonHostObject object) {
  void (*release)(QuillonHostObject) = nullptr;
  {
    auto& s = host_state();
    std::lock_guard lock(s.mutex);
    if (s.api) release = s.api->release_object;
  }
  if (release && object) release(object);
}

// One waiting callback call.
struct Slot {
  std::mutex mutex;
  std::condition_variable ready;
  // Filled at most once, because deliver takes the slot out of the map before it writes here.
  std::optional<OwnedBuffer> answer;
  bool closed = false;  // the application's messaging shut down
};

struct PendingCalls {
  std::mutex mutex;
  std::unordered_map<int32_t, std::shared_ptr<Slot>> slots;
  int32_t next = 1;
  bool shut_down = false;
};

PendingCalls& pending_calls() {
  static auto* p = new PendingCalls();
  return *p;
}

std::pair<int32_t, std::shared_ptr<Slot>> file_slot() {
  auto& p = pending_calls();
  auto slot = std::make_shared<Slot>();
  std::lock_guard lock(p.mutex);
  // Shutdown sets this flag and empties the map under the same lock, so a new call is either found
  // there by close_pending_calls or starts out closed here. The slot is not shared yet, so its own
  // lock is not needed.
  if (p.shut_down) slot->closed = true;
  for (size_t tries = 0;; ++tries) {
    // With n ids in use, n + 1 candidates in a row must include a free one. If 1 and 2 are waiting
    // and next is 1, the tries fail on 1 and 2 and succeed on 3.
    if (tries > p.slots.size()) throw Panic("no free callback call id");
    const int32_t id = p.next;
    p.next = id < std::numeric_limits<int32_t>::max() ? id + 1 : 1;
    if (p.slots.emplace(id, slot).second) return {id, slot};
  }
}

void remove_slot(int32_t id) {
  auto& p = pending_calls();
  std::lock_guard lock(p.mutex);
  p.slots.erase(id);
}

void close_pending_calls() {
  auto& p = pending_calls();
  std::vector<std::shared_ptr<Slot>> slots;
  {
    std::lock_guard lock(p.mutex);
    p.shut_down = true;
    // The slots are copied out so that their locks are taken after the map's lock is released. The
    // shared_ptr keeps a slot alive even if its call returns in the meantime.
    for (auto& [id, slot] : p.slots) slots.push_back(slot);
    p.slots.clear();
  }
  for (auto& slot : slots) {
    std::lock_guard lock(slot->mutex);
    slot->closed = true;
    slot->ready.notify_all();
  }
}

void shutdown_callback(void*) {
  auto& s = host_state();
  bool now_down = false;
  {
    std::lock_guard lock(s.mutex);
    if (s.shutdown_holders <= 0) {
      print_line("bridge shutdown callback called more often than it was handed out, ignored");
      return;
    }
    // With two callbacks handed out, the first call leaves 1 and changes nothing else; the second
    // reaches 0 and shuts the messaging down.
    if (--s.shutdown_holders == 0) {
      s.shut_down = true;
      now_down = true;
    }
  }
  if (now_down) close_pending_calls();
}

}  // namespace

OutMessage OutMessage::null() { return OutMessage(); }

OutMessage OutMessage::boolean(bool v) {
  OutMessage m;
  m.kind_ = QUILLON_MESSAGE_BOOL;
  m.bool_ = v;
  return m;
}

OutMessage OutMessage::int64(int64_t v) {
  OutMessage m;
  m.kind_ = QUILLON_MESSAGE_INT64;
  m.int_ = v;
  return m;
}

OutMessage OutMessage::real(double v) {
  OutMessage m;
  m.kind_ = QUILLON_MESSAGE_DOUBLE;
  m.real_ = v;
  return m;
}

OutMessage OutMessage::text(std::string v) {
  OutMessage m;
  m.kind_ = QUILLON_MESSAGE_TEXT;
  m.text_ = std::move(v);
  return m;
}

OutMessage OutMessage::external_bytes(std::vector<uint8_t> v) {
  OutMessage m;
  m.kind_ = QUILLON_MESSAGE_EXTERNAL_BYTES;
  // The vector lives on the heap so that the host can be given its address as the peer and later
  // delete it, independently of this message.
  m.external_ = std::make_unique<std::vector<uint8_t>>(std::move(v));
  return m;
}

OutMessage OutMessage::host_object(int64_t token) {
  OutMessage m;
  m.kind_ = QUILLON_MESSAGE_HOST_OBJECT;
  // Shares the integer field with int64 messages; the kind tells the two apart.
  m.int_ = token;
  return m;
}

OutMessage OutMessage::array(std::vector<OutMessage> items) {
  OutMessage m;
  m.kind_ = QUILLON_MESSAGE_ARRAY;
  m.items_ = std::move(items);
  return m;
}


// The C view of an OutMessage, valid while the view and the message live.
class MessageView {
 public:
  // Owns the arrays that the C structs point into. Growing this vector moves the pointers but not
  // the arrays, so addresses already handed out stay valid.
  std::vector<std::unique_ptr<QuillonMessage[]>> storage;
  std::vector<std::unique_ptr<std::vector<uint8_t>>*> externals;

  // Nested arrays are built by recursion. Text and bytes are pointed to, not copied, so the
  // message must not be moved or changed until the post function has returned.
  QuillonMessage build(OutMessage& m) {
    QuillonMessage out{};
    out.kind = m.kind_;
    switch (m.kind_) {
      case QUILLON_MESSAGE_BOOL: out.value.as_bool = m.bool_; break;
      case QUILLON_MESSAGE_INT64: out.value.as_int64 = m.int_; break;
      case QUILLON_MESSAGE_HOST_OBJECT: out.value.as_host_object = m.int_; break;
      case QUILLON_MESSAGE_DOUBLE: out.value.as_double = m.real_; break;
      case QUILLON_MESSAGE_TEXT:
        out.value.as_text.data = m.text_.data();
        out.value.as_text.length = m.text_.size();
        break;
      case QUILLON_MESSAGE_EXTERNAL_BYTES:
        out.value.as_external_bytes.data = m.external_->data();
        out.value.as_external_bytes.length = m.external_->size();
        out.value.as_external_bytes.peer = m.external_.get();
        out.value.as_external_bytes.release = &release_external;
        // Ownership stays with the message for now; this remembers which pointers to give up if
        // the host accepts.
        externals.push_back(&m.external_);
        break;
      case QUILLON_MESSAGE_ARRAY: {
        auto items = std::make_unique<QuillonMessage[]>(m.items_.size());
        for (size_t i = 0; i < m.items_.size(); ++i) items[i] = build(m.items_[i]);
        out.value.as_array.values = items.get();
        out.value.as_array.length = m.items_.size();
        storage.push_back(std::move(items));
        break;
      }
      default: break;
    }
    return out;
  }
};

bool post_message(QuillonPort port, OutMessage message) {

  QuillonPostFunction post = nullptr;
  bool down = false;
  {
    auto& s = host_state();
    std::lock_guard lock(s.mutex);
    post = s.post;
    down = s.shut_down;
  }
  // True keeps shutdown apart from a refused port: post_frame prints nothing, and
  // HeldCallable::call goes on to its wait, which the closing of its slot ends.
  if (down) return true;  // dropped; the message frees what it holds
  if (!post) {
    print_line("bridge: no post function stored, a message for port " + std::to_string(port) +
               " is dropped");
    return false;
  }
  MessageView b;
  QuillonMessage c = b.build(message);
  const bool accepted = post(port, &c);
  // release() gives up the pointer without deleting it, since the message would otherwise free
  // bytes the host now owns. After a refusal the message keeps them and frees them on return.
  if (accepted) {
    // The host owns the external bytes now and releases them through release_external.
    for (auto* external : b.externals) static_cast<void>(external->release());
  }
  return accepted;
}

void post_frame(QuillonPort port, std::vector<uint8_t> frame) {
  if (!post_message(port, OutMessage::external_bytes(std::move(frame)))) {
    print_line("bridge: port " + std::to_string(port) + " did not take a call's result");
  }
}

void store_post_function(QuillonPostFunction post) {
  // An application that binds the library again (a new runtime in the same process) starts
  // with live messaging.
  {
    auto& s = host_state();
    std::lock_guard lock(s.mutex);
    s.post = post;
    s.shut_down = false;
  }
  auto& p = pending_calls();
  std::lock_guard lock(p.mutex);
  p.shut_down = false;
}

intptr_t init_host_api(const QuillonHostApi* api) {
  if (!api) return 1;
  // A larger struct is accepted and its extra tail ignored. A smaller one is refused because the
  // copy below would read past its end.
  if (api->version != QUILLON_HOST_API_VERSION || api->size < sizeof(QuillonHostApi)) return 2;
  auto& s = host_state();
  std::lock_guard lock(s.mutex);
  s.api = *api;
  return 0;
}

QuillonShutdownCallback create_shutdown_callback() {
  auto& s = host_state();
  std::lock_guard lock(s.mutex);
  ++s.shutdown_holders;
  return &shutdown_callback;
}

int64_t host_handle_encode(QuillonHostObject object, QuillonPort port) {
  QuillonHostObject (*retain)(QuillonHostObject) = nullptr;
  {
    auto& s = host_state();
    std::lock_guard lock(s.mutex);
    if (s.api) retain = s.api->retain_object;
  }
  // The retained object may be a different pointer from the one passed in, so it is this one that
  // is stored and later released.
  QuillonHostObject held = retain ? retain(object) : object;
  auto& t = tokens();
  {
    std::lock_guard lock(t.mutex);
    for (size_t tries = 0; tries <= t.entries.size(); ++tries) {
      const int64_t token = t.next;
      t.next = token < std::numeric_limits<int64_t>::max() ? token + 1 : 1;
      if (t.entries.emplace(token, TokenEntry{held, port}).second) return token;
    }
  }
  // Every token is in use: the object goes back to the application, outside the lock.
  release_host_object(held);
  return 0;
}

// The entry stays and no reference is added, so the answer relies on the token's own reference and
// must not be used once the token is dropped.
QuillonHostObject host_handle_decode(int64_t token) {
  auto& t = tokens();
  std::lock_guard lock(t.mutex);
  const auto it = t.entries.find(token);
  return it == t.entries.end() ? nullptr : it->second.object;
}

void host_handle_drop(int64_t token) {
  QuillonHostObject object = nullptr;
  {
    auto& t = tokens();
    std::lock_guard lock(t.mutex);
    const auto it = t.entries.find(token);
    if (it == t.entries.end()) return;
    if (it->second.taken) {
      print_line("bridge_host_handle_drop: token " + std::to_string(token) +
                 " belongs to a library call, ignored");
      return;
    }
    object = it->second.object;
    t.entries.erase(it);
  }
  release_host_object(object);
}

HeldCallable HeldCallable::take(int64_t token) {
  auto& t = tokens();
  std::lock_guard lock(t.mutex);
  const auto it = t.entries.find(token);
  if (it == t.entries.end()) throw Panic("no application object with token " + std::to_string(token));
  if (it->second.taken) {
    throw Panic("the application object with token " + std::to_string(token) +
                " is already held by another call");
  }
  // From here the token has one owner: a second take fails, and the entry goes away through
  // let_go.
  it->second.taken = true;
  return HeldCallable(token);
}

HeldCallable& HeldCallable::operator=(HeldCallable&& other) noexcept {
  if (this != &other) {
    let_go();
    // Token 0 marks a HeldCallable that holds nothing, so the moved-from object's let_go does
    // nothing.
    token_ = std::exchange(other.token_, 0);
  }
  return *this;
}

void HeldCallable::let_go() noexcept {
  if (token_ == 0) return;
  const int64_t token = std::exchange(token_, 0);
  try {
    QuillonPort port = 0;
    QuillonHostObject object = nullptr;
    {
      auto& t = tokens();
      std::lock_guard lock(t.mutex);
      const auto it = t.entries.find(token);
      if (it == t.entries.end()) return;
      port = it->second.port;
      object = it->second.object;
      // The entry goes before the message is posted and the object released, so no later lookup
      // can reach an object that is on its way out.
      t.entries.erase(it);
    }
    std::vector<OutMessage> release;
    // The leading 0 marks a release, as [0, token]; a call starts with 1 instead.
    release.push_back(OutMessage::int64(0));
    release.push_back(OutMessage::host_object(token));
    post_message(port, OutMessage::array(std::move(release)));
    release_host_object(object);
  } catch (...) {
    // Nothing may unwind out of a destructor.
  }
}

bool HeldCallable::call(std::vector<OutMessage> arguments) const {
  QuillonPort port = 0;
  {
    auto& t = tokens();
    std::lock_guard lock(t.mutex);
    const auto it = t.entries.find(token_);
    if (it == t.entries.end()) throw Panic("the application object of a callback is gone");
    port = it->second.port;
  }
  auto filed = file_slot();
  const int32_t id = filed.first;
  const std::shared_ptr<Slot> slot = std::move(filed.second);
  std::vector<OutMessage> items;
  // The message is [1, token, call id, arguments...], so a call with two arguments has five items.
  // The application must send the call id back with its answer.
  items.push_back(OutMessage::int64(1));
  items.push_back(OutMessage::host_object(token_));
  items.push_back(OutMessage::int64(id));
  for (auto& a : arguments) items.push_back(std::move(a));
  if (!post_message(port, OutMessage::array(std::move(items)))) {
    // No answer will come for a refused message, so the slot would otherwise stay in the map and
    // keep its id in use.
    remove_slot(id);
    throw Panic("the application's port " + std::to_string(port) + " did not take callback call " +
                std::to_string(id));
  }
  std::optional<OwnedBuffer> answer;
  {
    std::unique_lock lock(slot->mutex);
    // The condition is checked before sleeping, so an answer that came between the post and this
    // line is not missed, and a spurious wakeup goes back to waiting.
    slot->ready.wait(lock, [&] { return slot->answer.has_value() || slot->closed; });
    answer = std::move(slot->answer);
  }
  if (!answer) {
    // A slot filed after shutdown is still in the map. One closed by close_pending_calls is
    // already gone, and erasing it again does nothing.
    remove_slot(id);
    throw Panic("the application shut down before it answered callback call " + std::to_string(id));
  }
  return decode_callback_answer(answer->data(), static_cast<size_t>(answer->length()));
}

OwnedBuffer& OwnedBuffer::operator=(OwnedBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    length_ = other.length_;
  }
  return *this;
}

OwnedBuffer::~OwnedBuffer() { std::free(data_); }

namespace pending {

// The id that file_slot will try first; a call that still waits under it makes file_slot move on.
int32_t next_call_id() {
  auto& p = pending_calls();
  std::lock_guard lock(p.mutex);
  return p.next;
}

bool deliver(int32_t id, OwnedBuffer answer) {
  std::shared_ptr<Slot> slot;
  {
    auto& p = pending_calls();
    std::lock_guard lock(p.mutex);
    const auto it = p.slots.find(id);
    if (it == p.slots.end()) return false;  // the answer is freed on return
    slot = std::move(it->second);
    // A second answer with the same id finds no slot and is refused. The local shared_ptr keeps
    // the slot alive until the waiting call has been notified.
    p.slots.erase(it);
  }
  std::lock_guard lock(slot->mutex);
  slot->answer = std::move(answer);
  slot->ready.notify_all();
  return true;
}

size_t waiting() {
  auto& p = pending_calls();
  std::lock_guard lock(p.mutex);
  return p.slots.size();
}

}  // namespace pending

// Reads an action byte, then one byte for success, where anything but 0 is true, or a text for an
// error. An error answer becomes a Panic, which HeldCallable::call passes on to its caller.
bool decode_callback_answer(const uint8_t* data, size_t length) {
  Reader r(data, length);
  if (length == 0) throw Panic("a callback answered with an empty buffer");
  const uint8_t action = r.u8();
  if (action == static_cast<uint8_t>(Action::success)) {
    const bool value = r.u8() != 0;
    r.finish();
    return value;
  }
  if (action == static_cast<uint8_t>(Action::error)) {
    std::string message = r.text();
    r.finish();
    throw Panic("a callback was not expected to fail: " + message);
  }
  throw Panic("a callback answered with the unknown action " + std::to_string(action));
}

}  // namespace quillon::bridge
