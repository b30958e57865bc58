// What each subcommand does, on top of our host.
#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/audio_writer.h"
#include "cli/demo_song.h"
#include "cli/input_file.h"
#include "cli/machine_locator.h"
#include "cli/output_file.h"
#include "cli/patch_bank.h"
#include "cli/pictures.h"
#include "host/cc_map.h"
#include "host/machine_library.h"
#include "host/machine_session.h"
#include "host/midi_file.h"
#include "host/midi_import.h"
#include "host/parameter_value.h"
#include "host/patch.h"
#include "host/song_player.h"
#include "host/song_text.h"
#include "midi/midi_notes.h"
#include "midi/pitch_scale.h"

namespace {

// A failure with the exit code it ends the program with.
struct CommandError {
  // Either kExitUsage or kExitInput, as the two helpers below throw it; `guarded` hands it back as
  // the process exit code.
  int code;
  std::string message;
};

// Throws rather than exits, so every destructor on the way to `guarded` still runs; in `render`
// those include the writer, the output file and the signal watch. Being [[noreturn]], it lets a
// caller go on as if the bad case were gone, as `describe` does with its pointer after the null
// check.
[[noreturn]] void fail_input(std::string message) {
  throw CommandError{kExitInput, std::move(message)};
}
// Same path as fail_input but with exit code 1, for a command line that has to be changed before
// it can work.
[[noreturn]] void fail_usage(std::string message) {
  throw CommandError{kExitUsage, std::move(message)};
}

// Every problem of a diagnostic, one to a line, each after the first with the program's name.
std::string all_problems(const Diagnostic& d) {
  // The first problem carries no program name here, because `guarded` puts "tesslo: " before the
  // whole message. With two further problems the user sees three lines, each starting with
  // "tesslo: ".
  std::string text = d.text();
  for (const Diagnostic& more : d.also) text += "\ntesslo: " + more.text();
  return text;
}

// Unwraps an Outcome: a failure becomes a CommandError with exit code 2, so the commands can be
// written as a straight run of steps. The value is moved out, which also lets it return move-only
// types such as the unique_ptr of a session.
template <typename T>
T take(Outcome<T> outcome) {
  if (!outcome) fail_input(all_problems(outcome.error()));
  return std::move(outcome.value());
}

// Written by the signal handler and read by the render loop. It is atomic because a handler may
// touch little else than lock-free atomics, so all real work, such as reporting the interrupt,
// waits for the loop to look at the flag.
std::atomic<bool> interrupted{false};
// Has C linkage because std::signal is a C library function, and does nothing but set the flag,
// since printing or freeing memory is not allowed inside a handler.
extern "C" void on_interrupt(int) { interrupted = true; }

// While it lives, the signals that ask a program to end only raise `interrupted`, so that
// the render loop stops and the temporary output is removed on the way out.
class InterruptWatch {
 public:
  // The flag is cleared before the handlers go in; the other way round, a signal arriving between
  // the two steps would be wiped out and lost.
  InterruptWatch() {
    interrupted = false;
    for (int signal : kSignals) std::signal(signal, on_interrupt);
  }
  // Puts back the default action, not whatever handler was there before, so two watches must not
  // overlap: the first to end would switch off the other.
  ~InterruptWatch() {
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
  }
  // A copy's destructor would restore the default handlers while the original still counts on its
  // own.
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
#ifdef _WIN32
  // Windows has no SIGHUP or SIGQUIT, so its list is shorter.
  static constexpr int kSignals[] = {SIGINT, SIGTERM};
#else
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#endif
};

// Decides whether progress is shown: the progress line rewrites itself with carriage returns,
// which would only clutter a log file or a pipe.
bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// Gives the extension with its dot, so "Song.WAV" yields ".wav", and an empty string for a name
// without one. The lambda takes an unsigned char because std::tolower is undefined for negative
// values, which bytes above 127 would be where char is signed.
std::string lower_extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// An explicit path is used as given; the search that starts from argv0 runs only when the path is
// empty. The result is shared because the sessions and the player are opened from the same library
// that the command itself keeps for its layout.
std::shared_ptr<const MachineLibrary> load_machine(const std::string& machine_path,
                                                   const char* argv0) {
  const std::string path = machine_path.empty() ? take(find_machine_library(argv0)) : machine_path;
  return take(MachineLibrary::load(path));
}

bool to_standard_output(const RenderOptions& options) { return options.output_path == "-"; }

// A picture's path, checked before any work: a PNG file, not a folder.
void check_png_path(const char* option, const std::string& path) {
  // An empty path is caught first so that the user is told to name a file, not that the extension
  // is wrong.
  if (path.empty())
    fail_usage(std::string(option) + ": give the picture's file, such as patch.png");
  if (lower_extension(path) != ".png") {
    fail_usage(std::string(option) + " " + path + ": the picture is a PNG file; name it *.png");
  }
  // The error_code overload keeps a path that does not exist yet, the usual case for a new
  // picture, from raising an exception: it simply counts as no directory.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    fail_input(std::string(option) + " " + path + ": '" + path +
               "' is a directory; name a file in it");
  }
}

// Settles container and sample format from the options and rejects what cannot be written. It runs
// before the output file is opened, so a refusal here leaves nothing on disk. For "-" there is no
// extension to read, and the container stays at the default of OutputFormat.
OutputFormat output_format(const RenderOptions& options, int32_t sample_rate) {
  OutputFormat format;
  format.sample_rate = sample_rate;
  if (!to_standard_output(options)) {
    std::error_code error;
    // Asked before the extension is looked at, so that a folder such as "out" is reported as a
    // folder and not as a name with a missing ending. The suggestion is built from the user's own
    // path: "out" gives "out/song.wav" on systems that separate with a slash.
    if (std::filesystem::is_directory(options.output_path, error)) {
      fail_input("-o " + options.output_path + ": '" + options.output_path +
                 "' is a directory; name a file in it, such as " +
                 (std::filesystem::path(options.output_path) / "song.wav").string());
    }
    // The case of the ending does not matter: "take1.FLAC" selects FLAC.
    const std::string extension = lower_extension(options.output_path);
    if (extension == ".wav") {
      format.container = Container::Wav;
    } else if (extension == ".flac") {
      format.container = Container::Flac;
    } else {
      fail_usage("-o " + options.output_path +
                 ": the output must end in .wav or .flac, which choose its format, or be - "
                 "for WAV on standard output");
    }
  }
  // "24" and "32f" are matched by their exact text; anything else, "16" included, gives 16-bit
  // PCM.
  format.sample_format = options.bits == "24"    ? SampleFormat::Pcm24
                         : options.bits == "32f" ? SampleFormat::Float32
                                                 : SampleFormat::Pcm16;
  // Needs both the container and the sample format, so it can only come after the two are settled.
  if (format.container == Container::Flac && format.sample_format == SampleFormat::Float32) {
    fail_usage("--bits 32f: FLAC takes 16 or 24 bits; use a .wav output for 32-bit float");
  }
  if (!container_available(format.container)) {
    fail_usage("-o " + options.output_path +
               ": this build writes WAV only (it has no libsndfile); write a .wav file");
  }
  return format;
}

// The raw value every global parameter starts with: its default, then the patch.
std::vector<int32_t> starting_values(const ParameterLayout& layout,
                                     const std::vector<ParameterChange>& patch) {
  // The index into the result is a global parameter's position in layout.globals(), the same
  // numbering as ParameterChange::param; the defaults must be pushed in that order for the
  // assignments to land right. Later changes overwrite earlier ones: with 100 from a patch and 200
  // from a --set appended after it, the parameter starts at 200.
  std::vector<int32_t> values;
  for (const ParameterDescriptor& p : layout.globals()) values.push_back(p.default_value);
  for (const ParameterChange& c : patch) values[static_cast<size_t>(c.param)] = c.value;
  return values;
}

// The machine's two oscillator pitch parameters, each with its curve as the machine shows it.
std::vector<BendTarget> bend_targets(const std::shared_ptr<const MachineLibrary>& library,
                                     const std::vector<int32_t>& start) {
  const ParameterLayout& layout = library->layout();
  // This session renders nothing; it is opened because only a running machine can turn raw values
  // into the display text from which the pitch curve is read.
  auto session = take(MachineSession::open(library, 44100, std::max(1, layout.min_tracks()), 5512));
  std::vector<BendTarget> targets;
  for (const char* name : {"Osc1Pitch", "Osc2Pitch"}) {
    const ParameterDescriptor* p = layout.find_global(name);
    // A machine without this oscillator parameter is no error; it just gets no bend target for it.
    if (p == nullptr) continue;
    // Builds the curve by asking the machine for its text over the parameter's range. A null
    // result means the texts could not be read as semitones, and the parameter is then left out
    // with a warning.
    auto scale = PitchScale::from_display({p->min_value, p->max_value}, [&](int32_t raw) {
      return session->describe_value(p->table_index, raw);
    });
    if (scale == nullptr) {
      std::cerr << "tesslo: warning: the machine shows no semitones for " << name
                << ", so pitch bends leave it alone\n";
      continue;
    }
    // Two numberings meet here: table_index addresses the parameter when asking the machine, while
    // this index is the position among the globals, found by pointer distance. The latter is what
    // `start` is ordered by, as starting_values builds it.
    const auto index = static_cast<int32_t>(p - layout.globals().data());
    targets.push_back({index, std::move(scale), start[static_cast<size_t>(index)]});
  }
  return targets;
}

bool is_midi_file(const std::string& path, const std::string& bytes) {
  // The content decides; a file named as MIDI that is not one gets the MIDI reader's word.
  const std::string extension = lower_extension(path);
  // rfind with position 0 tests for a prefix without searching the rest of the file. A song called
  // "tune.txt" that begins with the MIDI header "MThd" is therefore imported as MIDI, and
  // "tune.mid" without that header goes to the MIDI reader too, whose message then explains the
  // problem.
  return bytes.rfind("MThd", 0) == 0 || extension == ".mid" || extension == ".midi";
}

// Turns the input into a Song by one of three ways: MIDI import, a text song, or the demo when no
// path is given. The first returns early; the other two share the text parser and the handling of
// the song's patch. `patch` holds the command line's values and matters here only as the starting
// point for MIDI pitch bends.
Song load_song(const RenderOptions& options, const std::shared_ptr<const MachineLibrary>& library,
               const std::vector<ParameterChange>& patch, const char* argv0) {
  const ParameterLayout& layout = library->layout();
  // Read once as raw bytes, since the kind of file is judged by its content before either reader
  // gets it. For the demo it stays empty and is not used.
  const std::string bytes =
      options.song_path.empty() ? std::string() : take(read_input_file(options.song_path));
  if (!options.song_path.empty() && is_midi_file(options.song_path, bytes)) {
    MidiImportOptions midi;
    // Options left out on the command line fall back here and not in the option parser, so that
    // the text-song branch can still tell which of them were given and warn.
    midi.ticks_per_beat = options.midi_ticks_per_beat.value_or(16);
    midi.track_count = options.midi_tracks.value_or(0);
    if (options.midi_channels) {
      midi.channels = take(parse_midi_channels(*options.midi_channels, "--channels"));
    }
    midi.bend_range = options.bend_range.value_or(kDefaultBendRange);
    // A map from the user replaces the default one; the two are not merged here.
    if (options.cc_map_path.empty()) {
      midi.cc_map = default_cc_map(layout);
    } else {
      const std::string map_text = take(read_input_file(options.cc_map_path));
      midi.cc_map = take(parse_cc_map(map_text, options.cc_map_path, layout));
    }
    // A view into `bytes`, not a copy, so `bytes` has to stay alive and unchanged while the MIDI
    // reader runs.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const MidiFile file =
        take(read_midi_file(std::span<const uint8_t>(data, bytes.size()), options.song_path));
    // Finding the bend targets means opening the machine and reading its display texts, so it is
    // done only when one of the chosen channels really bends. The bends start from the values the
    // patch and --set give, not from the bare defaults.
    if (has_pitch_bends(file, midi.channels)) {
      midi.bend_targets = bend_targets(library, starting_values(layout, patch));
    }
    return take(song_from_midi(file, midi, layout, options.song_path));
  }
  // Reached for text songs and the demo alone. Each option is paired with whether it was given;
  // those that were get a warning and the render goes on.
  const std::pair<bool, const char*> midi_only[] = {
      {!options.cc_map_path.empty(), "--cc-map"},
      {options.midi_tracks.has_value(), "--tracks"},
      {options.midi_ticks_per_beat.has_value(), "--ticks-per-beat"},
      {options.midi_channels.has_value(), "--channels"},
      {options.bend_range.has_value(), "--bend-range"},
  };
  for (const auto& [given, option] : midi_only) {
    if (!given) continue;
    std::cerr << "tesslo: warning: " << option << " applies to MIDI files only; ignored"
              << (std::string_view(option) == "--tracks" ? " (a text song gives its own)" : "")
              << "\n";
  }
  // The name that stands in diagnostics, so an error in the built-in text is reported at "<demo>".
  const std::string source = options.song_path.empty() ? "<demo>" : options.song_path;
  // Both arms become a view of text that lasts beyond the call: `bytes` is a local of this
  // function and the demo text is a constant of the program.
  Song song =
      take(parse_song_text(options.song_path.empty() ? demo_song_text() : bytes, source, layout));
  if (song.patch) {
    // The song's patch goes first, so that its own `set` lines adjust it; a patch file is
    // found beside the song.
    const PatchReference& ref = *song.patch;
    // The demo has no folder of its own, so it passes an empty one; a song given as a bare file
    // name also yields an empty parent path.
    const std::string folder =
        options.song_path.empty() ? ""
                                  : std::filesystem::path(options.song_path).parent_path().string();
    // Not unwrapped with `take`, because the error should point to the line and column in the song
    // where the patch is named, not just to the patch.
    auto found = load_patch(ref.name, source, folder, layout, argv0);
    if (!found) {
      const Diagnostic& e = found.error();
      // A problem reported under the song's own name needs only its message, as the position is
      // added here. One from elsewhere, such as a bad line within a patch file, keeps its full
      // text with its own position behind "patch 'NAME': ", so the user sees both places.
      fail_input(
          diagnostic_at(source, ref.line, ref.column,
                        e.source == source ? e.message : "patch '" + ref.name + "': " + e.text())
              .text());
    }
    const std::vector<ParameterChange>& values = found.value().values;
    // Order carries the meaning: in the demo the factory patch's values come first and the song's
    // Osc1Mix=18000 after them, so the song's value is the later one. Appending instead would let
    // the patch undo the song's own lines.
    song.initial_values.insert(song.initial_values.begin(), values.begin(), values.end());
  }
  return song;
}

std::string decibels(double peak) {
  // The logarithm of zero is minus infinity, which printf spells differently between platforms, so
  // silence gets a fixed text. Otherwise full scale is 1.0: a peak of 1.0 gives "0.00 dBFS", 0.5
  // gives "-6.02 dBFS", and a peak above 1.0 comes out positive.
  if (peak <= 0.0) return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(peak));
  return text;
}

// Collects rendered samples and hands them to the writer in pieces of the --block size.
class BlockWriter {
 public:
  // block_size must be at least 1: with an empty buffer `write` would copy nothing on each turn
  // and never end. `render` checks the range first. The writer is held by reference and has to
  // outlive this object.
  BlockWriter(AudioWriter& writer, int32_t block_size)
      : writer_(writer), buffer_(static_cast<size_t>(block_size)) {}

  // Fills the buffer as far as it goes and passes it on each time it is full. With a block size of
  // 256 and 300 samples coming in, 256 go to the writer at once and 44 wait for the next call.
  void write(const float* samples, size_t count) {
    while (count > 0) {
      const size_t n = std::min(count, buffer_.size() - filled_);
      std::copy(samples, samples + n, buffer_.begin() + static_cast<std::ptrdiff_t>(filled_));
      filled_ += n;
      samples += n;
      count -= n;
      if (filled_ == buffer_.size()) flush();
    }
  }
  // Hands over a partly filled buffer as well. There is no destructor that does this, so the
  // caller must flush after the last write or lose up to one block less a sample. Calling it with
  // nothing waiting does nothing.
  void flush() {
    if (filled_ > 0) writer_.write(buffer_.data(), filled_);
    filled_ = 0;
  }

 private:
  AudioWriter& writer_;
  std::vector<float> buffer_;
  size_t filled_ = 0;
};

// Checks and loads everything first, then renders to a temporary file, and only a finished file
// reaches its final place. Each stage can throw; up to the commit, that means no named output
// appears.
void render(const RenderOptions& options, const char* argv0) {
  // The lower bound is what keeps BlockWriter's loop moving; the check comes before the machine is
  // loaded so that a mistyped number is reported at once.
  if (options.block_size < 1 || options.block_size > 65536) {
    fail_usage("--block " + std::to_string(options.block_size) + ": takes 1..65536");
  }
  if (options.output_path.empty()) {
    fail_usage("-o: give the output file, .wav or .flac, or - for WAV on standard output");
  }
  const auto library = load_machine(options.machine_path, argv0);
  const ParameterLayout& layout = library->layout();

  PlaySettings settings;
  if (!options.patch_path.empty()) {
    // The folder is empty because a patch named on the command line has no song to be found
    // beside.
    settings.patch = take(load_patch(options.patch_path, "--patch", "", layout, argv0)).values;
  }
  for (const std::string& assignment : options.assignments) {
    // Appended after the patch file's values, and among themselves in command-line order, so that
    // --set adjusts the patch and the last assignment to a parameter counts.
    settings.patch.push_back(take(parse_assignment(assignment, "--set", layout)));
  }
  // Must follow the patch and --set values, which a MIDI import needs to know where its pitch
  // bends start.
  const Song song = load_song(options, library, settings.patch, argv0);
  for (const std::string& warning : song.warnings)
    std::cerr << "tesslo: warning: " << warning << "\n";

  // Can only be settled once the song is loaded, since a text song may name its own rate; the
  // output format below depends on it in turn.
  settings.sample_rate = options.sample_rate.value_or(song.sample_rate.value_or(44100));
  settings.tail_seconds = options.tail_seconds;
  settings.remove_dc = !options.raw;
  const OutputFormat format = output_format(options, settings.sample_rate);
  const bool spectrogram = !options.spectrogram_path.empty();
  if (spectrogram) {
    // The picture is drawn last, but whether it can be drawn is asked now, so that a long render
    // does not end in a refusal.
    if (!pictures_available()) {
      fail_usage("--spectrogram: this build of tesslo draws no pictures (it has no cairo)");
    }
    check_png_path("--spectrogram", options.spectrogram_path);
  }

  // Signals are watched before the temporary file exists, so that none can leave it behind.
  InterruptWatch watch;
  // Opened before the output file, so that a song the player refuses creates no temporary file at
  // all.
  auto player = take(SongPlayer::open(library, song, settings));
  const bool standard_output = to_standard_output(options);
  // Standard output takes the file only once it is complete, as a named output would.
  const std::string final_path =
      standard_output
          ? (std::filesystem::temp_directory_path() / "tesslo-standard-output.wav").string()
          : options.output_path;
  // Declared before the writer, and therefore destroyed after it: on any exception the writer lets
  // go of the temporary file before the OutputFile cleans up. Both are declared after `watch`, so
  // signals are still held back while that happens.
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<AudioWriter> writer;
  try {
    output = std::make_unique<OutputFile>(final_path);
    // Writes to the temporary path, not the final one; a file already at the final path is left
    // alone until the commit.
    writer = open_audio_writer(output->temporary_path(), format);
  } catch (const std::exception& e) {
    fail_input(e.what());
  }

  const bool progress = !options.quiet && stderr_is_terminal();
  const double rate = settings.sample_rate;
  const double song_seconds = static_cast<double>(player->song_samples()) / rate;
  // Sized for the largest block the player hands out, because render_block is given only a pointer
  // and has no way to see the buffer's length.
  std::vector<float> block(SongPlayer::kMaxRenderSamples);
  std::vector<float> rendered;  // kept for the spectrogram only
  // The player's blocks and the writer's pieces are independent sizes; this adapter sits between
  // them, which is why --block cannot change the sound.
  BlockWriter blocks(*writer, options.block_size);
  // Measured on the player's floats before the writer converts them, so it can exceed 1.0 and show
  // by how much a 16 or 24-bit file was clipped.
  double peak = 0.0;
  // Counted in samples. Starting at 0, it lets the first block report straight away; at 44100 Hz
  // the next reports are due at 44100, 88200 and so on.
  uint64_t next_report = 0;
  try {
    while (true) {
      // Looked at once per block, so an interrupt takes effect after at most one block of
      // rendering. The CommandError is not an AudioWriteError, so it passes the catch below and
      // goes on to `guarded`.
      if (interrupted) fail_input("interrupted; no output written");
      const int32_t count = player->render_block(block.data());
      // Zero samples is the player's sign that the song and its release tail are over.
      if (count == 0) break;
      for (int32_t i = 0; i < count; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(block[static_cast<size_t>(i)])));
      }
      blocks.write(block.data(), static_cast<size_t>(count));
      // Keeps the whole render in memory at 4 bytes a sample: a minute at 44100 Hz takes about
      // 10.6 MB. Only the first `count` samples of the block are valid.
      if (spectrogram) rendered.insert(rendered.end(), block.begin(), block.begin() + count);
      if (progress && player->rendered_samples() >= next_report) {
        next_report += static_cast<uint64_t>(rate);  // once a second of audio
        // The carriage return starts the same line again, and the trailing spaces cover leftovers
        // when the new text is shorter. The position can pass the song's length, because the
        // release tail is rendered after it.
        std::fprintf(stderr, "\rrendering %7.1f s of %.1f s%s   ",
                     static_cast<double>(player->rendered_samples()) / rate, song_seconds,
                     player->in_tail() ? " (release tail)" : "");
        std::fflush(stderr);
      }
    }
    // Flush comes before close: the last piece is rarely a full block, and a closed writer can no
    // longer take it. Closing inside the try lets a failure while finishing the file be reported
    // like a failed write.
    blocks.flush();
    writer->close();
  } catch (const AudioWriteError& e) {
    fail_input(e.what());
  }
  // Blanks the progress line with 60 spaces and returns to its start, so that the closing report
  // or an error does not land on top of it.
  if (progress) std::fprintf(stderr, "\r%60s\r", "");
  // Catches a signal that came during the last block or while the file was being closed. This is
  // the last look at the flag: from here on the output is delivered.
  if (interrupted) fail_input("interrupted; no output written");
  try {
    if (standard_output) {
      // The file is copied from its temporary path and not committed, so it is not given its final
      // name.
      copy_to_standard_output(output->temporary_path());
    } else {
      // Gives the finished file its final name; without this call nothing appears at the output
      // path.
      output->commit();
    }
  } catch (const std::exception& e) {
    fail_input(e.what());
  }
  // Drawn after the audio is delivered, so if the picture fails the command ends with exit code 2
  // but the audio is already in place.
  if (spectrogram) {
    const std::string name = options.song_path.empty()
                                 ? std::string("the demo song")
                                 : std::filesystem::path(options.song_path).filename().string();
    // snprintf cuts the text to this size, so an unusually long value shortens the caption and
    // cannot overrun the buffer.
    char detail[96];
    std::snprintf(detail, sizeof detail, "%.2f s at %d Hz, peak %s",
                  static_cast<double>(rendered.size()) / rate, settings.sample_rate,
                  decibels(peak).c_str());
    try {
      write_spectrogram_png(
          rendered, settings.sample_rate, "Spectrogram of " + name,
          std::string(detail) + (options.patch_path.empty() ? "" : ", patch " + options.patch_path),
          options.spectrogram_path);
    } catch (const std::exception& e) {
      fail_input(e.what());
    }
  }

  if (!options.quiet) {
    // Read after close, when the counts cover the whole file, including the last partial block.
    const uint64_t frames = writer->frames();
    const uint64_t clipped = writer->clipped_samples();
    std::ostringstream report;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f s", static_cast<double>(frames) / rate);
    report << "wrote " << (standard_output ? std::string("standard output") : options.output_path)
           << ": " << duration << " (" << frames << " samples at " << settings.sample_rate
           << " Hz, "
           << (format.sample_format == SampleFormat::Float32
                   ? std::string("32-bit float")
                   : std::to_string(sample_bits(format.sample_format)) + "-bit")
           << "), peak " << decibels(peak) << ", ";
    // The same count means different things by format: integer samples cannot hold values beyond
    // full scale and lose them, while a float file keeps them and can still be turned down later.
    if (clipped == 0) {
      report << "no clipped samples";
    } else if (format.sample_format == SampleFormat::Float32) {
      report << clipped << " samples beyond full scale (kept in the float file)";
    } else {
      report << clipped << " clipped samples";
    }
    if (options.raw) report << "; raw: the DC offset is kept";
    for (const std::string& remark : song.remarks) report << "; " << remark;
    if (spectrogram) report << "; its spectrogram in " << options.spectrogram_path;
    // With the audio on standard output, nothing else may go there.
    (standard_output ? std::cerr : std::cout) << report.str() << "\n";
  }
}

// The machine is loaded although nothing is played, because the bank's patches are read against
// its parameter layout.
void patches(const std::string& machine_path, const char* argv0) {
  const auto library = load_machine(machine_path, argv0);
  const PatchBank bank = take(PatchBank::open(take(find_patch_bank(argv0)), library->layout()));
  // The starting widths are the lengths of the headings "name" and "category", so the columns stay
  // lined up even when every entry is shorter. The first pass widens them to the longest entry,
  // the second prints.
  size_t name_width = 4;
  size_t category_width = 8;
  for (const BankPatch& entry : bank.patches()) {
    name_width = std::max(name_width, entry.patch.name.size());
    category_width = std::max(category_width, entry.patch.category.size());
  }
  // The * in a printf format takes an int; passing a size_t there would be undefined behaviour.
  const auto width = [](size_t w) { return static_cast<int>(w); };
  std::printf("%zu patches in %s\n\n", bank.patches().size(), bank.folder().c_str());
  std::printf("%-*s  %-*s  %s\n", width(name_width), "name", width(category_width), "category",
              "description");
  for (const BankPatch& entry : bank.patches()) {
    std::printf("%-*s  %-*s  %s\n", width(name_width), entry.patch.name.c_str(),
                width(category_width), entry.patch.category.c_str(),
                entry.patch.description.c_str());
  }
}

// Whatever is neither note nor word is shown as "byte".
const char* type_name(int32_t type) {
  return type == kParamTypeNote ? "note" : type == kParamTypeWord ? "word" : "byte";
}

// What a parameter's physical value is counted in, as info shows it.
std::string unit_name(const Parameter* model) {
  // A null model means the parameter model does not describe this parameter, as info may find for
  // some rows; the dash keeps its column filled.
  if (model == nullptr) return "-";
  switch (model->unit) {
    case Unit::kChoice: return "choice";
    case Unit::kFactor: return "factor";
    case Unit::kNone: return "number";
    default: return unit_symbol(model->unit);
  }
}

// A raw value's physical value in the parameter's unit, to six significant digits, signed
// where the range runs both ways: "95.7825 Hz", "+6.99969 st", "-inf dB", "Pulse", and
// plain numbers with a decimal point ("1.0"), since a whole number is written for a raw value.
std::string physical_value(const Parameter& model, int32_t raw) {
  if (model.unit == Unit::kChoice) {
    // A raw value without a name falls through and is written as a number instead.
    if (const char* name = choice_name(model, raw)) return name;
  }
  const double written = notation_of(model.unit, to_physical(model, raw));
  // A plus sign is given only where the range starts below zero, so that "+7 st" stands apart from
  // "-7 st", while a frequency stays plain. Zero itself gets no sign. The test uses the range's
  // lowest value, so it also holds where that is minus infinity.
  const bool with_plus = to_physical(model, model.min_value) < 0.0 && written > 0.0;
  char number[32];
  std::snprintf(number, sizeof number, with_plus ? "%+.6g" : "%.6g", written);
  const std::string text = number;
  const std::string symbol = unit_symbol(model.unit);
  if (!symbol.empty()) return text + " " + symbol;
  // For values without a unit symbol: "1" becomes "1.0", while "0.25" has its point already. An
  // "e" marks an exponent and an "i" comes from "inf"; adding ".0" to either, as in "1e+06.0",
  // would spoil the number.
  return text.find_first_of(".ei") == std::string::npos ? text + ".0" : text;
}

// What info shows of a parameter that the parameter model describes: its choices, or its
// physical range and the machine's default ("Lowpass 0, Bandpass 1, Highpass 2"; "30 Hz..
// 17000 Hz, default 17000 Hz, logarithmic").
std::string range_in_units(const ParameterDescriptor& param, const Parameter& model) {
  std::string text;
  if (model.unit == Unit::kChoice) {
    // Walks every raw value of the range and skips those without a name, so gaps in the numbering
    // are simply left out. The comma depends on text already gathered, not on the raw value, and
    // so is right even if the first one has no name.
    for (int32_t raw = model.min_value; raw <= model.max_value; ++raw) {
      if (const char* name = choice_name(model, raw)) {
        text += (text.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(raw);
      }
    }
    return text;
  }
  // The ends of the range come from the parameter model but the default from the machine's own
  // descriptor, all three passed through the same conversion.
  text = physical_value(model, model.min_value) + ".." + physical_value(model, model.max_value) +
         ", default " + physical_value(model, param.default_value);
  if (model.logarithmic) text += ", logarithmic";
  return text;
}

void info(const std::string& machine_path, const char* argv0) {
  const auto library = load_machine(machine_path, argv0);
  const MachineInfo& mi = library->info();
  const ParameterLayout& layout = library->layout();
  // Opened for describe_value alone; the layout is known without it, but the text columns have to
  // be asked of the machine.
  auto session = take(MachineSession::open(library, 44100, std::max(1, layout.min_tracks()), 5512));
  // The machine's description strings may be null, and printing a null with %s is undefined.
  auto text_or_dash = [](const char* text) { return text != nullptr ? text : "-"; };
  std::printf("%s (%s) by %s\n", text_or_dash(mi.full_name), text_or_dash(mi.short_name),
              text_or_dash(mi.author));
  std::printf("library:   %s\n", library->path().c_str());
  std::printf("type:      generator (machine_type %d), interface version %d, flags %d\n",
              mi.machine_type, mi.interface_version, mi.info_flags);
  std::printf("tracks:    %d..%d\n", mi.min_tracks, mi.max_tracks);
  std::printf("commands:  %s\n", text_or_dash(mi.command_labels));
  std::printf("%d parameters: %d global, %d per track\n\n", layout.parameter_count(),
              mi.global_param_count, mi.track_param_count);
  std::printf("%3s  %-16s %-5s %6s %6s %8s %8s  %-8s  %-14s %-14s %-14s\n", "#", "name", "type",
              "min", "max", "default", "no-value", "unit", "default text", "min text", "max text");
  // Globals first, then track parameters, in one list so that one loop prints both. The pointers
  // lead into the layout, which stays valid as long as `library` is held here.
  std::vector<const ParameterDescriptor*> all;
  for (const auto& p : layout.globals()) all.push_back(&p);
  for (const auto& p : layout.track_params()) all.push_back(&p);
  for (const ParameterDescriptor* p : all) {
    // Returns a string by value; the temporaries live until the printf call below has ended, so
    // taking c_str() of them in its arguments is fine.
    auto shown = [&](int32_t value) {
      const std::string text = session->describe_value(p->table_index, value);
      return text.empty() ? std::string("-") : text;
    };
    const Parameter* model = model_of(*p);
    std::printf("%3d  %-16s %-5s %6d %6d %8d %8d  %-8s  %-14s %-14s %-14s\n", p->table_index,
                p->name.c_str(), type_name(p->type), p->min_value, p->max_value, p->default_value,
                p->no_value, unit_name(model).c_str(), shown(p->default_value).c_str(),
                shown(p->min_value).c_str(), shown(p->max_value).c_str());
    // Extra lines leave the number column blank and start under the name, so a parameter takes one
    // to three lines.
    if (p->description != p->name) std::printf("%3s  %-16s (%s)\n", "", "", p->description.c_str());
    if (model != nullptr)
      std::printf("%3s  %-16s %s\n", "", "", range_in_units(*p, *model).c_str());
  }
}

// A track parameter's raw value: the parameter model gives the track row no units.
ValueReading read_track_value(const ParameterDescriptor& param, const std::string& text) {
  // Read into 64 bits so that a number too large for 32 still arrives whole and is turned down by
  // the range check with the proper message. Only after that check is it narrowed.
  int64_t value = 0;
  // from_chars ignores the locale and skips nothing: " 5", "+5" and "5x" are all refused, the last
  // because reading stops before the end of the text. A number beyond 64 bits fails through its
  // error code.
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size() ||
      !param.in_range(value)) {
    // The non-empty problem text is what marks the reading as failed; the 0 beside it is only a
    // filler.
    return {0, param.name + " takes raw integers " + std::to_string(param.min_value) + ".." +
                   std::to_string(param.max_value) + ", found '" + text + "'"};
  }
  return {static_cast<int32_t>(value), {}};
}

// "Filter1Cut 6000: 0.1831 (95.7825 Hz)": the raw value, the machine's display text, and
// the physical value where the parameter model describes the parameter.
void describe(const std::string& name, const std::string& value_text,
              const std::string& machine_path, const char* argv0) {
  const auto library = load_machine(machine_path, argv0);
  const ParameterLayout& layout = library->layout();
  // Globals are searched first, so a global parameter wins if a track parameter bears the same
  // name. Which list matched decides below how the value is read and whether units are shown.
  const ParameterDescriptor* p = layout.find_global(name);
  const bool global = p != nullptr;
  if (p == nullptr) p = layout.find_track_param(name);
  if (p == nullptr) fail_input(layout.unknown_global_message(name));
  const ValueReading value =
      global ? read_parameter_value(*p, value_text) : read_track_value(*p, value_text);
  // Checked before the session is opened, so that a bad value costs no machine start.
  if (!value.ok()) fail_input(value.problem);
  auto session = take(MachineSession::open(library, 44100, std::max(1, layout.min_tracks()), 5512));
  const std::string text = session->describe_value(p->table_index, value.raw);
  std::string line = p->name + " " + std::to_string(value.raw);
  if (!text.empty()) line += ": " + text;
  // Track parameters skip this, matching read_track_value, which takes raw integers only.
  if (const Parameter* model = global ? model_of(*p) : nullptr) {
    // A choice the machine shows by its name needs it only once.
    const std::string physical = physical_value(*model, value.raw);
    // For a choice the machine may show the very name that the model gives, such as "Pulse", and
    // it would otherwise be printed twice.
    if (physical != text) line += " (" + physical + ")";
  }
  std::cout << line << "\n";
  // The notice goes to standard error so that standard output holds just the result line; the
  // command still ends with success.
  if (text.empty())
    std::cerr << "tesslo: the machine gives no display text for " << p->name << "\n";
}

// The one place where failures become exit codes: each run_ function passes its work through here.
// CommandError needs its own handler since it does not derive from std::exception; other
// exceptions from the standard hierarchy, such as one from the filesystem library, count as a
// failed input or processing and give exit code 2.
template <typename Command>
int guarded(Command command) {
  try {
    command();
    return kExitSuccess;
  } catch (const CommandError& e) {
    std::cerr << "tesslo: " << e.message << "\n";
    return e.code;
  } catch (const std::exception& e) {
    std::cerr << "tesslo: " << e.what() << "\n";
    return kExitInput;
  }
}

}  // namespace

// Capturing by reference is sound because `guarded` calls the lambda before it returns and does
// not keep it.
int run_render(const RenderOptions& options, const char* argv0) {
  return guarded([&] { render(options, argv0); });
}

int run_info(const std::string& machine_path, const char* argv0) {
  return guarded([&] { info(machine_path, argv0); });
}

int run_describe(const std::string& name, const std::string& value, const std::string& machine_path,
                 const char* argv0) {
  return guarded([&] { describe(name, value, machine_path, argv0); });
}

int run_patches(const std::string& machine_path, const char* argv0) {
  return guarded([&] { patches(machine_path, argv0); });
}

int run_show(const ShowOptions& options, const char* argv0) {
  return guarded([&] {
    // The build's ability and the path are both checked before show_patch loads anything.
    if (!pictures_available())
      fail_usage("show: this build of tesslo draws no pictures (it has no cairo)");
    check_png_path("-o", options.output_path);
    // CommandError is private to this source file, so show_patch reports failure by a standard
    // exception, which `guarded` turns into exit code 2; the line below is then not reached.
    show_patch(options, argv0);
    if (!options.quiet) std::cout << "wrote " << options.output_path << "\n";
  });
}
