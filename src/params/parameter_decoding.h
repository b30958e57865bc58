// Turns the global block into the settings bank, as tick does before the track rows.
#pragma once

#include <cstdint>

#include "params/settings_bank.h"

// Walks the global parameters in block order: every field that holds a value other than
// its no-value goes through its curve, at the sample rate in Hz, into its destination.
void decode_global_block(SettingsBank& bank, const uint8_t* block, double sample_rate);
