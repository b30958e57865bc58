// The subcommands of tesslo: render, info, describe, patches and show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/show_command.h"

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUsage = 1;  // the command line is wrong
inline constexpr int kExitInput = 2;  // an input or the processing failed

struct RenderOptions {
  std::string song_path;               // empty: the built-in demo song
  std::string output_path;             // "-": WAV on standard output
  std::optional<int32_t> sample_rate;  // over the song's own rate, else 44100
  std::string bits = "16";             // 16, 24 or 32f
  int32_t block_size = 256;  // samples per write to the output; the sound does not depend on it
  double tail_seconds = 10.0;
  std::string patch_path;
  std::vector<std::string> assignments;  // NAME=VALUE
  bool raw = false;                      // no DC filter: the machine's output as it is
  // MIDI files only; a text song warns when one is given.
  std::string cc_map_path;
  std::optional<uint32_t> midi_ticks_per_beat;  // 16
  std::optional<int32_t> midi_tracks;           // the machine's most
  std::optional<std::string> midi_channels;     // every channel but 10
  std::optional<double> bend_range;             // 2 semitones
  std::string machine_path;                     // empty: found beside the executable
  bool quiet = false;
  std::string spectrogram_path;  // a PNG of the render's spectrogram, when given
};

// Each answers the process exit code and writes its errors to standard error.
int run_render(const RenderOptions& options, const char* argv0);
int run_info(const std::string& machine_path, const char* argv0);
int run_describe(const std::string& name, const std::string& value, const std::string& machine_path,
                 const char* argv0);
// Lists the factory bank: name, category and description of each patch.
int run_patches(const std::string& machine_path, const char* argv0);
// Draws a picture of a patch.
int run_show(const ShowOptions& options, const char* argv0);
