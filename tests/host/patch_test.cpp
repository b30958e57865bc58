// Patches, NAME=VALUE arguments and controller maps: what they read as and where they fail.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "host/cc_map.h"
#include "host/patch.h"
#include "host/real_machine.h"

namespace {

// Osc1Pitch is given its top value, 32768, which is one more than parameters such as Filter1Cut
// accept, so a single limit for all parameters would fail here.
TEST(Patch, ReadsRawValuesByName) {
  auto patch = parse_patch(R"({"Filter1Cut": 12000, "Osc1Mode": 1, "Osc1Pitch": 32768})", "p.json",
                           real_layout());
  ASSERT_TRUE(patch) << patch.error().text();
  ASSERT_EQ(patch.value().size(), 3u);
  // The change is looked up by its parameter, since the test does not rely on the order of the
  // list. The flag makes a missing Osc1Pitch fail; without it the loop would pass having compared
  // nothing.
  bool saw_pitch = false;
  for (const ParameterChange& c : patch.value()) {
    if (c.param == global("Osc1Pitch")) {
      EXPECT_EQ(c.value, 32768);
      saw_pitch = true;
    }
  }
  EXPECT_TRUE(saw_pitch);
}

TEST(Patch, BankPatchGivesItsTextsAndValuesInUnitsOrRaw) {
  // A bank patch keeps its values under "parameters", beside its texts. The JSON type decides the
  // reading: a string is read as a written value, an integer is raw, and a fraction is a plain
  // number on the parameter's scale, so 0.5 for Osc1Shape becomes 16384.
  auto patch = read_patch(R"({
    "name": "Test Bass",
    "category": "Bass",
    "description": "A saw through a closing filter.",
    "parameters": {"Filter1Cut": "30 Hz", "Filter1Mode": "Bandpass", "Osc1Mix": "-inf dB",
                   "Osc2Pitch": "-12st", "Attack": 31, "Osc1Shape": 0.5}
  })",
                          "bass.json", real_layout());
  ASSERT_TRUE(patch) << patch.error().text();
  EXPECT_EQ(patch.value().name, "Test Bass");
  EXPECT_EQ(patch.value().category, "Bass");
  EXPECT_EQ(patch.value().description, "A saw through a closing filter.");
  // Keyed by parameter, so the comparison does not depend on the order in which the reader returns
  // the values.
  std::map<int32_t, int32_t> values;
  for (const ParameterChange& c : patch.value().values) values[c.param] = c.value;
  const std::map<int32_t, int32_t> expected = {
      {global("Filter1Cut"), 0}, {global("Filter1Mode"), 1}, {global("Osc1Mix"), 0},
      {global("Osc2Pitch"), 0},  {global("Attack"), 31},     {global("Osc1Shape"), 16384}};
  EXPECT_EQ(values, expected);
}

// The first JSON block after `heading` in a document.
std::string json_example(const char* path, const std::string& heading) {
  // A file that cannot be opened leaves the text empty, so the searches below find nothing and the
  // failure message names the path.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  const size_t section = doc.find(heading);
  const size_t open = doc.find("```json\n", section);
  // The 8 is the length of the opening fence with its line break. If no fence was found, open + 8
  // wraps round to a small position; that does no harm, because the results are checked together
  // before they are used.
  const size_t close = doc.find("```", open + 8);
  if (section == std::string::npos || open == std::string::npos || close == std::string::npos) {
    ADD_FAILURE() << "no JSON example after '" << heading << "' in " << path;
    return {};
  }
  return doc.substr(open + 8, close - open - 8);
}

// Runs the examples printed in the documents through the real reader, so a renamed parameter or a
// changed format breaks this test until the documents follow. The document's path is passed as the
// source name, so that an error points to it.
TEST(Patch, TheDocumentedBankPatchesRead) {
  const std::pair<const char*, std::string> examples[] = {{SONG_FORMAT_DOC, "## Patches"},
                                                          {README_DOC, "## The factory bank"}};
  for (const auto& [doc, heading] : examples) {
    auto patch = read_patch(json_example(doc, heading), doc, real_layout());
    ASSERT_TRUE(patch) << patch.error().text();
    EXPECT_FALSE(patch.value().name.empty()) << doc;
    EXPECT_FALSE(patch.value().values.empty()) << doc;
  }
}

// Without a "parameters" key the top-level object itself holds the values, and the name stays
// empty.
TEST(Patch, PlainPatchHasNoTexts) {
  auto patch = read_patch(R"({"Filter1Cut": "17000Hz"})", "p.json", real_layout());
  ASSERT_TRUE(patch) << patch.error().text();
  EXPECT_TRUE(patch.value().name.empty());
  ASSERT_EQ(patch.value().values.size(), 1u);
  EXPECT_EQ(patch.value().values[0].value, 32767);
}

// One faulty JSON text with the place and the message fragment expected for it, shared by the
// patch and controller map suites. The name becomes part of the test's name, so it must be unique
// within its suite and hold only letters, digits and underscores.
struct BadJson {
  const char* name;
  const char* text;
  int64_t line;  // 0 when the diagnostic has no place
  int64_t column;
  const char* message;
};

// GoogleTest finds this through the namespace of BadJson, so it has to stay beside the type.
// Without it, a failure would print the bytes of the struct.
void PrintTo(const BadJson& b, std::ostream* os) { *os << b.name; }

class MalformedPatch : public testing::TestWithParam<BadJson> {};

// The error is read only after the assertion has shown that parsing failed. Line, column and
// message are then checked separately, so one run shows all that differ.
TEST_P(MalformedPatch, IsReportedWithItsPlace) {
  auto patch = parse_patch(GetParam().text, "p.json", real_layout());
  ASSERT_FALSE(patch);
  const Diagnostic& d = patch.error();
  EXPECT_EQ(d.line, GetParam().line) << d.text();
  EXPECT_EQ(d.column, GetParam().column) << d.text();
  EXPECT_NE(d.message.find(GetParam().message), std::string::npos) << d.text();
}

// A bad value is reported at its key, not at the value itself: in {"Osc1Mode": 0.5} that is column
// 2. A syntax error points to the unexpected token instead, here the 2 in column 15 where a colon
// was due. For a duplicate the second key is reported. Positions count within the whole text, so
// keys nested under "parameters" keep their true line and column.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPatch,
    testing::Values(
        BadJson{"Syntax", "{\n  \"Osc1Mode\": 1,\n  \"Osc1Shape\" 2\n}", 3, 15, "invalid JSON"},
        BadJson{"NotAnObject", "[1, 2]", 0, 0, "expected a JSON object"},
        BadJson{"UnknownName", "{\n  \"Osc1Mode\": 1,\n  \"Osc1Shap\": 2\n}", 3, 3,
                "unknown parameter 'Osc1Shap' (did you mean Osc1Shape?)"},
        BadJson{"TrackParameter", "{\"Velocity\": 3}", 1, 2, "track parameter"},
        BadJson{"FractionOfAChoice", "{\"Osc1Mode\": 0.5}", 1, 2,
                "Osc1Mode takes Ramp or Pulse (raw 0..1), found '0.5'"},
        BadJson{"UnknownChoice", "{\"Osc1Mode\": \"Square\"}", 1, 2, "takes Ramp or Pulse"},
        BadJson{"NotAValue", "{\"Osc1Mode\": null}", 1, 2, "takes a raw integer or a text"},
        BadJson{"OutOfRange", "{\"Filter1Cut\": 32768}", 1, 2,
                "takes 30 Hz..17000 Hz (raw 0..32767), found 32768"},
        BadJson{"OutOfRangeInUnits", "{\n  \"Filter1Cut\": \"20 kHz\"}", 2, 3,
                "Filter1Cut is written in Hz"},
        BadJson{"BankPatchUnknownKey", "{\"name\": \"A\", \"colour\": \"red\", \"parameters\": {}}",
                1, 15, "unknown key \"colour\""},
        BadJson{"TextsWithoutParameters", "{\"Osc1Mode\": 1, \"name\": \"A\"}", 1, 17,
                "\"name\" belongs to a bank patch, which holds its values under \"parameters\""},
        BadJson{"BankPatchNameNotText", "{\"name\": 3, \"parameters\": {}}", 1, 2,
                "\"name\" takes a text"},
        BadJson{"BankPatchParametersNotObject", "{\"name\": \"A\", \"parameters\": [1]}", 1, 15,
                "\"parameters\" takes an object"},
        BadJson{"BankPatchValueOutOfRange",
                "{\"name\": \"A\",\n \"parameters\": {\n  \"Osc1Mix\": \"+3 dB\"}}", 3, 3,
                "Osc1Mix takes -inf dB.."},
        BadJson{"BankPatchUnknownParameter", "{\"parameters\": {\"Osc1Shap\": 2}}", 1, 17,
                "did you mean Osc1Shape?"},
        BadJson{"BankPatchDuplicateValue", "{\"parameters\": {\"Osc1Mode\": 1,\n \"Osc1Mode\": 0}}",
                2, 2, "given twice"},
        BadJson{"Negative", "{\"Filter1Cut\": -1}", 1, 2, "found -1"},
        BadJson{"Huge", "{\"Filter1Cut\": 99999999999999999999}", 1, 2, "0..32767"},
        BadJson{"Duplicate", "{\"Osc1Mode\": 1,\n \"Osc1Mode\": 0}", 2, 2, "given twice"}),
    [](const testing::TestParamInfo<BadJson>& case_info) {
      // Names each test after its case; by default GoogleTest would only number them.
      return std::string(case_info.param.name);
    });

TEST(Assignment, ReadsNameEqualsValueAndRefusesTheRest) {
  auto good = parse_assignment("Osc2Mix=20000", "--set", real_layout());
  ASSERT_TRUE(good) << good.error().text();
  EXPECT_EQ(good.value().param, global("Osc2Mix"));
  EXPECT_EQ(good.value().value, 20000);
  // A missing equals sign and an empty name are faults of the form. An empty value gets past that
  // check and is refused by the value reader, hence "found nothing". The top of Osc2Mix is just
  // below 0 dB because 32767 is one step short of full scale: 20 x log10(32767 / 32768) is about
  // -0.000265 dB.
  const std::pair<const char*, const char*> bad[] = {
      {"Osc2Mix", "expected NAME=VALUE"},
      {"=3", "expected NAME=VALUE"},
      {"Osc2Mix=", "(raw 0..32767), found nothing"},
      {"Osc2Mix=x1", "(raw 0..32767), found 'x1'"},
      {"Osc2Mix=40000", "Osc2Mix takes -inf dB..-0.000265076 dB (raw 0..32767), found '40000'"},
      {"Osc2Mix=1Hz", "Osc2Mix is written in dB"},
      {"Osc2Mixx=1", "did you mean Osc2Mix"},
  };
  for (const auto& [text, message] : bad) {
    auto result = parse_assignment(text, "--set", real_layout());
    ASSERT_FALSE(result) << text;
    // The label given by the caller comes back as the source, so the user sees which option was
    // wrong.
    EXPECT_EQ(result.error().source, "--set");
    EXPECT_NE(result.error().message.find(message), std::string::npos) << result.error().text();
  }
}

TEST(CcMap, DefaultMapCoversTheCommonSoundControllers) {
  const CcMap map = default_cc_map(real_layout());
  const std::pair<int, const char*> expected[] = {{1, "Osc1Shape"},   {71, "Filter1Emph"},
                                                  {72, "Release"},    {73, "Attack"},
                                                  {74, "Filter1Cut"}, {75, "Decay"}};
  int mapped = 0;
  // Counting the filled entries catches extra mappings, which the lookups below would not notice.
  for (const auto& m : map) mapped += m.has_value() ? 1 : 0;
  EXPECT_EQ(mapped, 6);
  for (const auto& [cc, name] : expected) {
    // Must be an assertion, because the next line dereferences the entry.
    ASSERT_TRUE(map[static_cast<size_t>(cc)].has_value()) << cc;
    EXPECT_EQ(map[static_cast<size_t>(cc)]->param, global(name));
  }
  EXPECT_EQ(map[72]->value(127), 128);  // the envelope bytes reach 128
}

// Checks that a controller value lands on the whole number nearest to the exact line, in both
// directions. For 64 the rising line gives 100 + 64 x 1000 / 127 = 603.94, so 604, and the falling
// one gives 596.
TEST(CcMap, ControllerValuesFallOnTheLineFromLowToHigh) {
  const CcMapping rising{0, 100, 1100};
  const CcMapping falling{0, 1100, 100};
  for (int v = 0; v <= 127; ++v) {
    const double exact = 100.0 + v * 1000.0 / 127.0;
    EXPECT_LE(std::abs(rising.value(static_cast<uint8_t>(v)) - exact), 0.5) << v;
    // The two lines mirror each other, so their results add up to 100 + 1100 = 1200. Rounding
    // cannot upset this: no controller value puts the exact line halfway between two integers.
    EXPECT_EQ(falling.value(static_cast<uint8_t>(v)), 1200 - rising.value(static_cast<uint8_t>(v)));
  }
}

// A file is not merged with the defaults: controller 74, which the default map assigns, is empty
// afterwards. An entry that is just a name ends at the parameter's own maximum, while the object
// form can narrow the range. Here controller 11 covers only the middle half of Osc1Pitch, 8192 to
// 24576.
TEST(CcMap, FileReplacesTheDefaultMap) {
  auto map = parse_cc_map(
      R"({"10": "Osc2Mix", "11": {"parameter": "Osc1Pitch", "min": 8192, "max": 24576}})",
      "map.json", real_layout());
  ASSERT_TRUE(map) << map.error().text();
  EXPECT_FALSE(map.value()[74].has_value());
  ASSERT_TRUE(map.value()[10].has_value());
  EXPECT_EQ(map.value()[10]->high, 32767);
  ASSERT_TRUE(map.value()[11].has_value());
  EXPECT_EQ(map.value()[11]->value(0), 8192);
  EXPECT_EQ(map.value()[11]->value(127), 24576);
}

// A fixture of its own, so that the same case type can run against parse_cc_map.
class MalformedCcMap : public testing::TestWithParam<BadJson> {};

TEST_P(MalformedCcMap, IsReportedWithItsPlace) {
  auto map = parse_cc_map(GetParam().text, "map.json", real_layout());
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().line, GetParam().line) << map.error().text();
  EXPECT_EQ(map.error().column, GetParam().column) << map.error().text();
  EXPECT_NE(map.error().message.find(GetParam().message), std::string::npos) << map.error().text();
}

// Keys are controller numbers written as JSON strings, so both a word and 128 are refused. A fault
// inside an entry's object is reported at the controller's key: the unknown "lo" is placed at
// column 2, where "1" starts. Bounds are raw values, so the range for Osc1Mode appears as 0..1 and
// not as the names of its choices.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedCcMap,
    testing::Values(
        BadJson{"KeyNotANumber", "{\"mod\": \"Osc1Shape\"}", 1, 2, "controller number 0..127"},
        BadJson{"ControllerTooHigh", "{\n\"128\": \"Osc1Shape\"}", 2, 1,
                "controller number 0..127"},
        BadJson{"UnknownParameter", "{\"1\": \"Shape\"}", 1, 2, "unknown parameter 'Shape'"},
        BadJson{"WrongEntry", "{\"1\": 5}", 1, 2, "expected a parameter name or an object"},
        BadJson{"UnknownField", "{\"1\": {\"parameter\": \"Osc1Shape\", \"lo\": 1}}", 1, 2,
                "found \"lo\""},
        BadJson{"NoParameter", "{\"1\": {\"min\": 1}}", 1, 2, "names no \"parameter\""},
        BadJson{"BoundOutOfRange", "{\"1\": {\"parameter\": \"Osc1Mode\", \"max\": 2}}", 1, 2,
                "Osc1Mode takes 0..1, found 2"}),
    [](const testing::TestParamInfo<BadJson>& case_info) {
      return std::string(case_info.param.name);
    });

}  // namespace
