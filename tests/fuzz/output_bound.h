// The largest sample magnitude the machine can produce, derived from the engine's limits.
#pragma once

// In table units (the signed 16-bit scale of the wave tables), for 16 sounding voices with
// every parameter anywhere in its block field's range, no-values aside. The derivation is
// in output_bound.cpp; a sample beyond it means a state that escaped its bounds. Within a
// block the filter lets its states run to kRunawayBound, which makes this bound loose; the
// tighter promise, both states within kStateBound after every block, is checked apart.
double machine_output_bound();

// The parts of the bound, for the report and the tests.
struct OutputBoundParts {
  double oscillator;     // one table oscillator, step kernel ringing included
  double filter_input;   // one voice's two oscillator slots, enveloped and mixed
  double filter_output;  // one voice's filter, low-, band-, high-pass or unfiltered
  double voice;          // after the amplitude envelope and the velocity
  double machine;        // 16 voices summed, with a margin for float rounding
};
OutputBoundParts output_bound_parts();
