// Start-up: the steps run in their order, each awaited; without HID only the notice page
// shows and nothing after the check runs; the saved locale's texts are asked for before the
// locale is set.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "logic/shell/startup.h"
#include "support/event_loop.h"

namespace quillon::testing {
namespace {

using shell::StartupOutcome;

// Every step writes its word to the log before it answers, so the log shows the order of the
// calls, and a step that then fails still leaves its entry.
class FakeSteps : public shell::StartupSteps {
 public:
  std::vector<std::string> log;
  // When set, bindLibrary answers with a failed future and `bound` stays out of play.
  bool bindFails = false;
  // `no` answers false, while `throws` answers with a failed future, not a C++ exception at the
  // call. Start-up has to end on the notice page for both.
  enum class Hid { yes, no, throws } hid = Hid::yes;
  std::optional<QString> saved;
  // The bridge answers later, as the real one does.
  client::Promise<void> bound;

  // In the good case the future is still pending when it is returned, so start-up has to stop here
  // until the test fulfils `bound`.
  client::Future<void> bindLibrary() override {
    log.push_back("bind");
    if (bindFails) {
      return client::Future<void>::failed(
          std::make_exception_ptr(std::runtime_error("the library is out of sync")));
    }
    return bound.future();
  }
  client::Future<bool> isWechatBrowser() override {
    log.push_back("embedded");
    return false;
  }
  client::Future<bool> hidSupported() override {
    log.push_back("hid");
    if (hid == Hid::throws) {
      return client::Future<bool>::failed(
          std::make_exception_ptr(std::runtime_error("HID start failed")));
    }
    return hid == Hid::yes;
  }
  client::Future<void> initDeviceList() override {
    log.push_back("devices");
    return client::Future<void>::ready();
  }
  void startTranslations() override { log.push_back("translations"); }
  std::optional<QString> savedLocale() override {
    log.push_back("preference");
    return saved;
  }
  // The tag goes into the entry, so "load zh-CN" can be told from a load of another locale.
  void loadTranslations(const l10n::Locale& locale) override {
    log.push_back("load " + locale.tag().toStdString());
  }
};

struct Run {
  StartupOutcome outcome;
  std::vector<std::string> log;
};

// Runs start-up to its end. The listener writes locale changes into the same log as the steps,
// which is what makes their order comparable. It must outlive the await, so `sub` is held to the
// end of the function.
Run start(FakeSteps& steps, model::StateData<l10n::Locale>& locale) {
  auto sub = locale.listen(
      [&](const std::optional<l10n::Locale>& l) {
        steps.log.push_back("locale " + (l ? l->tag().toStdString() : std::string("none")));
      },
      false);
  auto run = shell::runStartup(steps, locale);
  // Nothing runs past the bridge before it answers.
  EXPECT_EQ(steps.log, std::vector<std::string>{"bind"});
  // Fulfilled only now, after the log was checked, to let the suspended start-up go on.
  if (!steps.bindFails) steps.bound.setValue();
  // Braced initialisers are evaluated from left to right, so the log is copied after the run has
  // ended. The other order would lose the later entries.
  return {await(run), steps.log};
}

TEST(Startup, StepsRunInOrderAndTheLocaleIsSetAfterItsTexts) {
  FakeSteps steps;
  steps.saved = QStringLiteral("zh-CN");
  model::StateData<l10n::Locale> locale;
  const auto run = start(steps, locale);
  EXPECT_EQ(run.outcome.page, StartupOutcome::Page::root);
  EXPECT_EQ(run.log, (std::vector<std::string>{"bind", "embedded", "hid", "devices", "translations",
                                               "preference", "load zh-CN", "locale zh-CN"}));
  EXPECT_EQ(locale.value(), l10n::Locale(u"zh", u"CN"));
}

TEST(Startup, WithoutHidOnlyTheNoticeShows) {
  for (auto hid : {FakeSteps::Hid::no, FakeSteps::Hid::throws}) {
    FakeSteps steps;
    steps.hid = hid;
    // A saved locale is there to be found, so going past the HID check would show up as more
    // entries or a set locale.
    steps.saved = QStringLiteral("de");
    model::StateData<l10n::Locale> locale;
    const auto run = start(steps, locale);
    EXPECT_EQ(run.outcome.page, StartupOutcome::Page::notice);
    EXPECT_EQ(run.log, (std::vector<std::string>{"bind", "embedded", "hid"}));
    EXPECT_FALSE(locale.hasValue());
  }
  EXPECT_STREQ(shell::kNoticeText, "Please use browser that supports WebHID to open this page.");
  EXPECT_STREQ(shell::kNoticeBrowsers, "(Chrome, Edge, Opera)");
}

// The text of the exception in the failed future has to arrive as the outcome's error, and no
// later step may run.
TEST(Startup, AFailedBindingEndsStartUpWithItsError) {
  FakeSteps steps;
  steps.bindFails = true;
  model::StateData<l10n::Locale> locale;
  const auto run = start(steps, locale);
  EXPECT_EQ(run.outcome.page, StartupOutcome::Page::failed);
  EXPECT_EQ(run.outcome.error, "the library is out of sync");
  EXPECT_EQ(run.log, std::vector<std::string>{"bind"});
}

// Only language and country count: "es-ES-x" gives es and ES. An empty string gives no locale,
// just as a missing preference does, and start-up still reaches the root page.
TEST(Startup, SavedLocaleForms) {
  struct Case {
    std::optional<QString> saved;
    std::optional<l10n::Locale> expected;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("pt"), l10n::Locale(u"pt")},
      {QStringLiteral("zh-CN"), l10n::Locale(u"zh", u"CN")},
      {QStringLiteral("es-ES-x"), l10n::Locale(u"es", u"ES")},
      {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSteps steps;
    steps.saved = c.saved;
    model::StateData<l10n::Locale> locale;
    const auto run = start(steps, locale);
    EXPECT_EQ(run.outcome.page, StartupOutcome::Page::root);
    // The outcome and the shared state have to agree, and with no saved locale both stay empty.
    EXPECT_EQ(run.outcome.locale, c.expected) << c.saved.value_or("(none)").toStdString();
    EXPECT_EQ(locale.value(), c.expected);
  }
}

}  // namespace
}  // namespace quillon::testing
