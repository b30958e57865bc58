// The machine's shared settings records, which every voice reads through one reference.
#pragma once

#include "params/envelope_settings.h"
#include "params/filter_settings.h"
#include "params/oscillator_settings.h"

struct SettingsBank {
  OscillatorSettings osc1_settings;
  OscillatorSettings osc2_settings;
  FilterSettings filter_settings;
  EnvelopeSettings amp_env_settings;
  EnvelopeSettings osc1_env_settings;
  EnvelopeSettings osc2_env_settings;
  EnvelopeSettings filter_env_settings;
};
