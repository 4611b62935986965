// The files a user picks are read and written only when they are regular files, and a read
// never waits for data.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/plain_file.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;

// Exercises reading under a size limit and the check made before writing, against real file system
// entries. Each test gets a fresh temporary directory holding a six-byte file, an empty file and a
// named pipe; the directory itself and device nodes under /dev serve as further non-regular paths.
class PlainFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Tests within one process reuse the path, so
    // TearDown must remove it or the next mkfifo fails because the pipe exists.
    dir = fs::temp_directory_path() / ("plain-file-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "six.bin", std::ios::binary) << "abcdef";
    std::ofstream(dir / "empty.bin", std::ios::binary);
    // Nothing ever opens the pipe for writing, so a plain blocking open for reading would hang
    // here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(PlainFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  struct Case {
    std::string path;
    size_t limit;
    std::optional<std::string> bytes;  // none: refused
    bool tooLarge = false;
    std::string failure = {};
  };
  // The limit is inclusive: six bytes pass with limit 6 and are refused as too large with 5.
  const std::vector<Case> cases = {
      {(dir / "six.bin").string(), 6, "abcdef"},
      {(dir / "six.bin").string(), 5, std::nullopt, true, "larger than 5 bytes"},
      {(dir / "empty.bin").string(), 5, ""},
      {(dir / "pipe").string(), 100, std::nullopt, false, "names a pipe"},
      {dir.string(), 100, std::nullopt, false, ""},
      {"/dev/zero", 100, std::nullopt, false, "names a device"},
      {(dir / "missing").string(), 100, std::nullopt, false, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const model::PlainFileRead read = model::readPlainFile(c.path, c.limit);
    // Fatal, because the next line dereferences read.bytes whenever bytes are expected.
    ASSERT_EQ(read.bytes.has_value(), c.bytes.has_value()) << read.failure;
    if (c.bytes) EXPECT_EQ(std::string(read.bytes->begin(), read.bytes->end()), *c.bytes);
    EXPECT_EQ(read.tooLarge, c.tooLarge);
    if (!c.bytes) EXPECT_NE(read.failure.find(c.failure), std::string::npos) << read.failure;
  }
}

TEST_F(PlainFileTest, OnlyARegularFileOrANewNameIsWritable) {
  EXPECT_EQ(model::notAWritableFile((dir / "six.bin").string()), std::nullopt);
  EXPECT_EQ(model::notAWritableFile((dir / "new.bin").string()), std::nullopt);
  for (const std::string& path : {(dir / "pipe").string(), dir.string(), std::string("/dev/null")}) {
    // A value is the reason for refusal, which must quote the path; nullopt means writable.
    const auto why = model::notAWritableFile(path);
    ASSERT_TRUE(why.has_value()) << path;
    EXPECT_NE(why->find(path), std::string::npos) << *why;
  }
}

}  // namespace
}  // namespace quillon::testing
