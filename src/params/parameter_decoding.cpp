// The walk over the global block that tick makes.
#include "params/parameter_decoding.h"

#include "params/parameters.h"

void decode_global_block(SettingsBank& bank, const uint8_t* block, double sample_rate) {
  const uint8_t* field = block;
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    const Parameter& param = parameter(i);
    // Most ticks carry a few values among the no-values: those are passed over here.
    const int32_t raw = read_field(param, field);
    if (raw != param.no_value) decode_value(param, bank, raw, sample_rate);
    field += field_width(param.kind);
  }
}
