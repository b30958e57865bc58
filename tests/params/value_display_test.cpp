// Display texts of every kind of parameter value.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "params/value_display.h"

namespace {

// Compares the text for a parameter index and raw value with the exact string a user sees, then
// checks where that text lives and that it fits. Indexes 0 to 37 must give a text for whatever
// value comes in, while the track parameters and unknown indexes give null. Fixed words are
// constants, and formatted numbers are written into the one shared buffer, value_text.
struct Shown {
  uint32_t index;
  int32_t value;
  const char* text;
};

class ValueText : public testing::TestWithParam<Shown> {};

TEST_P(ValueText, ReadsExactly) {
  const char* text = describe_parameter_value(GetParam().index, GetParam().value);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRow, ValueText,
    testing::Values(Shown{0, 0, "////"}, Shown{11, 1, "^_^_"}, Shown{0, 7, "--"},
                    Shown{1, 16384, "0.5000"}, Shown{25, 32767, "1.0000"}, Shown{26, 0, "0.0000"},
                    Shown{4, 0, "1.0000"}, Shown{4, 32767, "16.0000"}, Shown{5, 0, "-12.0000 st"},
                    Shown{5, 8192, "-6.0000 st"}, Shown{5, 16383, "-0.0000 st"},
                    Shown{5, 16384, "+0.0000 st"}, Shown{18, 32768, "+12.0000 st"},
                    Shown{6, 0, "0.100 ms"}, Shown{34, 6, "0.180 ms"}, Shown{6, 64, "52.633 ms"},
                    Shown{9, 127, "25118.864 ms"}, Shown{37, 128, "27702.546 ms"},
                    Shown{8, 0, "-inf"}, Shown{36, 50, "-8.097 dB"}, Shown{8, 127, "0.000 dB"},
                    Shown{22, 128, "0.068 dB"}, Shown{10, 1, "-90.309 dB"},
                    Shown{17, 16384, "-6.021 dB"}, Shown{10, 32767, "-0.000 dB"},
                    Shown{24, 0, "-inf"}, Shown{19, 0, "-20.0000 Hz"},
                    Shown{19, 16384, "+0.0000 Hz"}, Shown{19, 32768, "+20.0000 Hz"},
                    Shown{27, 0, "-4.0000"}, Shown{27, 32767, "+3.9998"},
                    Shown{28, 32767, "+1.9999"}, Shown{28, 0, "-2.0000"}, Shown{29, 0, "Lowpass"},
                    Shown{29, 1, "Bandpass"}, Shown{29, 2, "Highpass"}, Shown{29, 3, "--"},
                    Shown{32, 0, "0.000"}, Shown{32, 50, "0.394"}, Shown{32, 128, "1.008"}));

TEST(ValueText, TrackParametersAndUnknownIndexesHaveNoText) {
  // The last index is -1 seen as unsigned, which a signed comparison would take for a small index.
  for (uint32_t index : {38u, 39u, 40u, 41u, 1000u, 4294967295u}) {
    EXPECT_EQ(describe_parameter_value(index, 5), nullptr) << index;
  }
}

TEST(ValueText, FixedTextsAreConstantsNotTheSharedBuffer) {
  for (uint32_t index : {0u, 8u, 29u}) {
    const char* text = describe_parameter_value(index, 0);
    EXPECT_NE(text, value_text) << index;
  }
  EXPECT_EQ(describe_parameter_value(1, 0), value_text);
}

TEST(ValueText, OutOfRangeValuesStayInsideTheBuffer) {
  const int32_t extremes[] = {INT32_MIN, -1, 65535, 1000000, INT32_MAX};
  for (uint32_t index = 0; index < 38; ++index) {
    for (int32_t value : extremes) {
      // Filling the buffer first keeps a zero left by an earlier text from passing as this text's
      // terminator.
      std::memset(value_text, 'x', sizeof value_text);
      const char* text = describe_parameter_value(index, value);
      ASSERT_NE(text, nullptr);
      EXPECT_LT(std::strlen(text), kValueTextSize) << index << " " << value;
    }
  }
}

}  // namespace
