// The walk over the global block that tick makes.
#include "params/parameter_decoding.h"

#include "params/parameters.h"

void decode_global_block(SettingsBank& bank, const uint8_t* block, double sample_rate) {
  const uint8_t* field = block;
  for (int32_t i = 0; i < kGlobalParamCount; ++i) {
    const Parameter& param = parameter(i);
    decode_value(param, bank, read_field(param, field), sample_rate);
    field += field_width(param.kind);
  }
}
