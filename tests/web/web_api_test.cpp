// The C functions: the parameters as the page shows and reads them, and what bad calls answer.
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "params/param_index.h"
#include "params/parameters.h"
#include "web/web_api.h"

namespace {

// A text the module answered, freed when it goes.
struct Text {
  // Takes over the text, so each one belongs in a single Text. The pointer may be null, as when
  // zu_web_parameter_read() accepts its input, and the destructor then passes that null on.
  explicit Text(ZuWebText* t) : text(t) {}
  ~Text() { zu_web_text_free(text); }
  // Copies by pointer and size, so the string outlives the text it came from.
  std::string str() const {
    return {zu_web_text_data(text), static_cast<size_t>(zu_web_text_size(text))};
  }
  ZuWebText* text;
};

// Raw values spread over a parameter's range, both ends included.
std::vector<int32_t> spread(int32_t param) {
  const int32_t low = zu_web_parameter_min(param);
  const int32_t high = zu_web_parameter_max(param);
  std::vector<int32_t> raws;
  // The 65 steps give low at k = 0 and high at k = 64; for 0..32767, k = 32 gives 16383. The
  // product is formed in 64 bits so that a wide range cannot overflow it. Ranges with fewer than
  // 64 steps repeat some values, which does no harm here.
  for (int32_t k = 0; k <= 64; ++k)
    raws.push_back(low + static_cast<int32_t>((int64_t{high - low} * k) / 64));
  return raws;
}

TEST(WebParameters, ValuesShownInUnitsReadBackAsTheirRawValues) {
  // The page's controls show a raw value in units and send back the raw value of what a
  // person types or drags to: both ways must land on the same raw value.
  ASSERT_EQ(zu_web_parameter_count(), kGlobalParamCount);
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const std::string name = zu_web_parameter_name(param);
    for (const int32_t raw : spread(param)) {
      // Choices are left out of the number round trip and checked through their written text
      // alone.
      if (zu_web_parameter_unit(param) != static_cast<int32_t>(Unit::kChoice)) {
        EXPECT_EQ(zu_web_parameter_raw_of_notation(param, zu_web_parameter_notation(param, raw)),
                  raw)
            << name << " " << raw;
      }
      const Text written(zu_web_parameter_written(param, raw));
      // Starts at -1 so that a read which reports no problem but stores nothing fails the
      // comparison with any raw value of 0 or more.
      int32_t back = -1;
      const Text problem(zu_web_parameter_read(param, zu_web_text_data(written.text),
                                               zu_web_text_size(written.text), &back));
      EXPECT_EQ(problem.text, nullptr) << name << " '" << written.str() << "': " << problem.str();
      EXPECT_EQ(back, raw) << name << " '" << written.str() << "'";
    }
  }
}

TEST(WebParameters, AnswerTheDescriptorsNamesUnitsAndTexts) {
  struct Case {
    int32_t param;
    const char* name;
    const char* group;
    const char* symbol;
    bool logarithmic;
    int32_t raw;
    const char* display;
    const char* written;
  };
  // Display and written text are separate forms of one value. Filter1Cut at 19066 shows 19066 /
  // 32767 = 0.5819 but is written as 1200 Hz, and Osc2Mode at 1 shows ^_^_ but is written as
  // Pulse. Osc1Mix at 16384 is half amplitude, 20 log10(0.5) = -6.0206 dB, which the display
  // rounds to three decimals.
  const Case cases[] = {
      {kFilter1Cut, "Filter1Cut", "Filter", "Hz", true, 19066, "0.5819", "1200 Hz"},
      {kOsc1Mix, "Osc1Mix", "Oscillator 1", "dB", false, 16384, "-6.021 dB", "-6.0206 dB"},
      {kOsc2Mode, "Osc2Mode", "Oscillator 2", "", false, 1, "^_^_", "Pulse"},
      {kOsc2Attack, "Osc2Attack", "Oscillator 2 envelope", "ms", true, 0, "0.100 ms", "0.1 ms"},
      {kFilterSustain, "FilterSustain", "Filter envelope", "", false, 127, "1.000", "1.0"},
      {kRelease, "Release", "Amplitude envelope", "ms", true, 0, "0.100 ms", "0.1 ms"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(zu_web_parameter_name(c.param), c.name);
    EXPECT_STREQ(zu_web_parameter_group(c.param), c.group) << c.name;
    EXPECT_STREQ(zu_web_parameter_unit_symbol(c.param), c.symbol) << c.name;
    EXPECT_EQ(zu_web_parameter_logarithmic(c.param), c.logarithmic ? 1 : 0) << c.name;
    EXPECT_STREQ(zu_web_parameter_display(c.param, c.raw), c.display) << c.name;
    // The written form is a text the caller must free, unlike the plain strings above; the
    // temporary Text does so at the end of the statement.
    EXPECT_EQ(Text(zu_web_parameter_written(c.param, c.raw)).str(), c.written) << c.name;
  }
  EXPECT_STREQ(zu_web_parameter_choice(kFilter1Mode, 2), "Highpass");
  // An index past the last choice must answer an empty string and not null, which EXPECT_STREQ
  // would tell apart.
  EXPECT_STREQ(zu_web_parameter_choice(kFilter1Mode, 3), "");
  // Raw 0 has no finite number in this parameter's unit; isinf() accepts either sign.
  EXPECT_TRUE(std::isinf(zu_web_parameter_notation(kOsc2Double, 0)));
  EXPECT_EQ(
      Text(zu_web_parameter_range(kFilter1Cut)).str().find("raw 0..32767") != std::string::npos,
      true);
}

TEST(WebParameters, AWrongTextSaysWhatTheParameterTakes) {
  // Not 0, so that a call which cleared the value on refusal would be noticed.
  int32_t raw = 7;
  const std::string text = "20000Hz";
  const Text problem(
      zu_web_parameter_read(kFilter1Cut, text.data(), static_cast<int32_t>(text.size()), &raw));
  ASSERT_NE(problem.text, nullptr);
  EXPECT_NE(problem.str().find("Filter1Cut takes"), std::string::npos) << problem.str();
  EXPECT_EQ(raw, 7) << "a refused text leaves the value alone";
}

TEST(WebPatches, ABrokenUtf8SequenceAnswersWhereTheReaderStopped) {
  struct Case {
    std::string text;
    std::string place;
  };
  // Each place is the column of the \xff byte itself: in the first text the name's quote is column
  // 10, the letter a is 11 and the bad byte 12. The cases put it in a name, a choice and a key. A
  // hex escape runs on through any hex digits, so the character after \xff must not be one.
  const Case cases[] = {{"{\"name\": \"a\xff\", \"parameters\": {}}", "patch:1:12:"},
                        {"{\"parameters\": {\"Osc1Mode\": \"B\xffx\"}}", "patch:1:31:"},
                        {"{\"parameters\": {\"Fi\xfflter\": 1}}", "patch:1:20:"}};
  for (const Case& c : cases) {
    std::vector<int32_t> values(static_cast<size_t>(zu_web_parameter_count()));
    const Text answer(
        zu_web_patch_read(c.text.data(), static_cast<int32_t>(c.text.size()), values.data()));
    ASSERT_NE(answer.text, nullptr) << c.text;
    // The parser throws on broken UTF-8, so this also requires that the error message does not
    // carry the bad byte through.
    const nlohmann::json json = nlohmann::json::parse(answer.str());
    ASSERT_TRUE(json.contains("error")) << answer.str();
    // rfind() with position 0 tests only the start, so the message must begin with the place.
    EXPECT_EQ(json["error"].get<std::string>().rfind(c.place, 0), 0u) << answer.str();
  }
}

TEST(WebApi, CallsWithIndexesOutOfRangeOrNoObjectAnswerNothing) {
  // One below the first index, one past the last, and one far outside.
  for (const int32_t param : {-1, kGlobalParamCount, 1 << 30}) {
    EXPECT_STREQ(zu_web_parameter_name(param), "");
    EXPECT_STREQ(zu_web_parameter_group(param), "");
    EXPECT_STREQ(zu_web_parameter_display(param, 0), "");
    EXPECT_EQ(zu_web_parameter_max(param), 0);
    EXPECT_EQ(Text(zu_web_parameter_written(param, 0)).str(), "");
    int32_t raw = 0;
    // Reading differs from the other calls: a bad index is answered with a problem text, because
    // null would mean that the text was accepted.
    EXPECT_NE(Text(zu_web_parameter_read(param, "1", 1, &raw)).text, nullptr);
  }
  // These calls return nothing to compare; the check is that they come back at all with no object.
  zu_web_set_parameter(nullptr, 0, 0);
  zu_web_midi(nullptr, 0x90, 60, 100);
  zu_web_render_tick(nullptr);
  zu_web_destroy(nullptr);
  EXPECT_EQ(zu_web_tick_buffer(nullptr), nullptr);
  EXPECT_EQ(zu_web_song_read(nullptr, 128), 0);
  zu_web_song_destroy(nullptr);
  EXPECT_EQ(zu_web_preview_build(nullptr, 1, nullptr, 0), nullptr);
  EXPECT_EQ(zu_web_patch_write(nullptr, "", "", ""), nullptr);
}

TEST(WebSession, PlaysMidiBytesAndIgnoresWhatIsNotMidi) {
  std::unique_ptr<ZuWebSession, void (*)(ZuWebSession*)> session(zu_web_create(48000),
                                                                 zu_web_destroy);
  ASSERT_NE(session, nullptr);
  zu_web_settle(session.get());
  // Fetched once and read after every tick below, which works only while the session keeps its
  // buffer in place; the last check of the test holds it to that.
  const float* buffer = zu_web_tick_buffer(session.get());
  // Renders the given number of ticks and answers the largest absolute sample among them, so 0
  // means complete silence.
  auto peak_of_ticks = [&](int ticks) {
    float peak = 0.0f;
    for (int i = 0; i < ticks; ++i) {
      zu_web_render_tick(session.get());
      for (int k = 0; k < zu_web_tick_samples(); ++k) peak = std::max(peak, std::fabs(buffer[k]));
    }
    return peak;
  };
  // Bytes beyond a byte, and data bytes of 128 and more, are no messages.
  for (const auto& [status, data1, data2] :
       std::vector<std::array<int32_t, 3>>{{0x190, 60, 100},
                                           {0x90, 60 + 256, 100},
                                           {0x90, 188, 100},
                                           {-1, 60, 100},
                                           {0xf0, 60, 100}}) {
    // Cut to a byte, 0x190 and 60 + 256 would turn into 0x90 and 60, and 188 without its top bit
    // is 60 as well. Each would then be an ordinary note-on at velocity 100, and the silence check
    // below would fail.
    zu_web_midi(session.get(), status, data1, data2);
  }
  EXPECT_EQ(peak_of_ticks(20), 0.0f);
  // A proper note-on must sound, which shows that the silence before it came from the refused
  // messages and not from a mute session.
  zu_web_midi(session.get(), 0x90, 69, 100);
  EXPECT_GT(peak_of_ticks(20), 0.01f);
  // A mapped controller moves its parameter, which the page reads back: CC 74 is the cutoff.
  zu_web_midi(session.get(), 0xb0, 74, 0);
  EXPECT_EQ(zu_web_session_parameter(session.get(), kFilter1Cut), 0);
  // Beyond the parameter's range, so the value is held at its maximum of 32767.
  zu_web_set_parameter(session.get(), kFilter1Cut, 40000);
  EXPECT_EQ(zu_web_session_parameter(session.get(), kFilter1Cut), 32767);
  EXPECT_EQ(zu_web_session_parameter(session.get(), -1), 0);
  EXPECT_EQ(zu_web_tick_buffer(session.get()), buffer) << "the buffer must stay where it is";
}

}  // namespace
