// One instance of the synthesiser: 16 voices, the wave-table machinery and shared settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "params/settings_bank.h"
#include "plugin/machine_base.h"
#include "voice/voice.h"
#include "voice/voice_lanes.h"
#include "wavesynth/rebuild_pair.h"
#include "wavesynth/table_builder.h"
#include "wavesynth/table_store.h"

class Machine final : public MachineBase {
 public:
  // Throws std::bad_alloc when a voice cannot be obtained; what was made is released.
  // Table blocks come from the heap, or from `table_blocks` when given, which must then
  // outlive the machine.
  explicit Machine(TableBlockSource* table_blocks = nullptr);

  // Releases the voices and every table block, in this order, and then the instance's
  // own memory when bit 0 of flags is set. Without it the instance stays, holding
  // nothing, until a later destroy(1) frees it.
  MachineBase* destroy(int32_t flags) override;
  void initialise(int32_t unused) override;
  void tick() override;
  bool render(float* out, int32_t count, int32_t unused) override;
  void stop() override;
  void run_command(int32_t index) override;
  void set_track_count(int32_t count) override;
  const char* describe_value(uint32_t index, int32_t value) override;

  static constexpr int32_t kChunkSize = 32;

 private:
  friend class MachineTestView;

  // Only destroy ends an instance.
  ~Machine();

  // The one teardown, for destroy and the destructor alike.
  void release_parts();
  // The control-rate step that initialise and render open with.
  void smooth_settings();
  // Copies the host's timing values in the form the engine can use without harm.
  void update_timing();
  // The pitch curve's ratios of the current pitches, worked out again only when one of
  // the four pitches has moved since the last call.
  const Voice::PitchRatios& pitch_ratios();
  // One chunk of the active voices, each rendered alone and summed in track order: the
  // plain form of the render pass, which the lanes must match bit for bit. Answers
  // whether a voice wrote the chunk.
  bool render_voices_alone(float* chunk, int32_t count);
  // The render pass in lanes (true) or with each voice alone. Voices rendered alone
  // leave the lanes' view of them stale, so the lanes look afresh.
  void set_voices_in_lanes(bool on) {
    voices_in_lanes_ = on;
    lanes_.settings_changed();
  }

  std::array<std::unique_ptr<Voice>, kMaxTracks> voices_;
  int32_t track_count_ = 1;
  TableStore table_store_;
  TableBuilder table_builder_;
  RebuildPair rebuild_;  // the builder and the rebuild queue
  SettingsBank settings_;
  int32_t sample_rate_ = 44100;
  int32_t samples_per_tick_ = 0;
  Voice::PitchRatios ratios_{};
  std::array<double, 4> ratio_pitches_{};  // the pitches ratios_ came from
  bool ratios_known_ = false;
  VoiceLanes lanes_{settings_.filter_settings};
  // Off only for tests and benchmarks, which hold the lanes against the plain form.
  bool voices_in_lanes_ = true;
  float scratch_[kChunkSize] = {};  // a later voice's chunk on its way into the sum
};
