/*
 * Carries test calls through the bridge exports and gathers what comes back. Arguments are built
 * as byte vectors and copied into library buffers. A synchronous call answers with its frame
 * directly, while a primary call answers on a fresh port. Posts may arrive on another thread, so
 * collect_post copies them into one mutex-guarded map of queues, from which take_posts drains a
 * port. BridgeTest has to install collect_post before the first call that replies by posting.
 */
#include "bridge_fixture.h"

#include <atomic>

namespace quillon::bridge::test {
namespace {

struct Queues {
  std::mutex mutex;
  std::condition_variable posted;
  std::map<QuillonPort, std::deque<Posted>> by_port;
};

Queues& queues() {
  // Never deleted, so a library thread that still posts while the process exits finds a live mutex
  // and map.
  static auto* q = new Queues();
  return *q;
}

}  // namespace

Posted copy_message(const QuillonMessage& m) {
  Posted p;
  p.kind = m.kind;
  switch (m.kind) {
    case QUILLON_MESSAGE_BOOL: p.boolean = m.value.as_bool; break;
    case QUILLON_MESSAGE_INT64: p.integer = m.value.as_int64; break;
    case QUILLON_MESSAGE_HOST_OBJECT: p.integer = m.value.as_host_object; break;
    case QUILLON_MESSAGE_DOUBLE: p.real = m.value.as_double; break;
    case QUILLON_MESSAGE_TEXT: p.text.assign(m.value.as_text.data, m.value.as_text.length); break;
    case QUILLON_MESSAGE_BYTES:
      p.bytes.assign(m.value.as_bytes.data, m.value.as_bytes.data + m.value.as_bytes.length);
      break;
    case QUILLON_MESSAGE_EXTERNAL_BYTES: {
      const auto& e = m.value.as_external_bytes;
      // The copy has to come before release, which gives the bytes back to their owner; e.data
      // must not be read afterwards.
      p.bytes.assign(e.data, e.data + e.length);
      e.release(e.peer, e.data, e.length);
      break;
    }
    case QUILLON_MESSAGE_ARRAY:
      for (size_t i = 0; i < m.value.as_array.length; ++i) {
        p.items.push_back(copy_message(m.value.as_array.values[i]));
      }
      break;
    default: break;
  }
  return p;
}

int32_t function_id(std::string_view owner, std::string_view name) {
  for (const auto& f : table::kFunctions) {
    if (f.owner == owner && f.name == name) return f.id;
  }
  ADD_FAILURE() << "no function " << owner << " " << name;
  return 0;
}

int32_t function_id(std::string_view name) {
  int32_t found = 0;
  for (const auto& f : table::kFunctions) {
    if (f.name == name) {
      // Zero doubles as "not found yet", so a second match fails here; the id returned is then
      // that of the last match.
      EXPECT_EQ(found, 0) << name << " is not unique";
      found = f.id;
    }
  }
  EXPECT_NE(found, 0) << "no function " << name;
  return found;
}

const table::FunctionInfo& function_info(int32_t id) {
  for (const auto& f : table::kFunctions) {
    if (f.id == id) return f;
  }
  ADD_FAILURE() << "no function with id " << id;
  return table::kFunctions[0];
}

uint8_t* library_buffer(const Bytes& bytes) {
  uint8_t* buffer = bridge_byte_buffer_new(static_cast<int32_t>(bytes.size()));
  // An empty vector may have a null data(), which memcpy does not accept even for zero bytes.
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return buffer;
}

Bytes call_sync(int32_t id, const Bytes& arguments) {
  return call_sync(id, arguments, static_cast<int32_t>(arguments.size()));
}

// Pads the arguments with zero bytes up to `capacity` but still passes their own size as the data
// length. Three argument bytes with capacity 8 give an 8-byte buffer and length 3.
Bytes call_sync(int32_t id, const Bytes& arguments, int32_t capacity) {
  Bytes sized = arguments;
  sized.resize(static_cast<size_t>(capacity));
  uint8_t* buffer = library_buffer(sized);
  const QuillonSyncResult r =
      bridge_dispatch_sync(id, buffer, capacity, static_cast<int32_t>(arguments.size()));
  Bytes out;
  // The frame is copied out first, because the next call frees the memory behind r.data.
  if (r.data && r.length > 0) out.assign(r.data, r.data + r.length);
  bridge_free_sync_result_bytes(r);
  return out;
}

bool collect_post(QuillonPort port, QuillonMessage* message) {
  if (port < 0) return false;
  Posted p = copy_message(*message);
  auto& q = queues();
  {
    std::lock_guard lock(q.mutex);
    q.by_port[port].push_back(std::move(p));
  }
  // One condition variable serves all ports, so every waiter is woken and checks its own queue.
  q.posted.notify_all();
  return true;
}

std::vector<Posted> take_posts(QuillonPort port, size_t count, std::chrono::milliseconds timeout) {
  auto& q = queues();
  std::unique_lock lock(q.mutex);
  // A timeout is no failure here: whatever has arrived is returned, possibly nothing. More than
  // `count` posts are all taken too, which lets take_frame notice a surplus one.
  q.posted.wait_for(lock, timeout, [&] { return q.by_port[port].size() >= count; });
  std::vector<Posted> out(q.by_port[port].begin(), q.by_port[port].end());
  q.by_port[port].clear();
  return out;
}

Bytes take_frame(QuillonPort port) {
  auto posts = take_posts(port, 1);
  EXPECT_EQ(posts.size(), 1u) << "port " << port;
  if (posts.size() != 1) return {};
  EXPECT_EQ(posts[0].kind, QUILLON_MESSAGE_EXTERNAL_BYTES);
  return posts[0].bytes;
}

bool nothing_posted(QuillonPort port, std::chrono::milliseconds settle) {
  return take_posts(port, 1, settle).empty();
}

QuillonPort new_port() {
  static std::atomic<QuillonPort> next{1000};
  return next++;
}

Bytes call_primary(int32_t id, const Bytes& arguments) {
  const QuillonPort port = new_port();
  bridge_dispatch_primary(id, port, library_buffer(arguments), static_cast<int32_t>(arguments.size()),
                          static_cast<int32_t>(arguments.size()));
  return take_frame(port);
}

void BridgeTest::SetUp() { bridge_store_post_function(&collect_post); }

Bytes success(const Bytes& value) {
  Bytes out{0};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

Bytes panic_of(std::string_view s) { return cat({{3}, text(s)}); }

std::optional<std::string> panic_text(const Bytes& frame) {
  // The shortest panic frame is the action 3 followed by a 4-byte text length, 5 bytes in all.
  if (frame.size() < 5 || frame[0] != 3) return std::nullopt;
  Reader r(frame.data() + 1, frame.size() - 1);
  return r.text();
}

Bytes le(uint64_t value, size_t width) {
  Bytes out;
  // Lowest byte first: le(5, 4) gives 05 00 00 00. A width above 8 would shift a 64-bit value too
  // far.
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

Bytes text(std::string_view s) {
  Bytes out = le(s.size(), 4);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes handle_arg(uint64_t id) { return le(id, 8); }

uint64_t handle_of(const Bytes& frame) {
  EXPECT_EQ(frame.size(), 13u) << hex(frame);
  EXPECT_EQ(frame.empty() ? -1 : frame[0], 0) << hex(frame);
  if (frame.size() != 13) return 0;
  uint64_t id = 0;
  // Bytes 1 to 8 hold the id, lowest first, so the loop runs down from byte 8. The last 4 of the
  // 13 bytes count towards the size check but are not examined.
  for (size_t i = 8; i > 0; --i) id = (id << 8) | frame[i];
  return id;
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

}  // namespace quillon::bridge::test
