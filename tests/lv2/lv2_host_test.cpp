// A small lilv host playing the bundle: ports, pitch, silence, block sizes, extremes, and our
// host's render.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/cc_map.h"
#include "host/machine_library.h"
#include "host/midi_file.h"
#include "host/midi_import.h"
#include "host/patch.h"
#include "host/song_player.h"
#include "host/tone_measure.h"
#include "live/session_helpers.h"
#include "lv2/atom/atom.h"
#include "lv2/atom/util.h"
#include "lv2/control_port.h"
#include "lv2/core/lv2.h"
#include "lv2/midi/midi.h"
#include "lv2/plugin_ports.h"
#include "lv2/port-props/port-props.h"
#include "lv2/presets/presets.h"
#include "lv2/urid/urid.h"
#include "params/param_index.h"
#include "urid_map.h"

namespace {

// Objects made by lilv must go back through lilv's own free functions; a plain delete would be
// wrong for them.
struct WorldDeleter {
  void operator()(LilvWorld* w) const { lilv_world_free(w); }
};
// Use it only for nodes the caller owns. A node that belongs to a plug-in or a collection, such as
// the class URI read in the first test, must not be wrapped, or it would be freed twice.
struct NodeDeleter {
  void operator()(LilvNode* n) const { lilv_node_free(n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// The bundle as a host finds it through its LV2 path: the folder of this build's
// bundle, then the system's, which holds the descriptions of LV2 itself and its extensions.
class Bundle {
 public:
  // The world is loaded once, on the first call, and is shared by the tests of this process.
  // Plug-in pointers taken from it stay valid until exit, and resources loaded by one test remain
  // loaded for the next.
  static Bundle& get() {
    static Bundle bundle;
    return bundle;
  }
  LilvWorld* world() const { return world_.get(); }
  const LilvPlugin* plugin() const { return plugin_; }
  // The returned node owns its memory, so a raw pointer from get() is good only while that Node
  // lives. Called inside an argument list, it lives until the whole call has ended.
  Node uri(const char* text) const { return Node(lilv_new_uri(world_.get(), text)); }

 private:
  Bundle() : world_(lilv_world_new()) {
    const std::string bundle = ZU_LV2_BUNDLE_DIR;
    // An LV2 path lists folders that contain bundles, not the bundles themselves, so the last
    // component is cut off: "/build/x.lv2" becomes "/build:/usr/lib/lv2". The directory must come
    // without a trailing slash.
    const std::string path = bundle.substr(0, bundle.rfind('/')) + ":/usr/lib/lv2";
    Node lv2_path(lilv_new_string(world_.get(), path.c_str()));
    // The path has to be set before lilv_world_load_all, which is the step that searches it.
    lilv_world_set_option(world_.get(), LILV_OPTION_LV2_PATH, lv2_path.get());
    lilv_world_load_all(world_.get());
    Node plugin_uri = uri(kPluginUri);
    // The world owns the plug-in description, so it is never freed here. The pointer is null when
    // no bundle on the path describes the URI.
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_.get()), plugin_uri.get());
  }
  std::unique_ptr<LilvWorld, WorldDeleter> world_;
  const LilvPlugin* plugin_ = nullptr;
};

// One instance with its ports, run in host blocks.
class Player {
 public:
  // The raw values go into their ports before activation, as a host restores a session.
  explicit Player(double rate, const std::vector<ParameterChange>& before_activation = {}) {
    const LilvPlugin* plugin = Bundle::get().plugin();
    // The instance receives this same map through the features below, so the numbers written into
    // the events here are the ones the plug-in compares against.
    midi_event_ = urids_.map(LV2_MIDI__MidiEvent);
    sequence_type_ = urids_.map(LV2_ATOM__Sequence);
    instance_ = lilv_plugin_instantiate(plugin, rate, urids_.features());
    // After a failed instantiation the object stays usable only for ok() and destruction; tests
    // ask ok() before playing.
    if (instance_ == nullptr) return;
    // lilv fills one entry per port, so the three arrays are sized by the port count and indexed
    // by port, not by parameter.
    std::vector<float> minimum(kPortCount), maximum(kPortCount), defaults(kPortCount);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (uint32_t i = 0; i < kGlobalParamCount; ++i) controls_[i] = defaults[kFirstControlPort + i];
    // Connecting hands over an address, not a value. A later write to controls_[i] therefore
    // reaches the plug-in without another connect.
    for (uint32_t i = 0; i < kGlobalParamCount; ++i) {
      lilv_instance_connect_port(instance_, kFirstControlPort + i, &controls_[i]);
    }
    dc_filter_ = defaults[kDcFilterPort];
    bend_range_ = defaults[kBendRangePort];
    lilv_instance_connect_port(instance_, kDcFilterPort, &dc_filter_);
    lilv_instance_connect_port(instance_, kBendRangePort, &bend_range_);
    lilv_instance_connect_port(instance_, kLatencyPort, &latency_);
    // The event buffer keeps this address for the life of the instance, so the vector must not be
    // resized after this point.
    lilv_instance_connect_port(instance_, kMidiInPort, events_.data());
    // This has to follow the loop that fills in the defaults, which would otherwise overwrite the
    // given values, and precede activation, so that the plug-in finds them in its ports when it
    // starts.
    for (const ParameterChange& c : before_activation) set_raw(c.param, c.value);
    lilv_instance_activate(instance_);
  }
  // Deactivation pairs with the activation in the constructor and has to come before the instance
  // is freed. Members are destroyed after this body, so the ports and the URID map outlive the
  // instance.
  ~Player() {
    if (instance_ == nullptr) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  // The instance holds addresses of this object's members and is freed by its destructor. A copy
  // would share the instance, free it twice and leave ports pointing into the other object.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool ok() const { return instance_ != nullptr; }
  float latency() const { return latency_; }
  // The value is in port units, not raw, and stays in force until it is set again. The parameter
  // number is the index into controls_, so it must lie in 0 to kGlobalParamCount - 1.
  void set_control(int32_t param, float value) { controls_[static_cast<size_t>(param)] = value; }
  void set_dc_filter(bool on) { dc_filter_ = on ? 1.0f : 0.0f; }
  void set_bend_range(float semitones) { bend_range_ = semitones; }
  // The port value of a raw value, as a host would hold it.
  void set_raw(int32_t param, int32_t raw) {
    set_control(param, static_cast<float>(port_value(control_port(param), raw)));
  }

  // Plays the MIDI of the script (in time order) for `samples` samples in host blocks of
  // `block`; a zero-frame run goes before every block when asked.
  std::vector<float> play(const std::vector<ScriptEvent>& script, uint32_t samples, uint32_t block,
                          bool empty_runs = false) {
    // Script times count from the start of this call, not from activation. The plug-in's state
    // does carry over from an earlier call on the same player.
    std::vector<float> out(samples);
    size_t next = 0;
    for (uint32_t start = 0; start < samples; start += block) {
      // The last block is cut to what is left: 12000 samples in blocks of 512 make 23 full blocks
      // and one of 224.
      const uint32_t frames = std::min(block, samples - start);
      if (empty_runs) run_block(nullptr, {}, 0);
      std::vector<const ScriptEvent*> in_block;
      // The index moves on across blocks, so each event is sent once. An event exactly on a
      // boundary belongs to the next block: with blocks of 256, time 256 becomes frame 0 of the
      // second. Out of order, an event could reach a block that starts after it, and its frame
      // offset would wrap. Events at or after the end are not sent.
      for (; next < script.size() && script[next].at < start + frames; ++next) {
        in_block.push_back(&script[next]);
      }
      run_block(out.data() + start, in_block, frames, start);
    }
    return out;
  }

 private:
  void run_block(float* out, const std::vector<const ScriptEvent*>& events, uint32_t frames,
                 uint32_t start = 0) {
    // The same buffer is rewritten for each run, so the whole header is set again each time.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(events_.data());
    sequence->atom.type = sequence_type_;
    // Unit 0 means that the time stamps of the sequence are frames.
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    // The size of an atom leaves out its own header but includes the sequence body's unit and pad,
    // so an empty sequence has size 8. The same number serves as the offset from the body at which
    // the next event goes.
    uint32_t size = sizeof(LV2_Atom_Sequence_Body);
    auto* bytes = reinterpret_cast<uint8_t*>(&sequence->body);
    for (const ScriptEvent* e : events) {
      auto* event = reinterpret_cast<LV2_Atom_Event*>(bytes + size);
      // Event times are relative to the block, while script times are relative to the start of
      // play().
      event->time.frames = e->at - start;
      event->body.type = midi_event_;
      // Three bytes are sent for each event, so a script can hold only three-byte channel
      // messages.
      event->body.size = 3;
      std::memcpy(event + 1, e->midi.data(), 3);
      // Events must start on 8-byte boundaries. The 16-byte header and 3 MIDI bytes make 19,
      // padded to 24, so after the 16 bytes of the sequence header one block can take up to 2730
      // events in the 64 KiB buffer.
      size += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + 3));
    }
    sequence->atom.size = size;
    // A run without an output still needs a valid address on the port. One float is enough only
    // because such runs have zero frames.
    static float discard;
    // The output is connected anew for each run because each block writes to a different place in
    // the caller's buffer.
    lilv_instance_connect_port(instance_, kAudioOutPort, out != nullptr ? out : &discard);
    lilv_instance_run(instance_, frames);
  }

  UridMap urids_;
  LV2_URID midi_event_ = 0;
  LV2_URID sequence_type_ = 0;
  LilvInstance* instance_ = nullptr;
  std::array<float, kGlobalParamCount> controls_{};
  // This value and the bend range below are replaced by the defaults from the bundle once the
  // instance exists.
  float dc_filter_ = 1.0f;
  float bend_range_ = 2.0f;
  // The plug-in writes its latency here when it runs. The negative start value cannot be mistaken
  // for a reported latency.
  float latency_ = -1.0f;
  std::vector<uint64_t> events_ = std::vector<uint64_t>(8192);  // 64 KiB, 8-byte aligned
};

// Reads only the bundle's description, without an instance, and holds it against the parameter
// table and port numbers the C++ code uses. A change to either side that the other does not follow
// fails here.
TEST(Lv2Bundle, DescribesAnInstrumentWithMidiInMonoOutAndAControlPerParameter) {
  const Bundle& bundle = Bundle::get();
  const LilvPlugin* plugin = bundle.plugin();
  // This must stop the test, because the calls that follow use the plug-in pointer.
  ASSERT_NE(plugin, nullptr) << "no plug-in " << kPluginUri << " in " ZU_LV2_BUNDLE_DIR;
  EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))),
               LV2_CORE__InstrumentPlugin);
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), kPortCount);

  const Node input = bundle.uri(LV2_CORE__InputPort), output = bundle.uri(LV2_CORE__OutputPort);
  const Node control = bundle.uri(LV2_CORE__ControlPort), audio = bundle.uri(LV2_CORE__AudioPort);
  const Node atom = bundle.uri(LV2_ATOM__AtomPort), midi = bundle.uri(LV2_MIDI__MidiEvent);
  const Node integer = bundle.uri(LV2_CORE__integer),
             enumeration = bundle.uri(LV2_CORE__enumeration);
  const Node logarithmic = bundle.uri(LV2_PORT_PROPS__logarithmic);
  const Node latency = bundle.uri(LV2_CORE__reportsLatency);
  auto port = [&](uint32_t i) { return lilv_plugin_get_port_by_index(plugin, i); };

  EXPECT_TRUE(lilv_port_is_a(plugin, port(kMidiInPort), input.get()));
  EXPECT_TRUE(lilv_port_is_a(plugin, port(kMidiInPort), atom.get()));
  EXPECT_TRUE(lilv_port_supports_event(plugin, port(kMidiInPort), midi.get()));
  EXPECT_TRUE(lilv_port_is_a(plugin, port(kAudioOutPort), output.get()));
  EXPECT_TRUE(lilv_port_is_a(plugin, port(kAudioOutPort), audio.get()));
  EXPECT_TRUE(lilv_port_has_property(plugin, port(kLatencyPort), latency.get()));
  EXPECT_TRUE(lilv_port_is_a(plugin, port(kLatencyPort), output.get()));
  EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), kLatencyPort);

  std::vector<float> minimum(kPortCount), maximum(kPortCount), defaults(kPortCount);
  lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const uint32_t index = kFirstControlPort + static_cast<uint32_t>(param);
    const ParameterInfo& info = kParameters[param];
    const ControlPort cp = control_port(param);
    SCOPED_TRACE(info.name);
    EXPECT_TRUE(lilv_port_is_a(plugin, port(index), input.get()));
    EXPECT_TRUE(lilv_port_is_a(plugin, port(index), control.get()));
    EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port(index))),
              port_symbol(info.name));
    // These comparisons are exact on purpose: the numbers written in the bundle must read back as
    // the very floats the conversion code computes, not merely close ones.
    EXPECT_EQ(defaults[index], static_cast<float>(port_value(cp, info.default_value)));
    EXPECT_EQ(minimum[index], static_cast<float>(port_value(cp, info.min_value)));
    EXPECT_EQ(maximum[index], static_cast<float>(port_value(cp, info.max_value)));
    // The default must survive the round trip from raw to port value to float and back, so a host
    // that writes a port's default gets the raw default.
    EXPECT_EQ(raw_value(cp, defaults[index]), info.default_value);
    const bool choice = cp.descriptor->unit == Unit::kChoice;
    // A choice must carry both the enumeration and the integer property, and a continuous control
    // neither.
    EXPECT_EQ(lilv_port_has_property(plugin, port(index), enumeration.get()), choice);
    EXPECT_EQ(lilv_port_has_property(plugin, port(index), integer.get()), choice);
    EXPECT_EQ(lilv_port_has_property(plugin, port(index), logarithmic.get()),
              cp.descriptor->logarithmic);
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, port(index));
    // A port without scale points gives null, which counts as zero choices.
    EXPECT_EQ(points != nullptr ? lilv_scale_points_size(points) : 0u,
              cp.descriptor->choices.size());
    LILV_FOREACH(scale_points, it, points) {
      const LilvScalePoint* point = lilv_scale_points_get(points, it);
      const int value = lilv_node_as_int(lilv_scale_point_get_value(point));
      // The scale point's value is used as an index into the choices, so its range is asserted
      // before the name is looked up.
      ASSERT_GE(value, 0);
      ASSERT_LT(static_cast<size_t>(value), cp.descriptor->choices.size());
      EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(point)),
                   choice_name(*cp.descriptor, value));
    }
    // Freeing the collection also releases its points, so the labels must not be used after this.
    lilv_scale_points_free(points);
  }

  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  const Node map = bundle.uri(LV2_URID__map), hard_rt = bundle.uri(LV2_CORE__hardRTCapable);
  // Exactly one required feature is allowed, since a host that lacks a required feature cannot
  // load the plug-in.
  EXPECT_EQ(lilv_nodes_size(required), 1u);
  EXPECT_TRUE(lilv_nodes_contains(required, map.get()));
  lilv_nodes_free(required);
  LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
  EXPECT_TRUE(lilv_nodes_contains(optional, hard_rt.get()));
  lilv_nodes_free(optional);
}

TEST(Lv2Bundle, RefusesAHostWithoutUridMap) {
  // A feature list ends with a null pointer, so this one offers nothing.
  const LV2_Feature* none[] = {nullptr};
  LilvInstance* instance = lilv_plugin_instantiate(Bundle::get().plugin(), 48000, none);
  EXPECT_EQ(instance, nullptr);
  if (instance != nullptr) lilv_instance_free(instance);
}

// The fundamental of a steady stretch by autocorrelation, refined between lags.
double fundamental(const std::vector<float>& x, size_t from, size_t length, double rate) {
  // Lags are periods in samples and cover 100 to 2000 Hz: 24 to 480 at 48000. The caller must
  // supply samples up to index from + length + max_lag, as the longest lag reads that far past the
  // stretch.
  const auto min_lag = static_cast<size_t>(rate / 2000), max_lag = static_cast<size_t>(rate / 100);
  auto correlation = [&](size_t lag) {
    double sum = 0;
    // Each lag sums the same number of products, so the sums can be compared without scaling them.
    for (size_t i = from; i < from + length; ++i) sum += double{x[i]} * x[i + lag];
    return sum;
  };
  // One extra lag at each end gives the first and last candidates a neighbour on both sides for
  // the peak test and the refinement.
  std::vector<double> r(max_lag + 2);
  for (size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) r[lag] = correlation(lag);
  // The first peak that comes near the strongest: the period, not a multiple of it.
  double strongest = 0;
  for (size_t lag = min_lag; lag <= max_lag; ++lag) strongest = std::max(strongest, r[lag]);
  for (size_t lag = min_lag; lag <= max_lag; ++lag) {
    // Multiples of the period correlate almost as well. At 48000, 440 Hz has a period of 109.09
    // samples and also peaks near 218 and 436; one of those may be slightly stronger, so the first
    // peak above 90 percent is taken.
    if (r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1] && r[lag] > 0.9 * strongest) {
      // The top of a parabola through the three points gives the fraction of a lag: heights 8, 10
      // and 9 shift it by 0.17. Whole lags are too coarse for the pitch test: at 44100 the period
      // of 440 Hz is 100.23, and lag 100 would give 441 Hz, outside the 0.88 Hz allowed.
      const double shift = 0.5 * (r[lag - 1] - r[lag + 1]) / (r[lag - 1] - 2 * r[lag] + r[lag + 1]);
      return rate / (static_cast<double>(lag) + shift);
    }
  }
  // No peak was found, as with silence; zero then fails any comparison with a real pitch.
  return 0;
}

// The parameter is the sample rate in Hz, taken from the list where the suite is instantiated.
class Lv2AtRate : public testing::TestWithParam<int32_t> {};

TEST_P(Lv2AtRate, PlaysANoteAtItsPitchBetweenSilences) {
  const int32_t rate = GetParam();
  Player player(rate);
  ASSERT_TRUE(player.ok());
  // The note lasts half a second and a quarter second follows it, so the times scale with the rate
  // and the same stretch of sound is examined at each one.
  const uint32_t on = 1000, off = on + static_cast<uint32_t>(rate) / 2;
  const auto samples = off + static_cast<uint32_t>(rate) / 4;
  const auto out = player.play({note_on(on, 69, 127), note_off(off, 69)}, samples, 256);
  EXPECT_EQ(player.latency(), static_cast<float>(LiveSession::kLatency));
  // Output comes this many samples after the MIDI that causes it, so each position in the output
  // is a script time plus the lag.
  const uint32_t lag = LiveSession::kLatency;
  EXPECT_TRUE(all_zero(out, 0, on + lag)) << "sound before the note";
  EXPECT_FALSE(all_zero(out, on + lag, on + lag + 64)) << "no sound at the note";
  // A tenth of a second after the onset is skipped and the next tenth is measured. The measurement
  // reads at most another hundredth beyond that, well within the half second the note is held.
  const auto window = static_cast<size_t>(rate / 10);
  EXPECT_NEAR(fundamental(out, on + lag + window, window, rate), 440.0, 440.0 * 0.002);
  // The release of the defaults lasts under a millisecond; what follows is the high-pass
  // letting go of the note's small offset, a subsonic decay with a 32 ms time constant
  // that starts some 60 dB below the note.
  const auto after = off + lag + static_cast<uint32_t>(rate) / 20;
  // The loudest sample is tested rather than an average, so a single click after the release would
  // also fail.
  float rest = 0.0f;
  for (size_t i = after; i < out.size(); ++i) rest = std::max(rest, std::fabs(out[i]));
  EXPECT_LT(rest, 1e-3f) << "sound after release";
}

// Thirty notes of which twenty are held to the end, so that later ones steal tracks,
// with the cutoff and oscillator 1's shape moving under them.
std::vector<ScriptEvent> chords() {
  // The order and spacing matter to the tests that use this: the last note starts at 23163 and the
  // last release comes at 25663, inside the 30000 samples of the block size test.
  std::vector<ScriptEvent> s;
  for (uint8_t i = 0; i < 30; ++i) {
    const uint32_t at = 50u + 797u * i;
    // A step of 5 within 48 keys gives thirty different keys from 36 to 83, so each note-off ends
    // just the note it was made for.
    const auto key = static_cast<uint8_t>(36 + (i * 5) % 48);
    // The velocity runs from 1 to 127 and never reaches 0, which MIDI treats as a note-off.
    s.push_back(note_on(at, key, static_cast<uint8_t>(1 + (i * 9) % 127)));
    s.push_back(control(at + 17, 74, static_cast<uint8_t>(127 - (i * 5) % 128)));
    s.push_back(control(at + 400, 1, static_cast<uint8_t>((i * 11) % 128)));
    if (i % 3 == 2) s.push_back(note_off(at + 2500, key));
  }
  // A note-off lies about three notes ahead of where it was added, and Player::play needs time
  // order. No two events share a time, so the order of the result does not depend on how the sort
  // treats equals.
  std::sort(s.begin(), s.end(),
            [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
  return s;
}

TEST_P(Lv2AtRate, HostBlockSizesOneSixtyFourAndFourThousandNinetySixGiveTheSameOutput) {
  const auto script = chords();
  constexpr uint32_t kSamples = 30000;
  std::vector<std::vector<float>> outs;
  for (const uint32_t block : {1u, 64u, 4096u}) {
    // Each block size gets a fresh instance, since voices and filters left over from the previous
    // run would change the output.
    Player player(GetParam());
    ASSERT_TRUE(player.ok());
    player.set_raw(kOsc2Mix, 16000);
    outs.push_back(player.play(script, kSamples, block));
  }
  // Three silent outputs would also be equal, so sound is required first.
  ASSERT_FALSE(all_zero(outs[0], 0, kSamples));
  // The samples must match exactly: where the host cuts its blocks may not affect even rounding.
  EXPECT_EQ(outs[1], outs[0]);
  EXPECT_EQ(outs[2], outs[0]);
}

TEST_P(Lv2AtRate, RunsOfZeroFramesChangeNothing) {
  const auto script = chords();
  Player plain(GetParam()), with_empty(GetParam());
  ASSERT_TRUE(plain.ok() && with_empty.ok());
  // The 12000 samples in blocks of 100 put 120 empty runs into one player and none into the other.
  EXPECT_EQ(with_empty.play(script, 12000, 100, true), plain.play(script, 12000, 100));
}

// The same MIDI through our own host: imported by the MIDI file reader, played by the
// song player on the machine library with ticks of exactly 128 samples.
std::vector<float> render_in_our_host(int32_t rate, const std::vector<ScriptEvent>& script,
                                      const std::vector<ParameterChange>& patch, uint64_t samples) {
  auto library = MachineLibrary::load(ZU_MACHINE_LIBRARY);
  // The checks here are non-fatal because a fatal assertion cannot be used in a function that
  // returns a value. On failure an empty vector is returned, and the caller's size check stops the
  // test.
  EXPECT_TRUE(library.ok()) << (library.ok() ? "" : library.error().text());
  if (!library.ok()) return {};
  const ParameterLayout& layout = library.value()->layout();
  MidiFile file;
  file.ticks_per_beat = LiveSession::kTickSamples;  // one MIDI tick per sample
  for (const ScriptEvent& e : script) {
    MidiEvent event;
    event.time = e.at;
    // The status byte holds the channel in its low four bits and the kind of message in its high
    // four.
    event.channel = static_cast<uint8_t>(e.midi[0] & 0x0f);
    event.data1 = e.midi[1];
    event.data2 = e.midi[2];
    const int kind = e.midi[0] & 0xf0;
    // Whatever is neither a controller nor a note-on becomes a note-off, so a script rendered here
    // must hold only notes and controllers, no pitch bend.
    event.kind = kind == 0xb0   ? MidiEvent::Kind::Controller
                 : kind == 0x90 ? MidiEvent::Kind::NoteOn
                                : MidiEvent::Kind::NoteOff;
    file.events.push_back(event);
  }
  // With one MIDI tick per sample, the end time is simply the number of samples.
  file.end_time = samples;
  MidiImportOptions options;
  options.ticks_per_beat = 1;  // one host tick per beat of 128 samples
  options.cc_map = default_cc_map(layout);
  auto song = song_from_midi(file, options, layout, "script");
  EXPECT_TRUE(song.ok());
  if (!song.ok()) return {};
  // The length is kept as the fraction of samples over rate, so ticks stay exactly 128 samples
  // long at any rate. An event at sample 300 thus lies 44 samples into the third tick.
  song.value().tick_length = TickLength{LiveSession::kTickSamples, static_cast<uint64_t>(rate)};
  PlaySettings settings;
  settings.sample_rate = rate;
  // Without a tail the render ends with the song, so its length can be compared with the number of
  // samples asked for.
  settings.tail_seconds = 0;
  settings.patch = patch;
  auto player = SongPlayer::open(library.value(), song.value(), settings);
  EXPECT_TRUE(player.ok());
  if (!player.ok()) return {};
  std::vector<float> out(player.value()->song_samples());
  for (size_t done = 0; done < out.size();) {
    const int32_t n = player.value()->render_block(out.data() + done);
    // A block without samples ends the loop, which would otherwise never finish; the rest of the
    // buffer stays zero.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return out;
}

TEST_P(Lv2AtRate, RendersWhatOurHostRendersForTheSameMidiAndParameters) {
  const int32_t rate = GetParam();
  // Our host knows the song ahead and has the controllers of its first tick in force from
  // the start; live, they come as played. The script begins after the first tick.
  auto script = chords();
  for (ScriptEvent& e : script) e.at += LiveSession::kTickSamples;
  // Two notes in one tick of one track, a held key struck again, a key above B-8.
  for (const ScriptEvent& e :
       {note_on(30010, 60), note_off(30040, 60), note_on(30100, 64), note_on(30120, 64, 30),
        note_on(30300, 124), note_off(33000, 124), note_off(33000, 64)}) {
    // The added events start at 30010, after the last shifted chord event at 25791, and are listed
    // in time order, so the script needs no second sort.
    script.push_back(e);
  }
  const std::vector<ParameterChange> patch = {{kOsc1Mode, 1},
                                              {kOsc2Mix, 21000},
                                              {kOsc2Shape, 9000},
                                              {kOsc2Double, 12000},
                                              {kOsc2DblPitchLin, 17000},
                                              {kFilter1Emph, 20000},
                                              {kFilter1Mode, 2},
                                              {kRelease, 40},
                                              {kFilter1Envelope, 30000},
                                              {kFilterDecay, 70},
                                              {kOsc2Pitch, 20000}};
  // This is 320 whole ticks of 128 samples, so the song's length comes out at exactly this number.
  constexpr uint64_t kSamples = 40960;
  const auto ours = render_in_our_host(rate, script, patch, kSamples);
  // The comparison below indexes this vector up to kSamples, so a shorter render must stop the
  // test here.
  ASSERT_EQ(ours.size(), kSamples);
  ASSERT_FALSE(all_zero(ours, 0, ours.size()));

  // The patch goes in before activation so that it is in force from the first sample, as it is in
  // our host's settings.
  Player player(rate, patch);
  ASSERT_TRUE(player.ok());
  // The plug-in's output lags by its latency, so that many more samples are played to give the
  // last compared sample a partner.
  const auto lv2 = player.play(script, kSamples + LiveSession::kLatency, 64);
  size_t differ = 0;
  // Differences are counted instead of checked one by one, so a mismatch gives one message with
  // its extent rather than thousands.
  for (size_t t = 0; t < kSamples; ++t) differ += lv2[t + LiveSession::kLatency] != ours[t];
  EXPECT_EQ(differ, 0u) << "samples unlike our host's";
}

// Each test of the fixture runs once for each of these rates.
INSTANTIATE_TEST_SUITE_P(Rates, Lv2AtRate, testing::Values(44100, 48000, 96000));

TEST(Lv2Extremes, EveryControlAtItsMinimumAndMaximumStaysFinite) {
  const LilvPlugin* plugin = Bundle::get().plugin();
  ASSERT_NE(plugin, nullptr);
  std::vector<float> minimum(kPortCount), maximum(kPortCount), defaults(kPortCount);
  lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
  // Keys and velocities span low to high, and two of the four notes are never released, so both
  // held and ending voices pass through each extreme setting.
  const std::vector<ScriptEvent> script = {note_on(10, 24, 127), note_on(20, 60, 64),
                                           note_on(30, 96, 1),   note_on(40, 119, 127),
                                           note_off(6000, 60),   note_off(6000, 119)};
  // A fresh player for each setting keeps one extreme from leaking into the next. The assertion
  // inside leaves only this lambda, so the remaining settings are still tried.
  auto check = [&](const char* what, auto&& set) {
    Player player(48000);
    ASSERT_TRUE(player.ok());
    set(player);
    const auto out = player.play(script, 12000, 512);
    // A single NaN or infinity in the output fails the check; loudness is not judged.
    const bool finite =
        std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); });
    EXPECT_TRUE(finite) << what;
  };
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    const uint32_t index = kFirstControlPort + static_cast<uint32_t>(param);
    const std::string name = kParameters[param].name;
    // The temporary string behind c_str() lives until the call returns, which is as long as the
    // check uses it.
    check((name + " at its minimum").c_str(),
          [&](Player& p) { p.set_control(param, minimum[index]); });
    check((name + " at its maximum").c_str(),
          [&](Player& p) { p.set_control(param, maximum[index]); });
  }
  // Settings that are harmless one at a time can still overflow together, so all of them are also
  // moved at once.
  check("every control at its minimum", [&](Player& p) {
    for (int32_t i = 0; i < kGlobalParamCount; ++i)
      p.set_control(i, minimum[kFirstControlPort + static_cast<uint32_t>(i)]);
  });
  check("every control at its maximum", [&](Player& p) {
    for (int32_t i = 0; i < kGlobalParamCount; ++i)
      p.set_control(i, maximum[kFirstControlPort + static_cast<uint32_t>(i)]);
  });
}

TEST(Lv2Rates, AnySampleRateAHostChoosesPlays) {
  // The list goes below and above the usual rates and includes a fractional one. At 384000 the
  // note lasts only about 8 ms, so the test asks for some sound and finite samples, not for a
  // pitch.
  for (const double rate : {1000.0, 11025.0, 22050.5, 192000.0, 384000.0}) {
    Player player(rate);
    ASSERT_TRUE(player.ok()) << rate;
    const auto out = player.play({note_on(5, 57), note_off(3000, 57)}, 8000, 1024);
    EXPECT_FALSE(all_zero(out, 0, out.size())) << rate;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }))
        << rate;
  }
}

TEST(Lv2Activation, ANoteRightAfterActivationSoundsLikeTheSameNoteASecondLater) {
  // Ports away from their defaults, set before activation as a host restores a session.
  const std::vector<ParameterChange> patch = {
      {kOsc1Mix, 20000},  {kFilter1Cut, 12000}, {kFilter1Emph, 14000}, {kSustain, 90},
      {kOsc1Shape, 9000}, {kOsc1Width, 3000},   {kOsc2Mix, 8000},      {kOsc2Pitch, 24576}};
  constexpr uint32_t kRate = 48000;
  Player player(kRate, patch);
  ASSERT_TRUE(player.ok());
  const uint32_t second = kRate;
  // The first note comes on the very first sample after activation. The second repeats it once the
  // plug-in has been running for a second, so any start-up glide or fade would show as a
  // difference in level.
  const auto out = player.play({note_on(0, 57), note_off(kRate / 2, 57), note_on(second, 57),
                                note_off(second + kRate / 2, 57)},
                               2 * kRate, 256);
  const uint32_t lag = LiveSession::kLatency, window = kRate * 15 / 100;  // 150 ms
  const double first = rms(out, lag, lag + window);
  const double later = rms(out, second + lag, second + lag + window);
  // This guards the ratio below, which would say nothing if the notes were silent.
  EXPECT_GT(first, 0.01);
  // Half a decibel allows the two levels to differ by about 6 percent.
  EXPECT_NEAR(20 * std::log10(first / later), 0.0, 0.5);
}

TEST(Lv2PitchBend, BendsBothOscillatorsByTheBendRangePort) {
  constexpr uint32_t kRate = 48000;
  // The bend is the 14-bit MIDI value from 0 to 16383 with its centre at 8192; the range is in
  // semitones.
  struct Case {
    int32_t bend;
    float range;
    double hz;  // A-4 (439.995 Hz) bent
  };
  // The shift is (bend - 8192) / 8192 of the range. A bend of 4096 with range 4 gives -2
  // semitones, the same 391.991 Hz as a full downward bend with range 2.
  const Case cases[] = {{8192, 2, 439.995},
                        {16383, 2, 493.878},
                        {0, 2, 391.991},
                        {16383, 7, 659.248},
                        {4096, 4, 391.991}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bend " << c.bend << " of " << c.range);
    // Full sustain holds the level steady over the long stretch that is measured.
    Player player(kRate, {{kSustain, 127}});
    ASSERT_TRUE(player.ok());
    player.set_bend_range(c.range);
    // The bend comes before the note, so the pitch is already bent when the note starts.
    const auto out = player.play({pitch_bend(0, c.bend), note_on(10, 69)}, 2 * kRate, 512);
    // The measurement skips the first quarter second and uses the remaining 1.75 s, whose length
    // allows a tolerance as narrow as 0.03 Hz.
    EXPECT_NEAR(strongest_frequency(out, kRate / 4, 2 * kRate, c.hz - 10, c.hz + 10, kRate), c.hz,
                0.03);
  }
}

TEST(Lv2Output, PulseChordHasNoDcUnlessTheSwitchIsOff) {
  constexpr uint32_t kRate = 44100;
  const std::vector<ScriptEvent> chord = {note_on(0, 57), note_on(0, 60), note_on(0, 64),
                                          note_on(0, 45)};
  std::vector<double> offsets;
  // The order matters: offsets[0] is measured with the filter on and offsets[1] with it off.
  for (const bool filter : {true, false}) {
    Player player(kRate, {{kOsc1Mode, 1}, {kSustain, 100}});
    ASSERT_TRUE(player.ok());
    player.set_dc_filter(filter);
    const auto out = player.play(chord, 2 * kRate, 1024);
    // The held chord from 0.3 s, ten time constants of the high-pass after its start.
    offsets.push_back(dc_to_ac(out, kRate * 3 / 10, out.size()));
  }
  EXPECT_LT(offsets[0], 0.01);
  // This shows that the patch really has an offset to remove; without it, the check above could
  // pass with no filter at all.
  EXPECT_GT(offsets[1], 0.5);
}

TEST(Lv2Output, HalfVolumeLowersTheLevelByTwelveDecibelsAndExpressionMultiplies) {
  constexpr uint32_t kRate = 44100;
  // The script is taken by value so the note can be appended. Its controllers are at time 0, so
  // they stay ahead of the note at 200 and are in force when it starts.
  auto level = [&](std::vector<ScriptEvent> script) {
    Player player(kRate, {{kSustain, 127}});
    script.push_back(note_on(200, 69));
    const auto out = player.play(script, kRate, 512);
    return rms(out, kRate / 4, kRate);
  };
  // The levels below are measured against the same note without any controller.
  const double full = level({});
  // (64 / 127)^2 is -11.905 dB.
  EXPECT_NEAR(20 * std::log10(level({control(0, 7, 64)}) / full), -11.905, 0.01);
  // Volume and expression each contribute -11.905 dB, and multiplied factors add up in decibels to
  // -23.81.
  EXPECT_NEAR(20 * std::log10(level({control(0, 7, 64), control(0, 11, 64, 5)}) / full), -23.81,
              0.01);
  // Volume 0 must give exact silence, not merely a very low level.
  EXPECT_EQ(level({control(0, 7, 0)}), 0.0);
}

// The factory bank's patch files, read as our host reads them, by name.
std::map<std::string, Patch> factory_patches() {
  // Problems are recorded as non-fatal failures, since this function returns a value. Without a
  // layout the map is empty, and the test's minimum count then stops it.
  const auto layout = ParameterLayout::from_info(machine_info(), "zu tesslo");
  std::map<std::string, Patch> patches;
  if (!layout) {
    ADD_FAILURE() << layout.error().text();
    return patches;
  }
  for (const auto& entry : std::filesystem::directory_iterator(ZU_PATCH_DIR)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    auto patch = read_patch(text.str(), entry.path().string(), layout.value());
    if (!patch) {
      // A file that cannot be read as a patch is reported and left out, and the others are still
      // read.
      ADD_FAILURE() << patch.error().text();
      continue;
    }
    // The key is copied before the patch is moved, because a pair builds its first member first.
    // Of two patches with the same name, the first one read stays.
    patches.emplace(patch.value().name, std::move(patch.value()));
  }
  return patches;
}

// The text is copied into the string, so the node may be freed afterwards. A missing node gives an
// empty string.
std::string node_text(const LilvNode* node) {
  return node != nullptr ? lilv_node_as_string(node) : "";
}

// The one value of a resource's property, as text ("" when it has none).
std::string property(const LilvNode* subject, const char* predicate) {
  const Node p = Bundle::get().uri(predicate);
  LilvNode* value = lilv_world_get(Bundle::get().world(), subject, p.get(), nullptr);
  const std::string text = node_text(value);
  // lilv_world_get returns a node the caller owns, so it is freed here, after its text has been
  // copied.
  lilv_node_free(value);
  return text;
}

TEST(Lv2Presets, EveryFactoryPatchIsAPresetWhoseValuesLilvAppliesToThePorts) {
  const std::map<std::string, Patch> patches = factory_patches();
  ASSERT_GE(patches.size(), 32u);
  const LilvPlugin* plugin = Bundle::get().plugin();
  ASSERT_NE(plugin, nullptr);
  const Node preset_class = Bundle::get().uri(LV2_PRESETS__Preset);
  LilvNodes* presets = lilv_plugin_get_related(plugin, preset_class.get());
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(lilv_nodes_size(presets), patches.size());

  std::map<std::string, uint32_t> param_of_symbol;
  // Presets name their values by port symbol, so this table leads back to the parameter numbers.
  // Only the parameter ports are in it, not the filter switch or the bend range.
  for (int32_t param = 0; param < kGlobalParamCount; ++param) {
    param_of_symbol[port_symbol(kParameters[param].name)] = static_cast<uint32_t>(param);
  }
  UridMap urids;
  std::set<std::string> seen;
  LILV_FOREACH(nodes, it, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, it);
    // Until its resource is loaded, the world knows little more of a preset than its URI. The
    // label, comment and port values read below depend on this step.
    lilv_world_load_resource(Bundle::get().world(), preset);
    const std::string label = property(preset, LILV_NS_RDFS "label");
    SCOPED_TRACE(label);
    const auto found = patches.find(label);
    ASSERT_NE(found, patches.end()) << "a preset without a patch";
    // Each label is recorded once. Together with the size check at the end, this shows that each
    // patch was met, even if two presets were to share a label.
    seen.insert(label);
    const Patch& patch = found->second;
    EXPECT_EQ(property(preset, LILV_NS_RDFS "comment"), patch.description);
    LilvNode* bank = lilv_world_get(Bundle::get().world(), preset,
                                    Bundle::get().uri(LV2_PRESETS__bank).get(), nullptr);
    EXPECT_EQ(property(bank, LILV_NS_RDFS "label"), patch.category);
    lilv_node_free(bank);

    // The values a host gets from lilv for the ports, as raw values on the ports' own scales.
    struct Applied {
      const std::map<std::string, uint32_t>* params;
      LV2_URID float_type;
      std::map<uint32_t, int32_t> raw;
      // Counts values with an unknown symbol, another type or another size. The callback cannot
      // stop the test itself, so the count is checked after the emit.
      int wrong_type = 0;
    } applied{&param_of_symbol, urids.map(LV2_ATOM__Float), {}, 0};
    // The state is built with the same URID map that gave float_type, so the type numbers passed
    // to the callback can be compared with it.
    LilvState* state =
        lilv_state_new_from_world(Bundle::get().world(), urids.map_feature(), preset);
    ASSERT_NE(state, nullptr);
    // lilv takes a plain C callback, so the lambda captures nothing and gets its results structure
    // through the user pointer.
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
          auto& a = *static_cast<Applied*>(user);
          const auto param = a.params->find(symbol);
          // Type and size are tested before the value is read as a float.
          if (param == a.params->end() || type != a.float_type || size != sizeof(float)) {
            ++a.wrong_type;
            return;
          }
          a.raw[param->second] = raw_value(control_port(static_cast<int32_t>(param->second)),
                                           *static_cast<const float*>(value));
        },
        &applied);
    lilv_state_free(state);
    EXPECT_EQ(applied.wrong_type, 0);
    // If a patch sets a parameter twice, the later value counts.
    std::map<uint32_t, int32_t> expected;
    for (const ParameterChange& c : patch.values)
      expected[static_cast<uint32_t>(c.param)] = c.value;
    // Comparing whole maps catches a wrong value, a missing one and one the patch does not set.
    EXPECT_EQ(applied.raw, expected);
  }
  lilv_nodes_free(presets);
  EXPECT_EQ(seen.size(), patches.size());
}

}  // namespace
