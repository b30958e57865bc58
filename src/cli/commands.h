// The subcommands of tesslo: render, info and describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUsage = 1;  // the command line is wrong
inline constexpr int kExitInput = 2;  // an input or the processing failed

struct RenderOptions {
  std::string song_path;  // empty: the built-in demo song
  std::string output_path;
  std::optional<int32_t> sample_rate;  // over the song's own rate, else 44100
  std::string bits = "16";             // 16, 24 or 32f
  int32_t block_size = 256;
  double tail_seconds = 10.0;
  std::string patch_path;
  std::vector<std::string> assignments;  // NAME=VALUE
  std::string cc_map_path;               // MIDI files only
  uint32_t midi_ticks_per_beat = 16;     // MIDI files only
  int32_t midi_tracks = 0;               // MIDI files only; 0 takes the machine's most
  std::string machine_path;              // empty: found beside the executable
  bool quiet = false;
};

// Each answers the process exit code and writes its errors to standard error.
int run_render(const RenderOptions& options, const char* argv0);
int run_info(const std::string& machine_path, const char* argv0);
int run_describe(const std::string& name, int64_t value, const std::string& machine_path,
                 const char* argv0);
