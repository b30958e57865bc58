// Running tesslo as a program and reading what it wrote, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

struct TessloRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh, empty directory for one test.
// Named after the running test, so that tests running side by side (ctest -j, the cases
// of a parameterised test) never share a directory, and kept inside this build's own
// tree, so that other builds running the same tests at the same time (other presets,
// other checkouts on the machine) never clear it under a running test.
inline std::filesystem::path fresh_directory(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string unique = "tesslo_" + name;
  if (test != nullptr) unique += std::string("_") + test->test_suite_name() + "_" + test->name();
  for (char& c : unique) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path dir = std::filesystem::path(TESSLO_TEST_SCRATCH) / unique;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs tesslo with the arguments, each passed as one word, in the directory, with the
// environment's NAME=VALUE settings added.
inline TessloRun run_tesslo(const std::vector<std::string>& args, const std::filesystem::path& dir,
                            const std::vector<std::string>& environment = {}) {
  std::string command = "cd '" + dir.string() + "' && env";
  for (const std::string& setting : environment) command += " '" + setting + "'";
  command += " '" TESSLO_PROGRAM "'";
  for (const std::string& a : args) command += " '" + a + "'";
  const std::filesystem::path out = dir.parent_path() / (dir.filename().string() + ".stdout");
  const std::filesystem::path err = dir.parent_path() / (dir.filename().string() + ".stderr");
  command += " > '" + out.string() + "' 2> '" + err.string() + "' < /dev/null";
  const int status = std::system(command.c_str());
  TessloRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_text(out);
  run.err = read_text(err);
  return run;
}

struct Audio {
  SF_INFO info{};
  std::vector<float> samples;
};

inline Audio read_audio(const std::filesystem::path& path) {
  Audio audio;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &audio.info);
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return audio;
  }
  audio.samples.resize(static_cast<size_t>(audio.info.frames * audio.info.channels));
  sf_readf_float(file, audio.samples.data(), audio.info.frames);
  sf_close(file);
  return audio;
}

inline std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}
