// tan(pi f) for plain doubles, compiled once for every caller.
#include "maths/tan_pi.h"

namespace maths {

double tan_pi(double f) { return generic::tan_pi(f); }

}  // namespace maths
