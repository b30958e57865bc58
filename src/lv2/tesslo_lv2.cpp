// The LV2 instrument: ports, MIDI events and the descriptor, around one live session.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "live/live_session.h"
#include "lv2/atom/atom.h"
#include "lv2/atom/util.h"
#include "lv2/control_port.h"
#include "lv2/core/lv2.h"
#include "lv2/midi/midi.h"
#include "lv2/plugin_ports.h"
#include "lv2/urid/urid.h"

namespace {

struct Instance {
  std::unique_ptr<LiveSession> session;
  LV2_URID midi_event = 0;
  std::array<ControlPort, kGlobalParamCount> ports;

  const LV2_Atom_Sequence* midi_in = nullptr;
  float* audio_out = nullptr;
  float* latency = nullptr;
  const float* dc_filter = nullptr;
  const float* bend_range = nullptr;
  std::array<const float*, kGlobalParamCount> controls{};
  // The last value read from each control port; the session hears only changes, so that
  // a controller mapped to a parameter holds until its port moves again.
  std::array<uint32_t, kGlobalParamCount> last_bits{};
  bool read_all = true;
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
  const LV2_URID_Map* map = nullptr;
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
      map = static_cast<const LV2_URID_Map*>(features[i]->data);
    }
  }
  if (map == nullptr || !(rate >= 1.0) || !(rate <= 16777216.0)) return nullptr;
  try {
    auto instance = std::make_unique<Instance>();
    // The machine counts its sample rate in whole samples per second.
    instance->session = std::make_unique<LiveSession>(static_cast<int32_t>(std::lround(rate)));
    instance->midi_event = map->map(map->handle, LV2_MIDI__MidiEvent);
    for (int32_t i = 0; i < kGlobalParamCount; ++i) {
      instance->ports[static_cast<size_t>(i)] = control_port(i);
    }
    return instance.release();
  } catch (...) {
    return nullptr;
  }
}

void connect_port(LV2_Handle handle, uint32_t port, void* data) {
  auto* instance = static_cast<Instance*>(handle);
  if (port == kMidiInPort) {
    instance->midi_in = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == kAudioOutPort) {
    instance->audio_out = static_cast<float*>(data);
  } else if (port == kLatencyPort) {
    instance->latency = static_cast<float*>(data);
  } else if (port == kDcFilterPort) {
    instance->dc_filter = static_cast<const float*>(data);
  } else if (port == kBendRangePort) {
    instance->bend_range = static_cast<const float*>(data);
  } else if (port >= kFirstControlPort && port < kLatencyPort) {
    instance->controls[port - kFirstControlPort] = static_cast<const float*>(data);
  }
}

void read_controls(Instance& instance) {
  for (size_t i = 0; i < instance.controls.size(); ++i) {
    const float* port = instance.controls[i];
    if (port == nullptr) continue;
    const float value = *port;
    const auto bits = std::bit_cast<uint32_t>(value);
    if (!instance.read_all && bits == instance.last_bits[i]) continue;
    instance.last_bits[i] = bits;
    if (std::isnan(value)) continue;  // keeps what the parameter had
    const auto param = static_cast<int32_t>(i);
    instance.session->set_parameter(param, raw_value(instance.ports[i], value));
  }
  instance.read_all = false;
  // Both are cheap to set again at every block.
  if (instance.dc_filter != nullptr) instance.session->set_dc_filter(*instance.dc_filter > 0.5f);
  if (instance.bend_range != nullptr) instance.session->set_bend_range(*instance.bend_range);
}

void activate(LV2_Handle handle) {
  auto* instance = static_cast<Instance*>(handle);
  // Activation is not real-time work: the machine starts afresh with the values its ports
  // hold now, and settles them, so that the first note sounds as every later one. A port
  // that moves before the first block glides from there, as any later change does.
  instance->read_all = true;
  read_controls(*instance);
  try {
    instance->session->restart();
  } catch (...) {
    // A machine that cannot be made again keeps playing the old one.
  }
  instance->session->settle();
}

void run(LV2_Handle handle, uint32_t frames) {
  auto* instance = static_cast<Instance*>(handle);
  LiveSession& session = *instance->session;
  if (instance->latency != nullptr) *instance->latency = static_cast<float>(LiveSession::kLatency);
  read_controls(*instance);

  float* out = instance->audio_out;
  uint32_t done = 0;
  if (instance->midi_in != nullptr) {
    LV2_ATOM_SEQUENCE_FOREACH(instance->midi_in, event) {
      // Events come in time order within the block; one outside it is played at its edge.
      const int64_t at = event->time.frames;
      const auto frame = static_cast<uint32_t>(std::clamp<int64_t>(at, done, frames));
      session.advance(out != nullptr ? out + done : nullptr, frame - done);
      done = frame;
      if (event->body.type == instance->midi_event) {
        session.midi(static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&event->body)),
                     event->body.size);
      }
    }
  }
  session.advance(out != nullptr ? out + done : nullptr, frames - done);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extension_data(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    kPluginUri, instantiate, connect_port, activate, run, deactivate, cleanup, extension_data,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
