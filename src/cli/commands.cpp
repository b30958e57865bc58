// What each subcommand does, on top of our host.
#include "cli/commands.h"

#include <algorithm>
#include <atomic>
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
#include "host/cc_map.h"
#include "host/machine_library.h"
#include "host/machine_session.h"
#include "host/midi_import.h"
#include "host/patch.h"
#include "host/song_player.h"
#include "host/song_text.h"

namespace {

// A failure with the exit code it ends the program with.
struct CommandError {
  int code;
  std::string message;
};

[[noreturn]] void fail_input(std::string message) { throw CommandError{kExitInput, std::move(message)}; }
[[noreturn]] void fail_usage(std::string message) { throw CommandError{kExitUsage, std::move(message)}; }

template <typename T>
T take(Outcome<T> outcome) {
  if (!outcome) fail_input(outcome.error().text());
  return std::move(outcome.value());
}

std::atomic<bool> interrupted{false};
extern "C" void on_interrupt(int) { interrupted = true; }

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

std::string lower_extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::shared_ptr<const MachineLibrary> load_machine(const std::string& machine_path,
                                                   const char* argv0) {
  const std::string path = machine_path.empty() ? take(find_machine_library(argv0)) : machine_path;
  return take(MachineLibrary::load(path));
}

OutputFormat output_format(const RenderOptions& options, int32_t sample_rate) {
  OutputFormat format;
  format.sample_rate = sample_rate;
  const std::string extension = lower_extension(options.output_path);
  if (extension == ".wav") {
    format.container = Container::Wav;
  } else if (extension == ".flac") {
    format.container = Container::Flac;
  } else {
    fail_usage("the output '" + options.output_path +
               "' must end in .wav or .flac, which choose its format");
  }
  format.sample_format = options.bits == "24"    ? SampleFormat::Pcm24
                         : options.bits == "32f" ? SampleFormat::Float32
                                                 : SampleFormat::Pcm16;
  if (format.container == Container::Flac && format.sample_format == SampleFormat::Float32) {
    fail_usage("FLAC takes 16 or 24 bits, not 32f");
  }
  if (!container_available(format.container)) {
    fail_usage("this build writes WAV only (it has no libsndfile); write a .wav file");
  }
  return format;
}

Song load_song(const RenderOptions& options, const ParameterLayout& layout) {
  if (options.song_path.empty()) return take(parse_song_text(demo_song_text(), "<demo>", layout));
  const std::string bytes = take(read_input_file(options.song_path));
  const std::string extension = lower_extension(options.song_path);
  if (extension == ".mid" || extension == ".midi") {
    MidiImportOptions midi;
    midi.ticks_per_beat = options.midi_ticks_per_beat;
    midi.track_count = options.midi_tracks;
    if (options.cc_map_path.empty()) {
      midi.cc_map = default_cc_map(layout);
    } else {
      const std::string map_text = take(read_input_file(options.cc_map_path));
      midi.cc_map = take(parse_cc_map(map_text, options.cc_map_path, layout));
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return take(parse_midi_song(std::span<const uint8_t>(data, bytes.size()), options.song_path,
                                layout, midi));
  }
  if (!options.cc_map_path.empty()) {
    std::cerr << "tesslo: warning: --cc-map applies to MIDI files only; ignored\n";
  }
  return take(parse_song_text(bytes, options.song_path, layout));
}

std::string decibels(double peak) {
  if (peak <= 0.0) return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(peak));
  return text;
}

void render(const RenderOptions& options, const char* argv0) {
  if (options.block_size < 1 || options.block_size > 65536) fail_usage("--block takes 1..65536");
  const auto library = load_machine(options.machine_path, argv0);
  const ParameterLayout& layout = library->layout();
  const Song song = load_song(options, layout);
  for (const std::string& warning : song.warnings) std::cerr << "tesslo: warning: " << warning << "\n";

  PlaySettings settings;
  settings.sample_rate = options.sample_rate.value_or(song.sample_rate.value_or(44100));
  settings.block_size = options.block_size;
  settings.tail_seconds = options.tail_seconds;
  if (!options.patch_path.empty()) {
    const std::string text = take(read_input_file(options.patch_path));
    settings.patch = take(parse_patch(text, options.patch_path, layout));
  }
  for (const std::string& assignment : options.assignments) {
    settings.patch.push_back(take(parse_assignment(assignment, "--set", layout)));
  }
  const OutputFormat format = output_format(options, settings.sample_rate);

  auto player = take(SongPlayer::open(library, song, settings));
  OutputFile output(options.output_path);
  std::unique_ptr<AudioWriter> writer;
  try {
    writer = open_audio_writer(output.temporary_path(), format);
  } catch (const AudioWriteError& e) {
    fail_input(e.what());
  }

  interrupted = false;
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  const bool progress = !options.quiet && stderr_is_terminal();
  const double rate = settings.sample_rate;
  const double song_seconds = static_cast<double>(player->song_samples()) / rate;
  std::vector<float> block(static_cast<size_t>(settings.block_size));
  double peak = 0.0;
  uint64_t next_report = 0;
  try {
    while (true) {
      const int32_t count = player->render_block(block.data());
      if (count == 0) break;
      if (interrupted) fail_input("interrupted; no output written");
      for (int32_t i = 0; i < count; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(block[static_cast<size_t>(i)])));
      }
      writer->write(block.data(), static_cast<size_t>(count));
      if (progress && player->rendered_samples() >= next_report) {
        next_report += static_cast<uint64_t>(rate);  // once a second of audio
        std::fprintf(stderr, "\rrendering %7.1f s of %.1f s%s   ",
                     static_cast<double>(player->rendered_samples()) / rate, song_seconds,
                     player->in_tail() ? " (release tail)" : "");
        std::fflush(stderr);
      }
    }
    writer->close();
  } catch (const AudioWriteError& e) {
    fail_input(e.what());
  }
  if (progress) std::fprintf(stderr, "\r%60s\r", "");
  output.commit();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  if (!options.quiet) {
    const uint64_t frames = writer->frames();
    const uint64_t clipped = writer->clipped_samples();
    std::ostringstream report;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f s", static_cast<double>(frames) / rate);
    report << "wrote " << options.output_path << ": " << duration << " (" << frames
           << " samples at " << settings.sample_rate << " Hz, "
           << (format.sample_format == SampleFormat::Float32 ? std::string("32-bit float")
                                                             : std::to_string(sample_bits(format.sample_format)) + "-bit")
           << "), peak " << decibels(peak) << ", ";
    if (clipped == 0) {
      report << "no clipped samples";
    } else if (format.sample_format == SampleFormat::Float32) {
      report << clipped << " samples beyond full scale (kept in the float file)";
    } else {
      report << clipped << " clipped samples";
    }
    std::cout << report.str() << "\n";
  }
}

const char* type_name(int32_t type) {
  return type == kParamTypeNote ? "note" : type == kParamTypeWord ? "word" : "byte";
}

void info(const std::string& machine_path, const char* argv0) {
  const auto library = load_machine(machine_path, argv0);
  const MachineInfo& mi = library->info();
  const ParameterLayout& layout = library->layout();
  auto session = take(MachineSession::open(library, 44100, std::max(1, layout.min_tracks()), 5512));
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
  std::printf("%3s  %-16s %-5s %6s %6s %8s %8s  %-14s %-14s %-14s\n", "#", "name", "type", "min",
              "max", "default", "no-value", "default text", "min text", "max text");
  std::vector<const ParameterDescriptor*> all;
  for (const auto& p : layout.globals()) all.push_back(&p);
  for (const auto& p : layout.track_params()) all.push_back(&p);
  for (const ParameterDescriptor* p : all) {
    auto shown = [&](int32_t value) {
      const std::string text = session->describe_value(p->table_index, value);
      return text.empty() ? std::string("-") : text;
    };
    std::printf("%3d  %-16s %-5s %6d %6d %8d %8d  %-14s %-14s %-14s\n", p->table_index,
                p->name.c_str(), type_name(p->type), p->min_value, p->max_value, p->default_value,
                p->no_value, shown(p->default_value).c_str(), shown(p->min_value).c_str(),
                shown(p->max_value).c_str());
    if (p->description != p->name) std::printf("%3s  %-16s (%s)\n", "", "", p->description.c_str());
  }
}

void describe(const std::string& name, int64_t value, const std::string& machine_path,
              const char* argv0) {
  const auto library = load_machine(machine_path, argv0);
  const ParameterLayout& layout = library->layout();
  const ParameterDescriptor* p = layout.find_global(name);
  if (p == nullptr) p = layout.find_track_param(name);
  if (p == nullptr) fail_input(layout.unknown_global_message(name));
  if (!p->in_range(value)) {
    fail_input(p->name + " takes " + std::to_string(p->min_value) + ".." +
               std::to_string(p->max_value) + ", not " + std::to_string(value));
  }
  auto session = take(MachineSession::open(library, 44100, std::max(1, layout.min_tracks()), 5512));
  const std::string text = session->describe_value(p->table_index, static_cast<int32_t>(value));
  if (text.empty()) {
    std::cerr << "tesslo: the machine gives no display text for " << p->name << "\n";
  } else {
    std::cout << text << "\n";
  }
}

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

int run_render(const RenderOptions& options, const char* argv0) {
  return guarded([&] { render(options, argv0); });
}

int run_info(const std::string& machine_path, const char* argv0) {
  return guarded([&] { info(machine_path, argv0); });
}

int run_describe(const std::string& name, int64_t value, const std::string& machine_path,
                 const char* argv0) {
  return guarded([&] { describe(name, value, machine_path, argv0); });
}
