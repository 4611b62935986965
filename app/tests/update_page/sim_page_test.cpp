// The update page against the simulated build's keyboards: the TKL keyboard in its
// bootloader is updated from a loopback store while the page shows the updating view, the
// written image is the served one, and Done closes the page.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "firmware/update_fixture.h"
#include "screens/firmware/firmware_update_page.h"
#include "screens/firmware/update_page_widgets.h"
#include "sim_support/sim_fixture.h"
#include "ui/texts.h"
#include "ui/widgets/plain_label.h"

namespace quillon::screens {
namespace {

using namespace std::chrono_literals;
using testing::kTklKeyboard;
using testing::kTklModelCode;
using testing::kTklPid;
using testing::presentDevices;
using testing::SimLibrary;

std::optional<client::DeviceId> presentTkl(bool bootloader) {
  for (const auto& d : presentDevices()) {
    const client::HidDevice hid(d.id());
    if (d.pid() == kTklPid && hid.hasReportId(0x21) != bootloader &&
        hid.hasReportId(2) == bootloader) {
      return d.id();
    }
  }
  return std::nullopt;
}

TEST(SimUpdatePage, UpdatesTheKeyboardInItsBootloaderAndDoneCloses) {
  auto& sim = SimLibrary::get();
  const QByteArray image = firmware::test::testImage(8200, 0x08C5);
  firmware::test::LoopbackStore store;
  store.serve(kTklPid, kTklModelCode, image);

  std::optional<client::DeviceId> normal;
  ASSERT_TRUE(testing::runUntil([&] { return (normal = presentTkl(false)).has_value(); }, 10s));
  ASSERT_TRUE(testing::awaitValue(client::VeyraDevice(*normal).intoBootloader()));
  ASSERT_TRUE(testing::runUntil([&] { return presentTkl(true).has_value(); }, 10s));

  auto env = firmware::FirmwareUpgradeEnv::application(presentDevices);
  env.store = store.store();
  env.timing = firmware::test::fastTiming();
  env.timing.settle = 100ms;
  auto page = std::make_unique<FirmwareUpdatePage>(std::move(env));
  auto procedure = page->procedure().shared_from_this();
  QSignalSpy closes(page.get(), &FirmwareUpdatePage::closeRequested);
  page->resize(1000, 860);
  page->show();

  const auto t = ui::texts();
  const auto title = [&] {
    auto* label = page->findChild<ui::PlainLabel*>(QStringLiteral("title"));
    return label ? label->text() : QString();
  };
  // The updating view with its bar while the image is written.
  bool sawProgress = false;
  ASSERT_TRUE(testing::runUntil(
      [&] {
        auto* bar = page->findChild<UpdateProgressBar*>(QStringLiteral("progressBar"));
        if (bar && bar->fillWidth() > 0 && bar->fillWidth() < 599) sawProgress = true;
        return title() != t->firmwareUpdateTitle() && title() != t->updatingTitle();
      },
      30s))
      << procedure->failureCause().value_or("");
  EXPECT_TRUE(sawProgress) << "the bar showed a part done";
  EXPECT_EQ(title(), t->updateSuccessfulTitle());
  EXPECT_FALSE(procedure->failureCause().has_value());

  const auto written = sim.bootloaderImage(kTklKeyboard);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->size() == static_cast<size_t>(image.size()) &&
              std::equal(written->begin(), written->end(),
                         reinterpret_cast<const uint8_t*>(image.constData())))
      << "the written image is the served one";

  auto* done = page->findChild<UpdatePageButton*>(QStringLiteral("doneButton"));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->caption(), t->done());
  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  EXPECT_TRUE(testing::runUntil([&] { return closes.count() == 1; }, 2s));
  page.reset();
  EXPECT_TRUE(testing::runUntil([&] { return !procedure->isRunning(); }, 5s));
  // The keyboard comes back running its new firmware.
  EXPECT_TRUE(testing::runUntil([&] { return presentTkl(false).has_value(); }, 10s));
}

}  // namespace
}  // namespace quillon::screens
