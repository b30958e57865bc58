// tesslo and the factory bank end to end: listing it, patches by name or file, a song's patch line.
#include <cmath>
#include <gtest/gtest.h>
#include <regex>

#include "../host/real_machine.h"
#include "cli/patch_bank.h"
#include "tesslo_helpers.h"

namespace {

namespace fs = std::filesystem;

// Runs the tesslo program as a separate process in a fresh directory and judges it by exit code,
// printed text and the WAV file it leaves. Most tests write a short song, render it with a patch
// chosen by option, by song line or by neither, and compare whole files or peak levels.
// TESSLO_PATCHES points some runs at a small bank made on the spot; the others use the factory
// bank. A table of bad inputs then checks that each one ends with exit code 2, a message naming
// the place, and no output.
const std::string kMachine = "--machine=" ZU_TESSLO_LIBRARY;

// A chord of two ticks and its release, at 120 beats per minute and 4 ticks a beat.
std::string chord_song(const std::string& header = "") {
  return "tempo 120\nticks-per-beat 4\ntracks 2\n" + header +
         "pattern a\nA-3 v100 | E-4 v100\n--- | ---\noff | off\nend\nsequence a\n";
}

// Expects song.txt to be in the directory already and overwrites out.wav, so a caller that
// compares renders must read each one before the next run.
TessloRun render(const fs::path& dir, std::vector<std::string> extra,
                 const std::vector<std::string>& environment = {}) {
  std::vector<std::string> args = {"render", "song.txt", "-o", "out.wav", "--bits",
                                   "32f",    "--tail",   "1",  kMachine};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_tesslo(args, dir, environment);
}

// Gives 0 for audio without samples, which would pass a silence check; read_audio has already
// recorded a failure if the file could not be opened.
double peak_of(const Audio& audio) {
  double peak = 0.0;
  for (float x : audio.samples) peak = std::max(peak, static_cast<double>(std::fabs(x)));
  return peak;
}

TEST(TessloPatches, ListsEveryFactoryPatchWithItsCategoryAndDescription) {
  const fs::path dir = fresh_directory("patches");
  const TessloRun run = run_tesslo({"patches", kMachine}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto bank = PatchBank::open(ZU_PATCH_DIR, real_layout());
  ASSERT_TRUE(bank) << bank.error().text();
  EXPECT_NE(run.out.find(std::to_string(bank.value().patches().size()) + " patches in "),
            std::string::npos)
      << run.out;
  for (const BankPatch& entry : bank.value().patches()) {
    const Patch& p = entry.patch;
    // The newlines at both ends make the entry fill a whole line, and " +" accepts any column
    // padding. The description is escaped, so "A bright saw." matches a real full stop; name and
    // category go in as they are and must hold no regex characters.
    const std::regex line(
        "\n" + p.name + " +" + p.category + " +" +
        std::regex_replace(p.description, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n");
    EXPECT_TRUE(std::regex_search(run.out, line)) << p.name << " is not listed:\n" << run.out;
  }
}

TEST(TessloPatch, ANameFindsTheSameFactoryPatchAsItsFileAndASongsPatchLine) {
  const fs::path dir = fresh_directory("by_name");
  write_text(dir / "song.txt", chord_song());
  std::vector<std::string> renders;
  // Capitals, a hyphen for the space and doubled spaces must all lead to the same patch as the
  // file's path.
  for (const std::string& patch :
       {std::string("Glass Pad"), std::string("glass-pad"), std::string("GLASS  pad"),
        std::string(ZU_PATCH_DIR "/glass-pad.json")}) {
    const TessloRun run = render(dir, {"--patch", patch});
    ASSERT_EQ(run.exit_code, 0) << patch << ": " << run.err;
    renders.push_back(read_text(dir / "out.wav"));
  }
  write_text(dir / "song.txt", chord_song("patch Glass Pad\n"));
  ASSERT_EQ(render(dir, {}).exit_code, 0);
  renders.push_back(read_text(dir / "out.wav"));
  // Whole files are compared, so the renders must agree to the last byte, header included.
  for (const std::string& r : renders) EXPECT_EQ(r, renders[0]);

  // The patch line has to go from the song again, so that the option alone picks the patch. A
  // different sound shows that the equal renders above were not equal because the patch was
  // ignored.
  write_text(dir / "song.txt", chord_song());
  ASSERT_EQ(render(dir, {"--patch", "Reese Bass"}).exit_code, 0);
  EXPECT_NE(read_text(dir / "out.wav"), renders[0]) << "another patch sounds the same";
}

TEST(TessloPatch, SetLinesAdjustTheSongsPatchAndThePatchOptionComesAfterThem) {
  const fs::path dir = fresh_directory("order");
  // A patch file beside the song, found from the song's folder whatever the working one.
  fs::create_directories(dir / "songs");
  // A patch file may be a bare object of parameters, and a value may be text with a unit or a raw
  // number.
  write_text(dir / "songs" / "mute.json", R"({"Osc1Mix": "-inf dB", "Osc2Mix": 0})");
  write_text(dir / "songs" / "song.txt", chord_song("patch mute.json\n"));
  // The program runs in the folder above the song, so "mute.json" in the song is found only
  // relative to the song, while the option's "songs/mute.json" is relative to the working folder.
  auto run_song = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"render", "songs/song.txt", "-o", "out.wav", "--bits",
                                     "32f",    "--tail",         "1",  kMachine};
    args.insert(args.end(), extra.begin(), extra.end());
    const TessloRun run = run_tesslo(args, dir);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would not
    // compile in a lambda that returns the peak.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return peak_of(read_audio(dir / "out.wav"));
  };
  // Both mixes at 0 leave only the filter's guard against denormals, far below -80 dB.
  constexpr double kSilent = 1e-4;
  EXPECT_LT(run_song({}), kSilent);
  write_text(dir / "songs" / "song.txt", chord_song("patch mute.json\nset Osc1Mix=20000\n"));
  // The set line raises one oscillator over the muted patch, so the chord is heard again.
  EXPECT_GT(run_song({}), 0.01);
  // The song still holds its set line; silence shows that the option's patch was applied after it
  // and put the mix back to 0.
  EXPECT_LT(run_song({"--patch", "songs/mute.json"}), kSilent);
}

TEST(TessloPatch, ASongAfterASetIsTheSongNotASecondValue) {
  const fs::path dir = fresh_directory("set_then_song");
  write_text(dir / "song.txt", chord_song());
  const auto run = [&](std::vector<std::string> args) {
    const TessloRun r = run_tesslo(args, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_text(dir / "out.wav");
  };
  // The song's name directly follows the value of --set here, so an option that went on collecting
  // values would swallow it.
  const std::string before =
      run({"render", "--set", "Osc1Mix=9000", "song.txt", "-o", "out.wav", kMachine});
  const std::string after =
      run({"render", "song.txt", "--set", "Osc1Mix=9000", "-o", "out.wav", kMachine});
  EXPECT_EQ(before, after);
}

TEST(TessloPatch, TheEnvironmentNamesTheBankFolder) {
  const fs::path dir = fresh_directory("environment");
  fs::create_directories(dir / "bank");
  // Only one parameter is given: a bank patch needs its name, category and description, but not a
  // full set of values.
  write_text(dir / "bank" / "my-lead.json", R"({"name": "My Lead", "category": "Lead",
      "description": "A bright saw.", "parameters": {"Filter1Cut": "17000 Hz"}})");
  const std::string bank = "TESSLO_PATCHES=" + (dir / "bank").string();
  const TessloRun listed = run_tesslo({"patches", kMachine}, dir, {bank});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("1 patches in " + (dir / "bank").string()), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("My Lead"), std::string::npos);
  write_text(dir / "song.txt", chord_song());
  EXPECT_EQ(render(dir, {"--patch", "my lead"}, {bank}).exit_code, 0);
  // Glass Pad is in the factory bank, so this failure shows that the folder named by the
  // environment replaces that bank rather than adding to it.
  const TessloRun other = render(dir, {"--patch", "Glass Pad"}, {bank});
  EXPECT_EQ(other.exit_code, 2);
  EXPECT_NE(other.err.find("no patch named 'Glass Pad' in the bank at " + (dir / "bank").string()),
            std::string::npos)
      << other.err;
}

// One bad input and the error it must cause. The message need only appear somewhere in the error
// output, and BANK in it stands for the path of the case's own bank folder.
struct BankProblem {
  const char* name;
  // Pairs of file name and content. Left empty, no folder is made and the run uses the factory
  // bank.
  std::vector<std::pair<std::string, std::string>> bank;  // files of a bank folder
  std::string song_header;                                // for the song's own patch line
  std::vector<std::string> args;
  const char* message;
};

// GoogleTest finds this by argument lookup and prints a failing case by its name instead of as raw
// bytes.
void PrintTo(const BankProblem& b, std::ostream* os) { *os << b.name; }

class BadBankInput : public testing::TestWithParam<BankProblem> {};

TEST_P(BadBankInput, ExitsWithTwoNamingWhatAndWhereAndWritesNothing) {
  const BankProblem& c = GetParam();
  const fs::path dir = fresh_directory(std::string("bad_bank_") + c.name);
  std::vector<std::string> environment;
  if (!c.bank.empty()) {
    fs::create_directories(dir / "bank");
    for (const auto& [file, text] : c.bank) write_text(dir / "bank" / file, text);
    environment.push_back("TESSLO_PATCHES=" + (dir / "bank").string());
  }
  write_text(dir / "song.txt", chord_song(c.song_header));
  const TessloRun run = render(dir, c.args, environment);
  EXPECT_EQ(run.exit_code, 2);
  std::string expected = c.message;
  // The bank's path depends on the test's directory and is known only at run time, so it is filled
  // in here.
  expected = std::regex_replace(expected, std::regex("BANK"), (dir / "bank").string());
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  // The directory started out empty, so an out.wav could only come from this run.
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// Valid by itself, so when two files hold it the shared name is the only thing wrong.
const std::string kLead = R"({"name": "Lead", "category": "Lead", "description": "A lead.",
    "parameters": {}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBankInput,
    testing::Values(
        BankProblem{"UnknownName",
                    {},
                    "",
                    {"--patch", "Glass Pat"},
                    "tesslo: --patch: no patch named 'Glass Pat' in the bank at " ZU_PATCH_DIR
                    " (did you mean Glass Pad?); tesslo patches lists them"},
        BankProblem{"UnknownNameInSong",
                    {},
                    "patch Reese Bas\n",
                    {},
                    "tesslo: song.txt:4:7: no patch named 'Reese Bas'"},
        BankProblem{
            "MissingFileInSong", {}, "patch gone.json\n", {}, "song.txt:4:7: patch 'gone.json': "},
        BankProblem{"SongPatchGivenTwice",
                    {},
                    "patch Glass Pad\npatch Reese Bass\n",
                    {},
                    "song.txt:5:1: 'patch' is given twice"},
        BankProblem{"BankPatchWithoutDescription",
                    {{"lead.json", R"({"name": "Lead", "category": "Lead", "parameters": {}})"}},
                    "",
                    {"--patch", "Lead"},
                    "BANK/lead.json: a patch of the bank needs a \"description\""},
        BankProblem{"BankPatchOutOfRange",
                    {{"lead.json", R"({"name": "Lead", "category": "Lead", "description": "A lead.",
    "parameters": {"Attack": "30 s"}})"}},
                    "",
                    {"--patch", "Lead"},
                    "BANK/lead.json:2:20: Attack is written in ms"},
        BankProblem{"TwoPatchesOfOneName",
                    {{"a.json", kLead}, {"b.json", kLead}},
                    "",
                    {"--patch", "Lead"},
                    "BANK/b.json: names its patch \"Lead\" as BANK/a.json does"}),
    [](const testing::TestParamInfo<BankProblem>& case_info) {
      // Becomes part of the test's name, so each must be unique and use only letters, digits and
      // underscores.
      return std::string(case_info.param.name);
    });

TEST(TessloPatch, AMissingBankFolderIsNamed) {
  const fs::path dir = fresh_directory("missing_bank");
  write_text(dir / "song.txt", chord_song());
  // The folder is never created, and the song is valid, so the bank is the only thing that can
  // fail.
  const TessloRun run =
      render(dir, {"--patch", "Glass Pad"}, {"TESSLO_PATCHES=" + (dir / "nowhere").string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("cannot find the patch bank; set TESSLO_PATCHES to its folder"),
            std::string::npos)
      << run.err;
  // The message must also give the path that was tried, not just the remedy.
  EXPECT_NE(run.err.find((dir / "nowhere").string()), std::string::npos) << run.err;
}

}  // namespace
