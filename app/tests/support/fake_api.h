// An API object over the fake library, made without CoreLib: for tests of the codec and the
// call machinery. Its post function and host API are in place.
#pragma once

#include <memory>

#include "bridge/codec.h"
#include "core_lib_generated.h"
#include "support/fake_core_library.h"

namespace quillon::testing {

std::shared_ptr<client::CoreLibApiImpl> makeFakeApi();

// The bytes that Codec<W> writes for `value`.
template <class W, class V>
Bytes encoded(client::BridgeRuntime& runtime, V&& value) {
  client::ArgumentBuffer buffer(runtime);
  {
    client::ArgumentEncoder e(buffer, runtime);
    client::Codec<W>::encode(e, std::forward<V>(value));
    e.commit();
  }
  return Bytes(buffer.data(), buffer.data() + buffer.length());
}

// The value that Codec<W> reads from `bytes`.
template <class W>
typename client::Codec<W>::Value decoded(client::BridgeRuntime& runtime, const Bytes& bytes) {
  client::ResultReader r(bytes, runtime);
  return client::Codec<W>::decode(r);
}

}  // namespace quillon::testing
