// The engine's own exponential, power and circular functions, the same bits on every build.
//
// The platforms' maths libraries round the last bit differently, and some pick their
// code by the processor's features, so a render through them differs from machine to
// machine. These are plain double arithmetic, within one unit in the last place of the
// true value over the ranges stated in exponential.h and trigonometric.h; the lane
// versions for several voices at once are the same templates (maths::generic).
#pragma once

namespace maths {

double exp(double x);
double exp2(double x);
double pow(double x, double y);
double sin(double x);
double cos(double x);
double tan(double x);

}  // namespace maths
