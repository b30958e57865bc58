// Loading machine libraries: the fake with a right description loads, every wrong one is refused.
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "host/machine_library.h"

namespace {

// The tests load shared libraries built from the fake machine, one file per variant, and look at
// the outcome: a layout for the right description, an error text for a wrong one. The refusals
// share one parameterised test that wants both the path and a telling reason in the message. The
// last test gives MachineLibrary::linked plain functions in place of a file and expects the same
// description check and the same creation call.
std::string fake_path(const std::string& variant) {
  return std::string(FAKE_MACHINE_DIR) + "/fake_machine_" + variant + ".so";
}

TEST(MachineLibrary, RightDescriptionLoadsWithFieldOffsetsFromItsTable) {
  auto library = MachineLibrary::load(fake_path("good"));
  // The assertion ends the test here on failure, so value() is not asked of an error.
  ASSERT_TRUE(library) << library.error().text();
  const ParameterLayout& layout = library.value()->layout();
  ASSERT_EQ(layout.globals().size(), 3u);
  // Mode is a byte at 0; the words follow without alignment.
  EXPECT_EQ(layout.find_global("Level")->offset, 1);
  // Level is a word at 1 and takes bytes 1 and 2, so Cut starts at 3 and the block ends at 5.
  EXPECT_EQ(layout.find_global("Cut")->offset, 3);
  EXPECT_EQ(layout.global_block_size(), 5);
  EXPECT_EQ(layout.track_row_size(), 3);
  EXPECT_EQ(layout.find_track_param("Delay")->offset, 2);
  EXPECT_EQ(layout.max_tracks(), 4);
}

struct Refusal {
  const char* variant;
  const char* reason;  // a part of the message
};

// GoogleTest finds this by argument lookup and prints the variant instead of the struct's raw
// bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.variant; }

class RefusedLibrary : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedLibrary, IsRefusedWithItsPathAndReason) {
  const std::string path = fake_path(GetParam().variant);
  auto library = MachineLibrary::load(path);
  ASSERT_FALSE(library);
  const std::string message = library.error().text();
  // Path and reason are searched as parts of the message, so the words around them may change
  // freely.
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    WrongDescriptions, RefusedLibrary,
    testing::Values(Refusal{"wrong_type", "not a generator: machine_type is 2"},
                    Refusal{"wrong_version", "interface version 14, expected 15"},
                    Refusal{"count_mismatch", "reference 6 is null"},
                    Refusal{"bad_type", "parameter 1 (Level) has type 1"},
                    Refusal{"min_above_max", "min 40000 above max 32768"},
                    Refusal{"default_out_of_range", "default 40000 outside its range 0..32767"},
                    Refusal{"no_create", "exports no CreateMachine"},
                    Refusal{"missing", "cannot load the library"}),
    [](const testing::TestParamInfo<Refusal>& case_info) {
      // The variant becomes the end of the test's name, so it may hold letters, digits and
      // underscores and must not repeat.
      return std::string(case_info.param.variant);
    });

TEST(MachineLibrary, FileThatIsNotALibraryIsRefused) {
  const std::string path = testing::TempDir() + "/not_a_library.so";
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before load opens it.
  std::ofstream(path) << "not an object file\n";
  auto library = MachineLibrary::load(path);
  ASSERT_FALSE(library);
  EXPECT_NE(library.error().text().find("cannot load the library"), std::string::npos);
}

const MachineInfo* no_description() { return nullptr; }

TEST(MachineLibrary, LinkedFunctionsAreCheckedAndCalledAsALoadedLibrarysAre) {
  // The description a loaded library gives, through functions the program has linked in.
  auto loaded = MachineLibrary::load(fake_path("good"));
  ASSERT_TRUE(loaded) << loaded.error().text();
  // A static needs no capture, which keeps the description function below a plain one. It points
  // at the description of the loaded library, so loaded must stay alive while linked is in use.
  static const MachineInfo* good_info = &loaded.value()->info();
  int created = 0;
  auto linked = MachineLibrary::linked(
      "linked machine", [] { return good_info; },
      [&created]() -> MachineBase* {
        // The count shows that linked itself creates no machine and that create_machine calls the
        // function once. The null is handed through unchanged.
        ++created;
        return nullptr;
      });
  ASSERT_TRUE(linked) << linked.error().text();
  EXPECT_EQ(linked.value()->path(), "linked machine");
  EXPECT_EQ(linked.value()->layout().global_block_size(),
            loaded.value()->layout().global_block_size());
  EXPECT_EQ(linked.value()->create_machine(), nullptr);
  EXPECT_EQ(created, 1);

  // A null description is refused under the given name, which takes the place of a path in the
  // message.
  auto refused = MachineLibrary::linked("linked machine", no_description, [] { return nullptr; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "linked machine: GetInfo answered no description");
}

}  // namespace
