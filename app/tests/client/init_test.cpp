// Loading and set-up: the library search, the content-hash check, the set-up exports and the
// initialisers, each on a CoreLib of its own over the fake library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/client_fixture.h"

namespace quillon::testing {
namespace {

using namespace client;
namespace fs = std::filesystem;

// The program's CoreLib::instance(), bound to the fake for every other test of the suite.
class FakeBinding : public ::testing::Environment {
 public:
  // Google Test calls this once, before the first test runs, so a test that uses
  // CoreLib::instance() finds it already bound.
  void SetUp() override {
    CoreLib::Options options;
    options.open = [] { return FakeCoreLibrary::get().open(); };
    await(CoreLib::instance().init(options));
  }
};
// The registration runs during static initialisation, so the environment is known before the tests
// start. Google Test takes ownership of the object, and nothing here may delete it. The variable
// exists only to give the call a place at namespace scope.
[[maybe_unused]] auto* const kFakeBinding = ::testing::AddGlobalTestEnvironment(new FakeBinding);

// Turns the outcome of a Future into text. Readiness is tested first, so get() is called only on a
// complete Future, where it rethrows the stored error. An exception that does not derive from
// std::exception passes through to the caller.
std::string errorOf(const Future<void>& f) {
  if (!f.isReady()) return "not complete";
  try {
    f.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// True if the Future failed with E or a type derived from it; another error and a success both
// give false. Unlike errorOf it does not test readiness, so callers assert isReady() or wait for
// it first.
template <class E>
bool failedWith(const Future<void>& f) {
  try {
    f.get();
  } catch (const E&) {
    return true;
  } catch (...) {
  }
  return false;
}

class InitTest : public ClientTest {
 protected:
  // Counts how often the export was looked up since the last reset, so 0 shows that init stopped
  // before reaching it.
  size_t lookedUp(const std::string& name) {
    const auto& l = fake().lookups;
    return static_cast<size_t>(std::count(l.begin(), l.end(), name));
  }
};

TEST_F(InitTest, ALibraryOfAnotherTableStopsInitBeforeAnyCall) {
  struct Case {
    const char* name;
    int32_t library_hash;
    std::optional<int32_t> app_hash;
  };
  // The first case flips one bit of the library's hash while the application keeps its built-in
  // kContentHash. The second leaves the library at kContentHash and gives the application a value
  // one higher through the options.
  const std::vector<Case> cases = {
      {"library rebuilt", kContentHash ^ 0x100, std::nullopt},
      {"application carries another hash", kContentHash, kContentHash + 1},
  };
  for (const auto& c : cases) {
    // SetUp resets once per test, not per case, so lookups and calls of the previous case must be
    // cleared here.
    fake().reset();
    fake().content_hash = c.library_hash;
    CoreLib lib;
    auto options = fakeOptions();
    options.expected_content_hash = c.app_hash;
    auto done = lib.init(options);
    ASSERT_TRUE(done.isReady()) << c.name;
    EXPECT_TRUE(failedWith<StateError>(done)) << c.name;
    const std::string message = errorOf(done);
    const std::string app = std::to_string(c.app_hash.value_or(kContentHash));
    const std::string library = std::to_string(c.library_hash);
    // The search for the library's value starts behind the end of the application's value. It
    // therefore succeeds only if the message gives both numbers in that order.
    const auto app_at = message.find(app), library_at = message.find(library, app_at + app.size());
    EXPECT_NE(app_at, std::string::npos) << message;
    EXPECT_NE(library_at, std::string::npos) << "the application's value comes first: " << message;
    EXPECT_NE(message.find("out of sync"), std::string::npos) << message;
    EXPECT_FALSE(lib.isInitialised());
    EXPECT_TRUE(fake().primary_calls.empty()) << c.name;
    EXPECT_EQ(lookedUp("bridge_store_post_function"), 0u) << "nothing else is bound";
  }
}

TEST_F(InitTest, AMissingSetUpExportNamesHowTheLibraryWasOpened) {
  // These are the first two exports that init looks up. Without either one it fails at once,
  // before an event is processed.
  for (const char* missing : {"bridge_content_hash", "bridge_store_post_function"}) {
    fake().reset();
    CoreLib lib;
    auto done = lib.init(fakeOptions({missing}));
    ASSERT_TRUE(done.isReady());
    EXPECT_TRUE(failedWith<ArgumentError>(done)) << missing;
    const std::string message = errorOf(done);
    EXPECT_NE(message.find("Failed to lookup symbol"), std::string::npos) << message;
    EXPECT_NE(message.find(missing), std::string::npos) << message;
    EXPECT_NE(message.find("by open(fake quillon_core)"), std::string::npos) << message;
    EXPECT_FALSE(lib.isInitialised());
  }
}

TEST_F(InitTest, TheInitialisersRunInOrderEachAfterThePreviousCompleted) {
  std::vector<QuillonPort> ports;
  // The handler only records the port and sends no reply. Each initialiser stays outstanding until
  // the loop below answers it, which lets the test see whether the next one waits.
  fake().on_primary = [&](int32_t, QuillonPort port, const Bytes&) { ports.push_back(port); };
  CoreLib lib;
  auto done = lib.init(fakeOptions());
  const std::vector<int32_t> expected = {fn::hid_api_init_app, fn::input_recorder_init_app,
                                         fn::log_init_app, fn::device_init_app};
  // Pins the numbers behind the constants, because the library receives an initialiser as a plain
  // integer id.
  EXPECT_EQ(expected, (std::vector<int32_t>{571, 572, 573, 574}));
  for (size_t i = 0; i < expected.size(); ++i) {
    // In the first round this also shows that init() dispatches the first initialiser before it
    // returns, as no event has been processed yet.
    ASSERT_EQ(fake().primary_calls.size(), i + 1) << "initialiser " << i << " started early";
    EXPECT_EQ(fake().primary_calls[i].id, expected[i]);
    EXPECT_TRUE(fake().primary_calls[i].args.empty());
    // Nothing more starts while the reply is outstanding.
    for (int spin = 0; spin < 5; ++spin) QCoreApplication::processEvents();
    // The five turns above give a wrongly started initialiser the chance to show up in the count.
    ASSERT_EQ(fake().primary_calls.size(), i + 1);
    EXPECT_FALSE(done.isReady());
    ASSERT_TRUE(fake().reply(ports[i], {0}));
    // After rounds 0 to 2 the wait ends when the next call arrives. After round 3 the count stays
    // at 4 and never reaches i + 2 = 5, so there the completed Future ends it.
    ASSERT_TRUE(runUntil([&] { return fake().primary_calls.size() == i + 2 || done.isReady(); }));
  }
  await(done);
  EXPECT_TRUE(lib.isInitialised());
  EXPECT_EQ(lib.loaderDebugText(), "by open(fake quillon_core)");
}

TEST_F(InitTest, AFailingInitialiserFailsInitButLeavesTheBridgeBound) {
  // The first initialiser gets the success reply, a single 0. The second gets status 3 followed by
  // a text, which reaches the caller as a PanicError with that text as its message.
  fake().on_primary = [&](int32_t id, QuillonPort port, const Bytes&) {
    if (id == fn::input_recorder_init_app) {
      fake().reply(port, ByteBuilder().u8(3).text("recorder broke"));
    } else {
      fake().reply(port, {0});
    }
  };
  CoreLib lib;
  auto done = lib.init(fakeOptions());
  ASSERT_TRUE(runUntil([&] { return done.isReady(); }));
  EXPECT_TRUE(failedWith<PanicError>(done));
  EXPECT_EQ(errorOf(done), "recorder broke");
  // Binding is finished before the initialisers run, so the failure of one does not undo it.
  EXPECT_TRUE(lib.isInitialised());
  EXPECT_EQ(fake().primary_calls.size(), 2u) << "the later initialisers did not run";
}

TEST_F(InitTest, ASecondInitIsRefusedAndTheFirstBindingStays) {
  CoreLib lib;
  await(lib.init(fakeOptions()));
  // The address is kept to show later that the refused init did not replace the API object.
  CoreLibApi* first = &lib.api();
  // Clears the lookups of the first init. Without this the check for an empty list below could not
  // tell the two apart.
  fake().reset();
  auto again = lib.init(fakeOptions());
  ASSERT_TRUE(again.isReady());
  EXPECT_TRUE(failedWith<StateError>(again));
  EXPECT_NE(errorOf(again).find("twice"), std::string::npos);
  EXPECT_EQ(&lib.api(), first);
  EXPECT_TRUE(fake().lookups.empty()) << "a refused init opens and binds nothing";
}

TEST_F(InitTest, ExportsAreBoundLazilyAndTheShutdownHookOncePerProcess) {
  // The count survives the reset in SetUp, so it still holds the one callback that FakeBinding's
  // init made.
  const int hooks_before = fake().shutdown_callbacks_made;
  EXPECT_EQ(hooks_before, 1) << "the program's first init attached the shutdown callback";
  CoreLib lib;
  await(lib.init(fakeOptions()));
  EXPECT_EQ(fake().shutdown_callbacks_made, hooks_before) << "made once per process";
  // The whole list is compared, order included. Four initialisers ran, yet the buffer and dispatch
  // exports appear once each: a bound export is reused, not looked up again.
  EXPECT_EQ(fake().lookups,
            (std::vector<std::string>{"bridge_content_hash", "bridge_store_post_function",
                                      "bridge_init_host_api", "bridge_byte_buffer_new",
                                      "bridge_dispatch_primary"}));
  EXPECT_EQ(fake().shutdown_calls, 0) << "runs only when the application ends";
}

TEST_F(InitTest, ALibraryThatRefusesTheHostApiStillWorks) {
  // init does not treat this non-zero status as a failure; it goes on to the initialisers and
  // completes.
  fake().init_host_api_status = 2;
  CoreLib lib;
  await(lib.init(fakeOptions()));
  EXPECT_TRUE(lib.isInitialised());
}

// ---- the library file ------------------------------------------------------------------

TEST(LibrarySearch, CandidatesComeFromTheExecutableOrTheOverrideOnly) {
  // Candidates are worked out from the path alone, so nothing has to exist there.
  const fs::path exe = "/opt/q/bin";
  struct Case {
    std::optional<std::string> override_dir;
    std::vector<fs::path> expected;
  };
  // An absolute override replaces both default places. A relative or empty one leaves the default
  // pair: the executable's own directory first, then the lib directory next to it.
  const std::vector<Case> cases = {
      {std::nullopt, {"/opt/q/bin/libquillon_core.so", "/opt/q/lib/libquillon_core.so"}},
      {std::string("/srv/core"), {"/srv/core/libquillon_core.so"}},
      // A relative override would depend on the working directory: ignored.
      {std::string("build/lib"), {"/opt/q/bin/libquillon_core.so", "/opt/q/lib/libquillon_core.so"}},
      {std::string(""), {"/opt/q/bin/libquillon_core.so", "/opt/q/lib/libquillon_core.so"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coreLibraryCandidates(exe, c.override_dir), c.expected)
        << c.override_dir.value_or("(unset)");
  }
  // A relative executable directory would also depend on the working directory, so it yields no
  // candidate at all.
  EXPECT_TRUE(coreLibraryCandidates(fs::path("relative/bin"), std::nullopt).empty());
}

// A directory of its own for one test, removed with its contents when the object goes out of
// scope, also when an assertion ends the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the generated name over the six X characters in place, so the pattern has to
    // be a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "quillon-app-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // A file that is no shared library: opening it fails with the loader's message naming it.
  fs::path junkLibrary(const fs::path& dir) const {
    fs::create_directories(path_ / dir);
    auto file = path_ / dir / kCoreLibraryFileName;
    std::ofstream(file) << "not a shared library";
    return file;
  }

 private:
  fs::path path_;
};

// Returns the loader's message, or "opened" if no error came. Only LibraryLoadError is caught;
// another exception type escapes and fails the test.
std::string loadError(const std::function<void()>& open) {
  try {
    open();
  } catch (const LibraryLoadError& e) {
    return e.what();
  }
  return "opened";
}

TEST(LibrarySearch, TheFirstExistingCandidateIsOpenedByItsPath) {
  TempDir tmp;
  const auto second = tmp.junkLibrary("lib");
  // This path is never created. An error that names the second path shows that the search skipped
  // the missing file and tried the existing one by its full path.
  const auto first_missing = tmp.path() / "bin" / kCoreLibraryFileName;
  const std::string error = loadError([&] { openCoreLibrary({first_missing, second}); });
  EXPECT_NE(error.find(second.string()), std::string::npos) << error;
}

TEST(LibrarySearch, WithoutCandidatesThePlainNameIsOpenedAndTheWorkingDirectoryIgnored) {
  TempDir tmp;
  // Copies where a search relative to the working directory would find them.
  tmp.junkLibrary(".");
  tmp.junkLibrary("build/lib");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the checks.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(tmp.path());
  // A value left in the environment could name an override directory and bypass the search under
  // test.
  unsetenv(kCoreLibraryDirVariable);
  const std::string error = loadError([] { openCoreLibrary(); });
  // Computed while the working directory is still the temporary one, so a candidate derived from
  // it would contain that path and fail the last check.
  const auto candidates = coreLibraryCandidates(executableDirectory(), std::nullopt);
  fs::current_path(old_cwd);
  EXPECT_EQ(error.find(tmp.path().string()), std::string::npos)
      << "a file under the working directory was tried: " << error;
  // The quotes directly around the file name show that the loader was given the bare name, without
  // a directory.
  EXPECT_NE(error.find(std::string("'") + kCoreLibraryFileName + "'"), std::string::npos) << error;
  for (const auto& c : candidates) {
    EXPECT_EQ(c.string().find(tmp.path().string()), std::string::npos) << c;
  }
}

}  // namespace
}  // namespace quillon::testing
