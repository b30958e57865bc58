// 2^32 divided by the sample rate, shared by every oscillator of every instance.
#pragma once

// Written by each instance's initialise; all instances of a process run at the host's
// one sample rate. 44100 Hz until the first initialise.
extern double phase_scale;
