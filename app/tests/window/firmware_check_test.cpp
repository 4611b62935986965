// The firmware tab of both frames' settings page, opened with the pointer while the firmware
// store (on 127.0.0.1) hangs up on every request: once the check failed, its button says
// "Failed" as the latest line and the update button do, not that a check still runs, and a
// click on it asks the store again.
#include "logic/firmware/firmware_store.h"
#include "logic/firmware/firmware_version_checker.h"
#include "logic/settings/firmware_tab.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_tabs.h"
#include "support/loopback_http.h"
#include "window/window_walk.h"

namespace quillon::testing {
namespace {

// The store the checker and the tabs' own lookups ask while it lives; it hangs up on every
// configuration request.
class UnreachableStore {
 public:
  UnreachableStore() {
    const std::string base = server.url("/store/").toString().toStdString();
    firmware::StoreLimits limits;
    limits.allowLoopbackHttp = true;
    auto store = std::make_shared<firmware::FirmwareStore>(firmware::defaultHttpClient(),
                                                           [base] { return base; }, limits);
    firmware::FirmwareVersionChecker::setStore(store);
    ::quillon::settings::FirmwareTabVersions::setStore(store);
    HttpReply hangUp;
    hangUp.raw = {{QByteArray(), std::chrono::milliseconds(0)}};
    for (const int pid : {int{kTklPid}, int{kSixtyPid}}) server.route("/store/" + std::to_string(pid) + "/config.json", hangUp);
  }
  ~UnreachableStore() {
    firmware::FirmwareVersionChecker::setStore(nullptr);
    ::quillon::settings::FirmwareTabVersions::setStore(nullptr);
  }
  UnreachableStore(const UnreachableStore&) = delete;
  UnreachableStore& operator=(const UnreachableStore&) = delete;
  size_t requests() const { return server.requests().size(); }

 private:
  LoopbackHttpServer server;
};

class FirmwareCheckWalk : public WindowWalk {};

INSTANTIATE_TEST_SUITE_P(Frames, FirmwareCheckWalk,
                         ::testing::Values(Model{ui::FrameKind::tkl, "Tkl"}, Model{ui::FrameKind::sixty, "Sixty"}),
                         modelName);

TEST_P(FirmwareCheckWalk, AFailedCheckSaysFailedOnItsButton) {
  const UnreachableStore store;
  // No pair left by an earlier check: the TKL tab checks as it opens.
  firmware::FirmwareVersionChecker::firmwareVersions().set(std::nullopt);
  const Frame frame = openFrame();
  ASSERT_NE(frame.widget(), nullptr);
  auto* page = openPage<screens::settings::SettingsPage>(frame, PageKind::setting);
  ASSERT_NE(page, nullptr) << "the settings page opens";
  auto* menu = page->menu();
  const int index = page->env().options.settings.firmwareTabIndex();
  ASSERT_LT(index, menu->count());
  pointer.click(menu, menu->rowRect(index).center());
  screens::settings::FirmwareTab* tab = nullptr;
  ASSERT_TRUE(runUntil([&] {
    tab = dynamic_cast<screens::settings::FirmwareTab*>(page->currentTab());
    return tab && tab->isVisible() && store.requests() > 0 && !tab->versions().known().checking;
  }, 20s)) << "the firmware tab opens and its check ends";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(tab->latestLine().endsWith(QStringLiteral("Failed"))) << tab->latestLine().toStdString();
    EXPECT_EQ(tab->updateText().toStdString(), "Failed");
    EXPECT_EQ(tab->checkButton()->caption().toStdString(), "Failed");
    ASSERT_TRUE(tab->checkButton()->isEnabled());
    const size_t before = store.requests();
    pointer.click(tab->checkButton());
    ASSERT_TRUE(runUntil([&] { return store.requests() > before && !tab->versions().known().checking; }, 20s))
        << "the button asks the store again";
  }
}

}  // namespace
}  // namespace quillon::testing
