// Decoding of an oscillator's mode byte and shape words.
#include <gtest/gtest.h>

#include <array>

#include "params/parameter_decoding.h"

namespace {

// Mode byte, then shape, strength, width and shift as little-endian words.
std::array<uint8_t, 9> group(uint8_t mode, uint16_t shape, uint16_t strength, uint16_t width,
                             uint16_t shift) {
  std::array<uint8_t, 9> bytes{mode};
  const uint16_t words[] = {shape, strength, width, shift};
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<size_t>(1 + 2 * i)] = static_cast<uint8_t>(words[i] & 0xff);
    bytes[static_cast<size_t>(2 + 2 * i)] = static_cast<uint8_t>(words[i] >> 8);
  }
  return bytes;
}

TEST(DecodeOscillatorParams, NoValuesChangeNothing) {
  OscillatorSettings settings;
  decode_oscillator_params(settings, group(255, 65535, 65535, 65535, 65535).data());
  const OscillatorSettings fresh;
  EXPECT_EQ(settings.mode, fresh.mode);
  EXPECT_EQ(settings.changed, 0);
  EXPECT_EQ(settings.shape.target, fresh.shape.target);
  EXPECT_EQ(settings.width.target, fresh.width.target);
  EXPECT_EQ(settings.width.current, fresh.width.current);
}

TEST(DecodeOscillatorParams, WordsSetTargetsOnly) {
  OscillatorSettings settings;
  decode_oscillator_params(settings, group(255, 20000, 1, 0, 32767).data());
  EXPECT_EQ(settings.shape.target, 20000);
  EXPECT_EQ(settings.shape.current, 0);
  EXPECT_EQ(settings.strength.target, 1);
  EXPECT_EQ(settings.width.target, 0);
  EXPECT_EQ(settings.width.current, 32766);
  EXPECT_EQ(settings.shift.target, 32767);
}

TEST(DecodeOscillatorParams, ModeChangeIsFlaggedAndTheFlagSurvivesAReturn) {
  OscillatorSettings settings;
  decode_oscillator_params(settings, group(0, 65535, 65535, 65535, 65535).data());
  EXPECT_EQ(settings.changed, 0);
  decode_oscillator_params(settings, group(1, 65535, 65535, 65535, 65535).data());
  EXPECT_EQ(settings.mode, 1);
  EXPECT_NE(settings.changed, 0);
  decode_oscillator_params(settings, group(0, 65535, 65535, 65535, 65535).data());
  EXPECT_EQ(settings.mode, 0);
  EXPECT_NE(settings.changed, 0);
}

TEST(DecodeOscillatorParams, OutOfRangeModeKeepsTheMode) {
  OscillatorSettings settings;
  settings.mode = 1;
  for (uint8_t mode : {uint8_t{2}, uint8_t{100}, uint8_t{254}}) {
    decode_oscillator_params(settings, group(mode, 65535, 65535, 65535, 65535).data());
    EXPECT_EQ(settings.mode, 1);
    EXPECT_EQ(settings.changed, 0);
  }
}

TEST(DecodeOscillatorParams, ShapeWordsAboveTheRangeAreClamped) {
  OscillatorSettings settings;
  // 32768..65534 read as negative; the table builder must never see them.
  decode_oscillator_params(settings, group(255, 32768, 40000, 65534, 32767).data());
  EXPECT_EQ(settings.shape.target, 0);
  EXPECT_EQ(settings.strength.target, 0);
  EXPECT_EQ(settings.width.target, 0);
  EXPECT_EQ(settings.shift.target, 32767);
}

}  // namespace
