#include "screens/firmware/firmware_update_page.h"

namespace quillon::screens {

struct FirmwareUpdatePage::Impl {
  std::shared_ptr<firmware::FirmwareUpgradeProcedure> procedure;
};

FirmwareUpdatePage::FirmwareUpdatePage(firmware::FirmwareUpgradeEnv env, QWidget* parent)
    : QWidget(parent), _impl(std::make_unique<Impl>()) {
  _impl->procedure = firmware::FirmwareUpgradeProcedure::create(std::move(env));
}

FirmwareUpdatePage::~FirmwareUpdatePage() {
  if (_impl->procedure) _impl->procedure->pageClosed();
}

}  // namespace quillon::screens
