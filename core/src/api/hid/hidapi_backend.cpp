// The product's HID backend: hidapi over Linux hidraw.
//
// This hidapi has no call for the report descriptor, so it is read from the hidraw node's
// sysfs file, and only for paths of the form /dev/hidrawN: nothing the OS lists can steer the
// read to another file.
#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <cwchar>
#include <mutex>

#include "api/debug_text.h"
#include "api/hid/hid_backend.h"
#include "api/veyra_device/text_codec.h"

namespace quillon {
namespace {

// UTF-32 (Linux wchar_t) to UTF-8. Strict: absent when a code point is not a scalar value.
std::optional<std::string> utf8_from_wide(const wchar_t* text, bool strict) {
  if (!text) return std::nullopt;
  std::string out;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    auto cp = static_cast<uint32_t>(*p);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      if (strict) return std::nullopt;
      cp = 0xFFFD;
    }
    quillon::text::append_utf8(out, static_cast<char32_t>(cp));
  }
  return out;
}

std::string error_text(hid_device* device) {
  auto text = utf8_from_wide(hid_error(device), false);
  return text ? *text : std::string("unknown HID library error");
}


// hidapi keeps a last-error text per device handle that every call resets, so two threads
// must not call into one handle at once. The interface is therefore opened twice: the reader
// waits on a handle of its own, and writes and look-ups use the other. hidraw gives each open
// file its own copy of the input reports; the second handle's copies are never read and the
// kernel drops them once its small queue is full.
class HidapiDevice final : public HidOpenDevice {
 public:
  HidapiDevice(hid_device* device, hid_device* reader, std::string path)
      : device_(device), reader_(reader), path_(std::move(path)) {}
  ~HidapiDevice() override {
    hid_close(reader_);
    hid_close(device_);
  }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  Result<Unit, std::string> set_nonblocking(bool nonblocking) override {
    // Reads wait with their own time-out; the mode is kept on both handles all the same.
    if (hid_set_nonblocking(device_, nonblocking ? 1 : 0) != 0) return Err{error_text(device_)};
    if (hid_set_nonblocking(reader_, nonblocking ? 1 : 0) != 0) return Err{error_text(reader_)};
    return Unit{};
  }

  Result<size_t, std::string> read_within(std::span<uint8_t> buffer,
                                          std::chrono::milliseconds timeout) override {
    const auto ms = std::clamp<int64_t>(timeout.count(), 0, std::numeric_limits<int>::max());
    const int got = hid_read_timeout(reader_, buffer.data(), buffer.size(), static_cast<int>(ms));
    if (got < 0) return Err{error_text(reader_)};
    return std::min(static_cast<size_t>(got), buffer.size());
  }

  Result<size_t, std::string> write(std::span<const uint8_t> report) override {
    const int put = hid_write(device_, report.data(), report.size());
    if (put < 0) return Err{error_text(device_)};
    return static_cast<size_t>(put);
  }

  Result<size_t, std::string> report_descriptor(std::span<uint8_t> buffer) override {
    const auto file = hidraw_descriptor_file(path_);
    if (!file) return Err{std::string("not a hidraw device path")};
    const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Err{std::string("cannot open the report descriptor")};
    size_t filled = 0;
    while (filled < buffer.size()) {
      const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ::close(fd);
        return Err{std::string("cannot read the report descriptor")};
      }
      if (got == 0) break;
      filled += static_cast<size_t>(got);
    }
    ::close(fd);
    return filled;
  }

  Result<HidDeviceIdentity, std::string> identity() override {
    const hid_device_info* info = hid_get_device_info(device_);
    if (!info) return Err{error_text(device_)};
    return HidDeviceIdentity{info->vendor_id, info->product_id};
  }

  Result<std::optional<std::string>, std::string> product_string() override {
    wchar_t text[256] = {};
    if (hid_get_product_string(device_, text, 255) != 0) return Err{error_text(device_)};
    auto product = utf8_from_wide(text, false);
    if (product && product->empty()) product.reset();
    return product;
  }

 private:
  hid_device* device_;
  hid_device* reader_;
  std::string path_;
};

class HidapiBackend final : public HidBackend {
 public:
  Result<Unit, std::string> init() override {
    std::lock_guard lock(mutex_);
    if (users_ == 0 && hid_init() != 0) return Err{error_text(nullptr)};
    ++users_;
    return Unit{};
  }

  void exit() override {
    std::lock_guard lock(mutex_);
    if (users_ == 0) return;
    if (--users_ == 0) hid_exit();
  }

  Result<std::vector<HidInterfaceRecord>, std::string> enumerate(uint16_t vendor_id,
                                                                uint16_t product_id) override {
    std::vector<HidInterfaceRecord> out;
    hid_device_info* list = hid_enumerate(vendor_id, product_id);
    for (const hid_device_info* d = list; d; d = d->next) {
      HidInterfaceRecord r;
      if (d->path && is_valid_utf8(d->path)) r.path = std::string(d->path);
      r.vendor_id = d->vendor_id;
      r.product_id = d->product_id;
      r.serial_number = utf8_from_wide(d->serial_number, true);
      r.release_number = d->release_number;
      r.manufacturer = utf8_from_wide(d->manufacturer_string, false);
      r.product = utf8_from_wide(d->product_string, false);
      r.usage_page = d->usage_page;
      r.usage = d->usage;
      r.interface_number = d->interface_number;
      r.bus_type = static_cast<int>(d->bus_type);
      out.push_back(std::move(r));
    }
    hid_free_enumeration(list);
    return out;
  }

  Result<std::unique_ptr<HidOpenDevice>, std::string> open_path(const std::string& path) override {
    hid_device* device = hid_open_path(path.c_str());
    if (!device) return Err{error_text(nullptr)};
    hid_device* reader = hid_open_path(path.c_str());
    if (!reader) {
      auto error = error_text(nullptr);
      hid_close(device);
      return Err{std::move(error)};
    }
    return std::unique_ptr<HidOpenDevice>(std::make_unique<HidapiDevice>(device, reader, path));
  }

 private:
  std::mutex mutex_;
  int users_ = 0;
};

}  // namespace

std::optional<std::string> hidraw_descriptor_file(const std::string& device_path) {
  static constexpr std::string_view kPrefix = "/dev/hidraw";
  const std::string& p = device_path;
  if (p.size() <= kPrefix.size() || p.size() > kPrefix.size() + 6) return std::nullopt;
  if (p.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  for (size_t i = kPrefix.size(); i < p.size(); ++i) {
    if (p[i] < '0' || p[i] > '9') return std::nullopt;
  }
  return "/sys/class/hidraw/" + p.substr(5) + "/device/report_descriptor";
}

std::shared_ptr<HidBackend> hidapi_backend() {
  // Never destroyed: HID threads may outlive main.
  static auto* backend = new std::shared_ptr<HidBackend>(std::make_shared<HidapiBackend>());
  return *backend;
}

}  // namespace quillon
