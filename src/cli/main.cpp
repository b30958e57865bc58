// tesslo: renders songs and MIDI files on the machine, and shows its parameters.
#include <CLI/CLI.hpp>

#include "cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"tesslo: the zu tesslo synthesiser on the command line"};
  app.require_subcommand(1);

  RenderOptions render;
  CLI::App* render_command =
      app.add_subcommand("render", "Render a text song or a MIDI file (or the demo) to WAV or FLAC");
  render_command->add_option("song", render.song_path,
                             "A text song, or a .mid/.midi file; without it, the built-in demo");
  render_command->add_option("-o,--output", render.output_path, "The output file: .wav or .flac")
      ->required();
  render_command->add_option("--rate", render.sample_rate,
                             "Samples per second (default: the song's own rate, else 44100)")
      ->check(CLI::Range(8000, 192000));
  render_command->add_option("--bits", render.bits, "Sample format: 16, 24 or 32f (float)")
      ->check(CLI::IsMember({"16", "24", "32f"}))
      ->capture_default_str();
  render_command->add_option("--block", render.block_size, "The most samples per render call")
      ->check(CLI::Range(1, 65536))
      ->capture_default_str();
  render_command->add_option("--tail", render.tail_seconds,
                             "The most seconds of release tail after the song")
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  render_command->add_option("--patch", render.patch_path,
                             "A JSON object of parameter names and raw values for the first tick");
  render_command->add_option("--set", render.assignments,
                             "NAME=VALUE: one raw parameter value for the first tick (repeatable)");
  render_command->add_option("--cc-map", render.cc_map_path,
                             "MIDI only: a JSON map from controller numbers to parameters");
  render_command->add_option("--ticks-per-beat", render.midi_ticks_per_beat,
                             "MIDI only: host ticks per quarter note")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  render_command->add_option("--tracks", render.midi_tracks,
                             "MIDI only: tracks (voices) to play on (default: the machine's most)")
      ->check(CLI::Range(1, 256));
  render_command->add_option("--machine", render.machine_path, "The machine library to load");
  render_command->add_flag("-q,--quiet", render.quiet, "No progress line and no summary");

  std::string info_machine;
  CLI::App* info_command =
      app.add_subcommand("info", "Show the machine's description and parameter table");
  info_command->add_option("--machine", info_machine, "The machine library to load");

  std::string describe_name;
  int64_t describe_value = 0;
  std::string describe_machine;
  CLI::App* describe_command =
      app.add_subcommand("describe", "Show the machine's display text of one raw value");
  describe_command->add_option("name", describe_name, "Parameter name, such as Filter1Cut")
      ->required();
  describe_command->add_option("value", describe_value, "Raw value")->required();
  describe_command->add_option("--machine", describe_machine, "The machine library to load");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitSuccess : kExitUsage;
  }
  if (*render_command) return run_render(render, argv[0]);
  if (*info_command) return run_info(info_machine, argv[0]);
  return run_describe(describe_name, describe_value, describe_machine, argv[0]);
}
