// A global block as the host writes it, for tests that decode through the descriptors.
#pragma once

#include <array>
#include <cstdint>

#include "params/parameter_decoding.h"
#include "params/parameters.h"

class GlobalBlock {
 public:
  // Every field holds its no-value.
  GlobalBlock() {
    for (int32_t i = 0; i < kGlobalParamCount; ++i) set(i, parameter(i).no_value);
  }

  GlobalBlock& set(int32_t index, int32_t raw) {
    write_field(parameter(index), bytes_.data() + param_offset(index), raw);
    return *this;
  }

  void decode_into(SettingsBank& bank, double sample_rate = 44100.0) const {
    decode_global_block(bank, bytes_.data(), sample_rate);
  }

 private:
  std::array<uint8_t, kGlobalBlockBytes> bytes_{};
};

// The amplitude envelope's settings from its four bytes, as tick makes them.
inline EnvelopeSettings envelope_from_bytes(int32_t attack, int32_t decay, int32_t sustain,
                                            int32_t release, double sample_rate) {
  SettingsBank bank;
  GlobalBlock()
      .set(kAttack, attack)
      .set(kDecay, decay)
      .set(kSustain, sustain)
      .set(kRelease, release)
      .decode_into(bank, sample_rate);
  return bank.amp_env_settings;
}
