// Replays the machine fuzz target's seed corpus and past findings, and checks its checks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/machine_session.h"
#include "fuzz/output_bound.h"
#include "params/value_display.h"

namespace {

namespace fs = std::filesystem;

// Every input file of one folder under tests/fuzz, in name order.
std::vector<fs::path> inputs_in(const char* folder) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(ZU_FUZZ_DIR) / folder;
  // A missing folder counts as an empty one, so each caller decides whether having no inputs is
  // acceptable.
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps runs and their failure lists comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// Plays a file's bytes as one session and returns the description of the first broken promise, or
// an empty string if all were kept. A file that cannot be opened plays as an empty session.
std::string replay(const fs::path& file, SessionScope scope = SessionScope::kFull) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return play_machine_session(bytes.data(), bytes.size(), scope);
}

TEST(MachineReplay, SeedSessionsKeepEveryPromiseInBothScopes) {
  const auto files = inputs_in("corpus/machine");
  // Without this check a wrong path would let the test pass with nothing replayed. The regressions
  // test has no such check, as its folder may be empty.
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    EXPECT_EQ(replay(file), "") << file.filename();
    EXPECT_EQ(replay(file, SessionScope::kHostRanges), "") << file.filename() << " in host ranges";
  }
}

TEST(MachineReplay, FixedFindingsStayFixed) {
  for (const auto& file : inputs_in("regressions/machine"))
    EXPECT_EQ(replay(file), "") << file.filename();
}

// One block of samples with the answer render is supposed to have given for it, and whether the
// checker must object to that pair.
struct BlockCase {
  const char* name;
  std::vector<float> samples;
  bool answer;
  bool faulty;
};

// By name: the default printer would dump the case's bytes, padding included.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class RenderedBlockCheck : public ::testing::TestWithParam<BlockCase> {};

TEST_P(RenderedBlockCheck, FlagsExactlyTheBrokenBlocks) {
  const BlockCase& c = GetParam();
  const std::string fault = check_rendered_block(
      c.samples.data(), static_cast<int32_t>(c.samples.size()), c.answer, 1000.0);
  EXPECT_EQ(!fault.empty(), c.faulty) << fault;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Three times the smallest positive float, far below the normal range but not zero.
constexpr float kSubnormal = std::numeric_limits<float>::denorm_min() * 3.0f;

// The answer binds one way only: false promises nothing but zeros, while true allows a silent
// block. The bound of 1000 is inclusive, so 1000.0 passes and 1000.5 does not.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RenderedBlockCheck,
    ::testing::Values(BlockCase{"Sound", {1.0f, -999.0f, 1000.0f}, true, false},
                      BlockCase{"SilenceAnsweredFalse", {0.0f, 0.0f}, false, false},
                      BlockCase{"SilenceAnsweredTrue", {0.0f, 0.0f}, true, false},
                      BlockCase{"SoundAnsweredFalse", {0.0f, 0.5f}, false, true},
                      BlockCase{"NotANumber", {1.0f, kNaN}, true, true},
                      BlockCase{"Infinite", {-kInf}, true, true},
                      BlockCase{"Subnormal", {kSubnormal, 1.0f}, true, true},
                      BlockCase{"BeyondTheBound", {1000.5f}, true, true},
                      BlockCase{"NegativeBeyondTheBound", {-1001.0f}, true, true}),
    [](const ::testing::TestParamInfo<BlockCase>& param) { return std::string(param.param.name); });

// Both directions are tested: indexes from 38 up must give null, and an index below 38 must give a
// text.
TEST(ValueTextCheck, TrackParametersAndUnknownIndexesMustAnswerNull) {
  EXPECT_EQ(check_value_text(38, nullptr), "");
  EXPECT_EQ(check_value_text(4000000000u, nullptr), "");
  EXPECT_NE(check_value_text(40, "x"), "");
  EXPECT_NE(check_value_text(0, nullptr), "");
  EXPECT_EQ(check_value_text(0, "////"), "");
}

TEST(ValueTextCheck, SharedBufferWithoutItsTerminatorIsFlagged) {
  // Without any zero byte the checker has to stop at the buffer's size by itself.
  std::memset(value_text, 'x', kValueTextSize);
  EXPECT_NE(check_value_text(1, value_text), "");
  // A terminator in the last byte is the longest text that fits, and must be accepted.
  value_text[kValueTextSize - 1] = '\0';
  EXPECT_EQ(check_value_text(1, value_text), "");
  // A pointer into the middle of the shared buffer is refused, even though the text there is
  // terminated.
  EXPECT_NE(check_value_text(1, value_text + 1), "");
}

TEST(OutputBound, CoversAFullScaleOscillatorOnEveryVoice) {
  // A table sample of -32768 held by one oscillator is an output the engine can reach;
  // the bound of each stage must contain the one before it.
  const OutputBoundParts parts = output_bound_parts();
  // The chain runs from one oscillator through the filter and voice to the sum of 16 voices. If a
  // stage is given more gain without raising its bound, replayed sessions could report valid sound
  // as a fault.
  EXPECT_GE(parts.oscillator, 32768.0);
  EXPECT_GT(parts.filter_input, parts.oscillator);
  EXPECT_GT(parts.filter_output, parts.filter_input);
  EXPECT_GE(parts.voice, parts.filter_output);
  EXPECT_GE(parts.machine, 16.0 * parts.voice);
  EXPECT_EQ(machine_output_bound(), parts.machine);
}

}  // namespace
