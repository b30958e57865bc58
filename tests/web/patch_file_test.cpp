// Patch files from the page: what it writes, tesslo's reader reads back as the same sound.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "params/param_index.h"
#include "web/patch_file.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PatchFile, WrittenValuesReadBackExactlyWithTheirTexts) {
  // Every value at its ends and at odd places between them.
  for (const int32_t step : {0, 1, 7919, 104729}) {
    PatchFile patch;
    patch.name = "Test \"Sound\" ü";
    patch.category = "Lead";
    patch.description = "A line\nand another";
    for (int32_t i = 0; i < kGlobalParamCount; ++i) {
      const Parameter& p = parameter(i);
      const int32_t span = p.max_value - p.min_value + 1;
      patch.values[static_cast<size_t>(i)] = step == 0   ? p.min_value
                                             : step == 1 ? p.max_value
                                                         : p.min_value + (i * step) % span;
    }
    const std::string text = write_patch_file(patch);
    const auto back = read_patch_file(text, "written");
    ASSERT_TRUE(back) << back.error().text() << "\n" << text;
    EXPECT_EQ(back.value().values, patch.values) << text;
    EXPECT_EQ(back.value().name, patch.name);
    EXPECT_EQ(back.value().category, patch.category);
    EXPECT_EQ(back.value().description, patch.description);
  }
}

TEST(PatchFile, WritesTheFactoryBanksFilesAsTheyStand) {
  // Both follow one rule for which values go in units, so a bank patch read and written
  // again is the same file: a patch saved from the page reads like the bank's own.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZU_PATCHES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    const std::string text = read_file(entry.path());
    const auto patch = read_patch_file(text, entry.path().string());
    ASSERT_TRUE(patch) << patch.error().text();
    EXPECT_EQ(write_patch_file(patch.value()), text) << entry.path();
  }
  EXPECT_GT(files, 0);
}

TEST(PatchFile, LeftOutValuesAreDefaultsAndBadFilesSayWhere) {
  const auto plain = read_patch_file(R"({"Filter1Cut": 1000, "Osc1Mode": "Pulse"})", "plain.json");
  ASSERT_TRUE(plain) << plain.error().text();
  EXPECT_EQ(plain.value().values[kFilter1Cut], 1000);
  EXPECT_EQ(plain.value().values[kOsc1Mode], 1);
  EXPECT_EQ(plain.value().values[kSustain], parameter(kSustain).default_value);
  EXPECT_EQ(plain.value().name, "");

  const auto bad =
      read_patch_file("{\n  \"parameters\": {\"Filter1Cut\": \"20000 Hz\"}\n}", "bad.json");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().text().find("bad.json:2:"), std::string::npos) << bad.error().text();
}

}  // namespace
