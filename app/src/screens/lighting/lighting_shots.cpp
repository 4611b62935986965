// The lighting page against the simulated keyboards: each effect group chosen,
// the picker while a drag moves it, and on the TKL the light bar's panel.
#include <dlfcn.h>

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "bridge/library.h"
#include "device/device.h"
#include "screens/frames/frame_parts.h"
#include "screens/lighting/lighting_page.h"
#include "ui/shots/shot_registry.h"
#include "ui/shots/sim_devices.h"

namespace quillon::screens::lighting {
namespace {

namespace lt = ::quillon::lighting;

// The keyboard's effect and light-bar records, taken before the pictures'
// changes and put back after them, so that other pictures show the keyboard as
// it started.
class LightRecordsKept {
 public:
  explicit LightRecordsKept(size_t keyboard) : _keyboard(keyboard) {
    const QByteArray dir = qgetenv(client::kCoreLibraryDirVariable);
    const std::string path = dir.toStdString() + "/libquillon_core.so";
    _lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (_lib == nullptr) return;
    using Get = bool (*)(size_t, uint8_t, uint8_t, uint8_t*, size_t, size_t*);
    auto get = reinterpret_cast<Get>(dlsym(_lib, "quillon_sim_get_record"));
    if (get == nullptr) return;
    const std::pair<uint8_t, uint8_t> kept[] = {
        {0x26, 0}, {0x2A, 0}, {0x2A, 1}, {0x2A, 2}, {0x2A, 3}};
    for (auto [cmd, index] : kept) {
      std::vector<uint8_t> bytes(256);
      size_t length = 0;
      if (get(_keyboard, cmd, index, bytes.data(), bytes.size(), &length) &&
          length <= bytes.size()) {
        bytes.resize(length);
        _records.push_back({cmd, index, std::move(bytes)});
      }
    }
  }
  ~LightRecordsKept() {
    if (_lib == nullptr) return;
    using Put = bool (*)(size_t, uint8_t, uint8_t, const uint8_t*, size_t);
    if (auto put = reinterpret_cast<Put>(dlsym(_lib, "quillon_sim_put_record"))) {
      for (const auto& r : _records) put(_keyboard, r.cmd, r.index, r.bytes.data(), r.bytes.size());
    }
    dlclose(_lib);
  }
  LightRecordsKept(const LightRecordsKept&) = delete;
  LightRecordsKept& operator=(const LightRecordsKept&) = delete;

 private:
  struct Record {
    uint8_t cmd;
    uint8_t index;
    std::vector<uint8_t> bytes;
  };
  size_t _keyboard;
  void* _lib = nullptr;
  std::vector<Record> _records;
};

void showPage(ui::shots::ShotContext& ctx) {
  const bool sixty = ctx.look() == ui::shots::Look::sixty;
  const auto kind = sixty ? ui::FrameKind::sixty : ui::FrameKind::tkl;
  auto keyboard = ui::shots::simulatedKeyboard(kind);
  if (!keyboard) return;
  const LightRecordsKept kept(sixty ? 1 : 0);
  auto m = model::VeyraDevice::open(*keyboard);
  m->profileChangedClearAllCache();
  PageEnv env;
  env.options = frameOptions(kind);
  env.model = m;
  auto* page = new LightingPage(env, ctx.frame());
  page->resize(ctx.frame()->size());
  page->show();
  auto& logic = page->logic();
  ui::shots::waitUntil([&] { return logic.loaded() && !logic.loading(); });
  auto settleWrites = [&] {
    ui::shots::waitUntil([&] { return m->pendingWrites() == 0; });
    ctx.settle();
  };
  settleWrites();
  ctx.capture("loaded");
  for (int g = 0; g < lt::kEffectGroupCount; ++g) {
    logic.tapGroup(g);
    settleWrites();
    ctx.capture(QStringLiteral("group_%1").arg(g));
  }
  // A drag in the picker with the effect colour bound: the tile follows the
  // picker.
  logic.tapGroup(0);
  logic.bind({lt::TargetId::Kind::effect, 0});
  logic.pickerMoved({1, 200, 0.7, 0.8});
  ctx.settle();
  ctx.capture("dragging");
  logic.pickerCommitted(logic.pickerColour());
  logic.bind({lt::TargetId::Kind::indicator, 4});
  logic.pickerCommitted(lt::argbToHsv(0xFF00FF80));
  settleWrites();
  ctx.capture("indicator");
}

// The page at the size its frame gives it: the TKL canvas below its tab bar; a
// 60% window.
QUILLON_SHOT_LOOKS(lighting_page, QSize(1920, 1000), ui::shots::tklLooks()) { showPage(ctx); }
QUILLON_SHOT_LOOKS(lighting_page_sixty, QSize(1720, 1010),
                   std::vector<ui::shots::Look>{ui::shots::Look::sixty}) {
  showPage(ctx);
}

}  // namespace
}  // namespace quillon::screens::lighting
