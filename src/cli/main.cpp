// tesslo: renders songs and MIDI files on the machine, and shows its parameters.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/commands.h"
#include "midi/midi_notes.h"
#include "plugin/machine_base.h"
#include "plugin/machine_info.h"

namespace {

// A range check whose refusal names the range as the help shows it: "takes 1..16, not '17'".
template <typename T>
CLI::Validator within(T low, T high) {
  // The range text is made once and serves twice: in the refusal and as the validator's
  // description in the help. A stream prints 600.0 as 600, so a double range still reads 0..600.
  std::ostringstream range;
  range << low << ".." << high;
  const std::string shown = range.str();
  // The lambda captures by value because the validator is kept by its option and runs during the
  // parse, long after this call has returned.
  return CLI::Validator(
      [=](std::string& input) -> std::string {
        T value{};
        // The cast comes first, so text that is not a T is refused before the bounds are compared.
        // Both bounds are allowed: within(1, 256) takes 1 and 256 but not 0 or 257. An empty
        // string returned means the input is accepted.
        if (!CLI::detail::lexical_cast(input, value) || value < low || value > high) {
          return "takes " + shown + ", not '" + input + "'";
        }
        return {};
      },
      shown);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tesslo: the zu tesslo synthesiser on the command line"};
  // Exactly one subcommand must be given. The dispatch at the end of main relies on this.
  app.require_subcommand(1);

  // The options below hold references to these fields, so the struct must live until the parse is
  // over. A field whose option is not given keeps its initial value, which is also what
  // capture_default_str shows in the help.
  RenderOptions render;
  CLI::App* render_command = app.add_subcommand(
      "render", "Render a text song or a MIDI file (or the demo) to WAV or FLAC");
  render_command->add_option("song", render.song_path,
                             "A text song or a Standard MIDI File (told apart by its content); "
                             "without it, the built-in demo");
  render_command->add_option("-o,--output", render.output_path,
                             "Required: the output file, .wav or .flac, or - for WAV on "
                             "standard output");
  // The default depends on the song, so the help gives it in words instead of capturing a number.
  render_command
      ->add_option("--rate", render.sample_rate,
                   "Samples per second (default: the song's own rate, else 44100)")
      ->check(within(8000, 192000));
  render_command->add_option("--bits", render.bits, "Sample format: 16, 24 or 32f (float)")
      ->check(CLI::IsMember({"16", "24", "32f"}))
      ->capture_default_str();
  render_command
      ->add_option("--block", render.block_size,
                   "Samples per write to the output; the sound does not depend on it")
      ->check(within(1, 65536))
      ->capture_default_str();
  // The double bounds make this a check on fractions too, so 2.5 seconds is accepted.
  render_command
      ->add_option("--tail", render.tail_seconds, "The most seconds of release tail after the song")
      ->check(within(0.0, 600.0))
      ->capture_default_str();
  render_command->add_option("--patch", render.patch_path,
                             "A patch for the first tick: a factory patch by name (tesslo patches "
                             "lists them), or a JSON file (a path with '/' or ending in .json)");
  // One value to each --set, so that a song after it is not taken for a second one.
  render_command
      ->add_option("--set", render.assignments,
                   "NAME=VALUE: one parameter value for the first tick, raw or in the "
                   "parameter's unit, such as Filter1Cut=1200Hz or Filter1Mode=Bandpass "
                   "(repeatable; tesslo info lists names, units and ranges)")
      ->allow_extra_args(false);
  render_command->add_flag("--raw", render.raw,
                           "Keep the machine's DC offset: no 5 Hz high-pass at the output");
  render_command->add_option("--cc-map", render.cc_map_path,
                             "MIDI only: a JSON map from controller numbers to parameters");
  render_command
      ->add_option("--ticks-per-beat", render.midi_ticks_per_beat,
                   "MIDI only: host ticks per quarter note (default: 16)")
      ->check(within(1, 256));
  // The help text takes its number from kMaxTracks, the same constant that bounds the check, so
  // the two stay in step.
  render_command
      ->add_option("--tracks", render.midi_tracks,
                   "MIDI only: tracks (voices) to play on (default: the machine's " +
                       std::to_string(kMaxTracks) + ")")
      ->check(within<int32_t>(1, kMaxTracks));
  // Kept as text with no check here, so a malformed channel list passes the parse.
  render_command->add_option("--channels", render.midi_channels,
                             "MIDI only: channels to play, 1..16, such as 1-9,11 or all "
                             "(default: all but 10, the General MIDI drums)");
  render_command
      ->add_option("--bend-range", render.bend_range,
                   "MIDI only: semitones of a full pitch bend (default: 2)")
      ->check(within(0.0, kMaxBendRange));
  render_command->add_option("--machine", render.machine_path, "The machine library to load");
  render_command->add_flag("-q,--quiet", render.quiet, "No progress line and no summary");
  render_command->add_option("--spectrogram", render.spectrogram_path,
                             "Also draw the render's spectrogram into this PNG file");

  // Each subcommand has its own --machine and its own string. The option therefore belongs after
  // the subcommand's name, not before it.
  std::string info_machine;
  CLI::App* info_command =
      app.add_subcommand("info", "Show the machine's description and parameter table");
  info_command->add_option("--machine", info_machine, "The machine library to load");

  std::string describe_name;
  std::string describe_value;
  std::string describe_machine;
  CLI::App* describe_command = app.add_subcommand(
      "describe", "Show one value: raw, as the machine shows it, and in its unit");
  // Positional arguments are filled in the order they are added, so the name must be added before
  // the value: describe Filter1Cut 1200Hz.
  describe_command->add_option("name", describe_name, "Parameter name, such as Filter1Cut")
      ->required();
  describe_command
      ->add_option("value", describe_value,
                   "A raw value or a value in the parameter's unit, such as 16384, "
                   "1200Hz or Bandpass")
      ->required();
  describe_command->add_option("--machine", describe_machine, "The machine library to load");

  std::string patches_machine;
  CLI::App* patches_command =
      app.add_subcommand("patches", "List the factory patches: name, category and description");
  patches_command->add_option("--machine", patches_machine, "The machine library to load");

  ShowOptions show;
  std::string show_patch_file;
  // Built from the struct's own width and height, so the help shows the real default. The text is
  // turned back into the two numbers after the parse.
  std::string show_size = std::to_string(show.width) + "x" + std::to_string(show.height);
  CLI::App* show_command = app.add_subcommand(
      "show", "Draw a patch: its oscillators' waves and harmonics, its envelopes and its filter");
  show_command->add_option("patch", show.patch,
                           "A factory patch by name, or a patch file (a path with '/' or ending in "
                           ".json); without one, the machine's defaults");
  // Bound to a string of its own rather than to show.patch, so that a patch given both ways can be
  // noticed after the parse.
  show_command->add_option("--patch", show_patch_file, "A patch file or a factory patch's name");
  // One value to each --set here too, so that a patch name after it still reaches the patch
  // argument.
  show_command
      ->add_option("--set", show.assignments,
                   "NAME=VALUE: one parameter value over the patch, raw or in its unit "
                   "(repeatable)")
      ->allow_extra_args(false);
  show_command->add_option("-o,--output", show.output_path, "Required: the picture, a .png file");
  show_command->add_option("--size", show_size, "The picture's size in pixels, WIDTHxHEIGHT")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The fourth conversion is there to catch trailing text. 800x600 fills three and
            // passes, 800x600px fills four, and 800 alone fills one. 800X600 fills three but fails
            // on the letter.
            if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' ||
                w < 600 || w > 8000 || h < 400 || h > 8000) {
              return "takes WIDTHxHEIGHT within 600x400..8000x8000, not '" + text + "'";
            }
            return {};
          },
          "WIDTHxHEIGHT"))
      ->capture_default_str();
  show_command
      ->add_option("--rate", show.sample_rate,
                   "The sample rate the envelopes and the filter are worked out at")
      ->check(within(8000, 192000))
      ->capture_default_str();
  show_command->add_flag("-q,--quiet", show.quiet, "No summary");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A missing argument of describe is also a RequiredError, but by then a subcommand has been
    // seen. The empty list singles out the case where none was given.
    if (app.get_subcommands().empty() && e.get_name() == "RequiredError") {
      std::cerr << "tesslo: give a subcommand: render, info, describe, patches or show (tesslo "
                   "--help tells more)\n";
      return kExitUsage;
    }
    // Asking for help also arrives here as an exception. exit prints the fitting text and returns
    // 0 for help, while the library's various error codes all become kExitUsage.
    const int code = app.exit(e);
    return code == 0 ? kExitSuccess : kExitUsage;
  }
  if (*render_command) return run_render(render, argv[0]);
  if (*info_command) return run_info(info_machine, argv[0]);
  if (*patches_command) return run_patches(patches_machine, argv[0]);
  if (*show_command) {
    // From here on show.patch holds the patch whichever way it was given, and stays as it was when
    // neither was.
    if (!show_patch_file.empty()) {
      if (!show.patch.empty()) {
        std::cerr << "tesslo: show: give the patch once, as an argument or with --patch\n";
        return kExitUsage;
      }
      show.patch = show_patch_file;
    }
    // The text is either the default built above or has passed the --size check, so both numbers
    // are always read: 900x700 sets width 900 and height 700.
    std::sscanf(show_size.c_str(), "%dx%d", &show.width, &show.height);
    return run_show(show, argv[0]);
  }
  // Only describe is left, since the parse has made sure of one subcommand.
  return run_describe(describe_name, describe_value, describe_machine, argv[0]);
}
