// A framed plot on a cairo surface: axes with ticks and titles, and the mapping from values to
// pixels.
#pragma once

#include <cairo.h>
#include <string>
#include <vector>

struct Colour {
  double r, g, b;
};

// The look every picture shares: page, panels, text and the colours of the curves.
namespace palette {
inline constexpr Colour kPage = {0.965, 0.965, 0.955};
inline constexpr Colour kPanel = {1.0, 1.0, 1.0};
inline constexpr Colour kFrame = {0.78, 0.78, 0.76};
inline constexpr Colour kGrid = {0.91, 0.91, 0.90};
inline constexpr Colour kText = {0.13, 0.13, 0.13};
inline constexpr Colour kQuiet = {0.42, 0.42, 0.40};
inline constexpr Colour kBlue = {0.18, 0.42, 0.71};
inline constexpr Colour kOrange = {0.88, 0.48, 0.14};
inline constexpr Colour kGreen = {0.23, 0.60, 0.36};
inline constexpr Colour kPurple = {0.54, 0.31, 0.69};
inline constexpr Colour kRed = {0.78, 0.26, 0.23};
}  // namespace palette

struct Box {
  double x, y, width, height;
};

struct Tick {
  double value;
  std::string label;
};

struct Axis {
  double low = 0.0;
  double high = 1.0;
  bool logarithmic = false;
  std::string title;  // with its unit: "frequency (Hz)"
  std::vector<Tick> ticks;
};

// Ticks at 1, 2 or 5 times a power of ten, about `count` of them across low..high, each
// labelled by `label`.
std::vector<Tick> round_ticks(double low, double high, int count, std::string (*label)(double));
// Ticks at 1, 2 and 5 times each power of ten within low..high (both above 0).
std::vector<Tick> decade_ticks(double low, double high, std::string (*label)(double));
// "250", "0.5", "-12": a number without trailing zeros.
std::string plain_number(double value);
// "20", "500", "1k", "20k": hertz as a frequency axis shows them.
std::string hertz_label(double hz);

enum class Align { kStart, kCentre, kEnd };

// Text at a point: horizontally aligned on x, its middle on y.
void draw_text(cairo_t* cr, double x, double y, const std::string& text, double size, Colour colour,
               Align align = Align::kStart, bool bold = false);
// The width a text takes.
double text_width(cairo_t* cr, const std::string& text, double size, bool bold = false);
void set_colour(cairo_t* cr, Colour colour, double alpha = 1.0);

class PlotFrame {
 public:
  // The plot fills `area` less the room its tick labels and titles need; `scale` is the
  // picture's size in units of a 1000-pixel-high one.
  PlotFrame(cairo_t* cr, Box area, Axis x, Axis y, double scale);

  // The plot's background, grid and frame, then its tick labels and axis titles.
  void draw_frame() const;
  // Pixels of a value on each axis.
  double px(double x) const;
  double py(double y) const;
  const Box& plot() const { return plot_; }
  // Drawing inside clips to the plot's box until the matching end_clip().
  void begin_clip() const;
  void end_clip() const;

 private:
  double fraction(const Axis& axis, double value) const;

  cairo_t* cr_;
  Axis x_;
  Axis y_;
  double scale_;
  Box plot_;
};
