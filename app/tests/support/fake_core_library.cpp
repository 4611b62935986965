/*
 * Stands in for the bridge library inside the test process: plain functions with the exports'
 * signatures record what the client does and answer from scripts. The client finds them by name
 * through a symbol source, and they work on one process-wide object whose mutex guards the
 * records. Dispatches come in, free their argument buffer and run the scripted handler; the
 * posting methods send messages out through the post function the client stored, and answer false
 * before there is one. Handlers and posts run without the mutex, so they may call back into the
 * fake.
 */
#include "support/fake_core_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core_lib_generated.h"

namespace quillon::testing {

// The high digit comes first and a space separates bytes: {0x0a, 0xff} gives "0a ff", and no bytes
// give an empty text.
std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

struct FakeAccess {
  static FakeCoreLibrary& f() { return FakeCoreLibrary::get(); }

  // Ends the tracking of a buffer and returns it for the caller to free. The entry must go before
  // the memory does: a freed address may be given out again at once, and a late erase would then
  // drop the new buffer's entry. It takes the mutex itself, so callers must not hold it.
  static uint8_t* take(uint8_t* buffer, int32_t length, Bytes* copy_out) {
    auto& f = FakeAccess::f();
    std::lock_guard lock(f.mutex);
    if (copy_out && buffer && length > 0) copy_out->assign(buffer, buffer + length);
    f.live_.erase(buffer);
    return buffer;
  }

  // ---- exports ---------------------------------------------------------------------
  static int32_t contentHash() {
    return f().content_hash.load();
  }
  static QuillonSyncResult dispatchSync(int32_t id, uint8_t* buffer, int32_t capacity,
                                        int32_t length) {
    Bytes args;
    std::free(take(buffer, length, &args));
    FakeCoreLibrary::Call call{id, 0, args, capacity};
    std::function<Bytes(int32_t, const Bytes&)> handler;
    {
      std::lock_guard lock(f().mutex);
      f().sync_calls.push_back(call);
      // A copy of the handler is called after the lock ends, so a script can use methods that lock
      // the mutex, such as reply(), without deadlock.
      handler = f().on_sync;
    }
    Bytes frame = handler ? handler(id, args) : Bytes{0};
    auto* data = static_cast<uint8_t*>(std::malloc(frame.empty() ? 1 : frame.size()));
    if (!frame.empty()) std::memcpy(data, frame.data(), frame.size());
    return {data, static_cast<int32_t>(frame.size())};
  }
  static void freeSyncResult(QuillonSyncResult result) {
    std::free(result.data);
    std::lock_guard lock(f().mutex);
    ++f().sync_frames_freed;
  }
  // No result is returned: the answer travels as a posted message, either from the script, now or
  // later, or from the default reply before this call returns.
  static void dispatchPrimary(int32_t id, QuillonPort port, uint8_t* buffer, int32_t capacity,
                              int32_t length) {
    Bytes args;
    std::free(take(buffer, length, &args));
    std::function<void(int32_t, QuillonPort, const Bytes&)> handler;
    {
      std::lock_guard lock(f().mutex);
      f().primary_calls.push_back({id, port, args, capacity});
      handler = f().on_primary;
    }
    if (handler) {
      handler(id, port, args);
    } else {
      f().reply(port, Bytes{0});
    }
  }
  static void deliverCallbackOutput(int32_t call_id, uint8_t* buffer, int32_t, int32_t length) {
    Bytes answer;
    std::free(take(buffer, length, &answer));
    std::lock_guard lock(f().mutex);
    f().callback_answers.emplace_back(call_id, answer);
  }
  // A negative length answers null and is not counted. Length 0 allocates one byte but is tracked
  // as 0.
  static uint8_t* bufferNew(int32_t length) {
    if (length < 0) return nullptr;
    auto* data = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : static_cast<size_t>(length)));
    std::lock_guard lock(f().mutex);
    f().live_[data] = length;
    ++f().buffers_made;
    return data;
  }
  static uint8_t* bufferResize(uint8_t* buffer, int32_t old_length, int32_t new_length) {
    if (new_length < 0) return nullptr;
    auto* data = static_cast<uint8_t*>(
        std::realloc(buffer, new_length == 0 ? 1 : static_cast<size_t>(new_length)));
    // When realloc fails, the old block is still valid, so its entry in `live_` stays and no
    // resize is recorded.
    if (data == nullptr) return nullptr;
    std::lock_guard lock(f().mutex);
    f().live_.erase(buffer);
    f().live_[data] = new_length;
    f().resizes.emplace_back(old_length, new_length);
    return data;
  }
  static void bufferFree(uint8_t* buffer, int32_t length) {
    std::free(take(buffer, length, nullptr));
    std::lock_guard lock(f().mutex);
    ++f().buffers_freed_by_app;
  }
  static void storePostFunction(QuillonPostFunction post) {
    std::lock_guard lock(f().mutex);
    f().post = post;
  }
  // Copies the table only when the scripted status is 0 and `api` is not null; a scripted failure
  // leaves an earlier table in place.
  static intptr_t initHostApi(const QuillonHostApi* api) {
    std::lock_guard lock(f().mutex);
    if (f().init_host_api_status == 0 && api != nullptr) {
      f().host_api = *api;
      f().host_api_stored = true;
    }
    return f().init_host_api_status;
  }
  // Says so on standard output: it runs while the process ends, after the tests reported.
  static void shutdownCallback(void*) {
    ++f().shutdown_calls;
    std::fputs("fake library: shutdown callback called\n", stdout);
    std::fflush(stdout);
  }
  static QuillonShutdownCallback createShutdownCallback() {
    std::lock_guard lock(f().mutex);
    ++f().shutdown_callbacks_made;
    return &shutdownCallback;
  }
  // Every call makes a fresh token, even for an object seen before, and numbers are not reused.
  // With a host API stored, the token holds its own reference from retain_object, given back by
  // hostHandleDrop or releaseToken. The retain runs under the mutex, so it must not call into the
  // fake's locking functions.
  static int64_t hostHandleEncode(QuillonHostObject object, QuillonPort port) {
    std::lock_guard lock(f().mutex);
    if (f().host_api_stored) object = f().host_api.retain_object(object);
    const int64_t token = f().next_token_++;
    f().tokens[token] = {object, port};
    return token;
  }
  static QuillonHostObject hostHandleDecode(int64_t token) {
    std::lock_guard lock(f().mutex);
    auto it = f().tokens.find(token);
    return it == f().tokens.end() ? nullptr : it->second.first;
  }
  static void hostHandleDrop(int64_t token) {
    void* object = nullptr;
    bool release = false;
    {
      std::lock_guard lock(f().mutex);
      f().dropped_tokens.push_back(token);
      auto it = f().tokens.find(token);
      if (it == f().tokens.end()) return;
      object = it->second.first;
      release = f().host_api_stored;
      f().tokens.erase(it);
    }
    // Client code runs here, so the mutex is already free and the entry already gone.
    if (release) f().host_api.release_object(object);
  }

  // An export receives only an id, so each handle type needs its own instantiation, with `I`
  // selecting the type whose list the id joins.
  template <size_t I>
  static void retain(uintptr_t id) {
    std::lock_guard lock(f().mutex);
    f().retains[client::kHandleTypeNames[I].library_name].push_back(id);
  }
  template <size_t I>
  static void release(uintptr_t id) {
    std::lock_guard lock(f().mutex);
    f().releases[client::kHandleTypeNames[I].library_name].push_back(id);
  }
  template <size_t... I>
  static void addHandleExports(std::map<std::string, void*>& table, std::index_sequence<I...>) {
    ((table[std::string("bridge_handle_retain_") + client::kHandleTypeNames[I].library_name] =
          reinterpret_cast<void*>(&retain<I>),
      table[std::string("bridge_handle_release_") + client::kHandleTypeNames[I].library_name] =
          reinterpret_cast<void*>(&release<I>)),
     ...);
  }

  // Frees the malloc'd copy made by reply() or external(). The counter is atomic, so no lock is
  // needed on whichever thread releases the bytes.
  static void releaseExternal(void*, uint8_t* data, size_t) {
    std::free(data);
    ++f().external_releases;
  }
};

namespace {

class FakeSource : public client::SymbolSource {
 public:
  explicit FakeSource(std::set<std::string> missing) : missing_(std::move(missing)) {
    using A = FakeAccess;
    auto& t = table_;
    t["bridge_content_hash"] = reinterpret_cast<void*>(&A::contentHash);
    t["bridge_dispatch_sync"] = reinterpret_cast<void*>(&A::dispatchSync);
    t["bridge_dispatch_primary"] = reinterpret_cast<void*>(&A::dispatchPrimary);
    t["bridge_free_sync_result_bytes"] = reinterpret_cast<void*>(&A::freeSyncResult);
    t["bridge_deliver_callback_output"] = reinterpret_cast<void*>(&A::deliverCallbackOutput);
    t["bridge_byte_buffer_new"] = reinterpret_cast<void*>(&A::bufferNew);
    t["bridge_byte_buffer_resize"] = reinterpret_cast<void*>(&A::bufferResize);
    t["bridge_byte_buffer_free"] = reinterpret_cast<void*>(&A::bufferFree);
    t["bridge_store_post_function"] = reinterpret_cast<void*>(&A::storePostFunction);
    t["bridge_init_host_api"] = reinterpret_cast<void*>(&A::initHostApi);
    t["bridge_create_shutdown_callback"] = reinterpret_cast<void*>(&A::createShutdownCallback);
    t["bridge_host_handle_encode"] = reinterpret_cast<void*>(&A::hostHandleEncode);
    t["bridge_host_handle_decode"] = reinterpret_cast<void*>(&A::hostHandleDecode);
    t["bridge_host_handle_drop"] = reinterpret_cast<void*>(&A::hostHandleDrop);
    A::addHandleExports(t, std::make_index_sequence<client::kHandleTypeCount>{});
  }
  // The name is recorded before the search, so failed lookups appear too. A name in `missing_`
  // fails even when the table has it, which lets a test simulate a library lacking that export.
  void* find(const std::string& name, std::string& error) override {
    {
      auto& f = FakeCoreLibrary::get();
      std::lock_guard lock(f.mutex);
      f.lookups.push_back(name);
    }
    auto it = table_.find(name);
    if (it == table_.end() || missing_.count(name)) {
      error = "fake library: undefined symbol: " + name;
      return nullptr;
    }
    return it->second;
  }

 private:
  std::set<std::string> missing_;
  std::map<std::string, void*> table_;
};

}  // namespace

// The object is never deleted, so exports that run while the process ends, such as the shutdown
// callback, still find it.
FakeCoreLibrary& FakeCoreLibrary::get() {
  static FakeCoreLibrary* fake = new FakeCoreLibrary;
  return *fake;
}

FakeCoreLibrary::FakeCoreLibrary() : content_hash(client::kContentHash) {}

// Live buffers are freed here, so no client may still be using one. The post function, host API,
// tokens, token counter and shutdown counts stay as they are: a client bound earlier need not
// store its functions again, and token numbers stay unique across tests.
void FakeCoreLibrary::reset() {
  std::lock_guard lock(mutex);
  content_hash = client::kContentHash;
  on_sync = nullptr;
  on_primary = nullptr;
  init_host_api_status = 0;
  sync_calls.clear();
  primary_calls.clear();
  callback_answers.clear();
  lookups.clear();
  retains.clear();
  releases.clear();
  dropped_tokens.clear();
  buffers_made = 0;
  resizes.clear();
  buffers_freed_by_app = 0;
  sync_frames_freed = 0;
  external_releases = 0;
  for (auto& [data, length] : live_) std::free(const_cast<uint8_t*>(data));
  live_.clear();
}

client::OpenedLibrary FakeCoreLibrary::open(std::set<std::string> missing) {
  return {std::make_unique<FakeSource>(std::move(missing)), "by open(fake quillon_core)"};
}

size_t FakeCoreLibrary::liveBuffers() const {
  std::lock_guard lock(const_cast<std::mutex&>(mutex));
  return live_.size();
}

void FakeCoreLibrary::consume(uint8_t* buffer) {
  {
    std::lock_guard lock(mutex);
    live_.erase(buffer);
  }
  std::free(buffer);
}

// Ownership of the copy follows the post's result: once accepted, it is the receiver's to release
// through releaseExternal; refused, or with no post function stored, it is freed here.
bool FakeCoreLibrary::reply(QuillonPort port, const Bytes& frame) {
  auto* data = static_cast<uint8_t*>(std::malloc(frame.empty() ? 1 : frame.size()));
  if (!frame.empty()) std::memcpy(data, frame.data(), frame.size());
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_EXTERNAL_BYTES;
  m.value.as_external_bytes = {data, frame.size(), nullptr, &FakeAccess::releaseExternal};
  QuillonPostFunction p;
  {
    std::lock_guard lock(mutex);
    p = post;
  }
  const bool ok = p != nullptr && p(port, &m);
  if (!ok) std::free(data);  // not accepted: still ours
  return ok;
}

bool FakeCoreLibrary::replyList(int64_t action, const std::string& s, QuillonPort port) {
  return postArray(port, {integer(action), text(s)});
}

// The message points into `values`, which lives only until this returns; anything the elements
// point to belongs to the caller.
bool FakeCoreLibrary::postArray(QuillonPort port, std::vector<QuillonMessage> values) {
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_ARRAY;
  m.value.as_array = {values.data(), values.size()};
  QuillonPostFunction p;
  {
    std::lock_guard lock(mutex);
    p = post;
  }
  return p != nullptr && p(port, &m);
}

// Sends (1, token, call_id, args...), so two arguments make an array of five values. An unknown
// token answers false and posts nothing.
bool FakeCoreLibrary::invoke(int64_t t, int32_t call_id, std::vector<QuillonMessage> args) {
  QuillonPort port = 0;
  {
    std::lock_guard lock(mutex);
    auto it = tokens.find(t);
    if (it == tokens.end()) return false;
    port = it->second.second;
  }
  std::vector<QuillonMessage> values{integer(1), token(t), integer(call_id)};
  values.insert(values.end(), args.begin(), args.end());
  return postArray(port, std::move(values));
}

// The token is erased first, so a second call answers false and cannot release the object twice.
// The object is released after the post, even when the post fails.
bool FakeCoreLibrary::releaseToken(int64_t t) {
  QuillonPort port = 0;
  void* object = nullptr;
  bool release = false;
  {
    std::lock_guard lock(mutex);
    auto it = tokens.find(t);
    if (it == tokens.end()) return false;
    port = it->second.second;
    object = it->second.first;
    release = host_api_stored;
    tokens.erase(it);
  }
  const bool posted = postArray(port, {integer(0), token(t)});
  if (release) host_api.release_object(object);
  return posted;
}

QuillonMessage FakeCoreLibrary::integer(int64_t v) {
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_INT64;
  m.value.as_int64 = v;
  return m;
}
QuillonMessage FakeCoreLibrary::boolean(bool v) {
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_BOOL;
  m.value.as_bool = v;
  return m;
}
QuillonMessage FakeCoreLibrary::real(double v) {
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_DOUBLE;
  m.value.as_double = v;
  return m;
}
QuillonMessage FakeCoreLibrary::text(const std::string& s) {
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_TEXT;
  m.value.as_text = {s.data(), s.size()};
  return m;
}
QuillonMessage FakeCoreLibrary::token(int64_t t) {
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_HOST_OBJECT;
  m.value.as_host_object = t;
  return m;
}
QuillonMessage FakeCoreLibrary::external(const Bytes& b) {
  auto* data = static_cast<uint8_t*>(std::malloc(b.empty() ? 1 : b.size()));
  if (!b.empty()) std::memcpy(data, b.data(), b.size());
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_EXTERNAL_BYTES;
  m.value.as_external_bytes = {data, b.size(), nullptr, &FakeAccess::releaseExternal};
  return m;
}
// The message points into `storage`, so each pair in one call needs its own vector, kept unchanged
// until the post is done.
QuillonMessage FakeCoreLibrary::handlePair(std::vector<QuillonMessage>& storage, int64_t id,
                                           int64_t size) {
  storage = {integer(id), integer(size)};
  QuillonMessage m{};
  m.kind = QUILLON_MESSAGE_ARRAY;
  m.value.as_array = {storage.data(), storage.size()};
  return m;
}

}  // namespace quillon::testing
