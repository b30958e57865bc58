// The double versions of the engine's maths, compiled once for every caller.
#include "maths/maths.h"

#include "maths/exponential.h"
#include "maths/trigonometric.h"

namespace maths {

double exp(double x) { return generic::exp(x); }
double exp2(double x) { return generic::exp2(x); }
double pow(double x, double y) { return generic::pow(x, y); }
double sin(double x) { return generic::sin(x); }
double cos(double x) { return generic::cos(x); }
double tan(double x) { return generic::tan(x); }

}  // namespace maths
