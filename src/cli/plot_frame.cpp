// Framed plots: ticks, labels, axis titles and the value-to-pixel mapping.
#include "cli/plot_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Chooses tick positions, measures and draws text, and maps values to pixels on linear or
// logarithmic axes. PlotFrame fixes the plot's box once, in its constructor, from the measured
// tick labels, so the ticks must be in the axes before it is built. Since draw_frame() fills the
// panel, curves have to be drawn after it, between begin_clip() and end_clip() where they may
// leave the box.
constexpr const char* kFont = "DejaVu Sans";
constexpr double kTickSize = 15.0;  // pixels in a 1000-pixel-high picture
constexpr double kAxisTitleSize = 16.0;
constexpr double kGap = 7.0;

}  // namespace

std::string plain_number(double value) {
  char text[32];
  // Ticks reached by repeated addition can miss zero by a rounding error, and a negative zero
  // would print as "-0"; both become "0".
  std::snprintf(text, sizeof text, "%.6g", std::fabs(value) < 1e-12 ? 0.0 : value);
  return text;
}

std::string hertz_label(double hz) {
  return hz >= 1000.0 ? plain_number(hz / 1000.0) + "k" : plain_number(hz);
}

std::vector<Tick> round_ticks(double low, double high, int count, std::string (*label)(double)) {
  std::vector<Tick> ticks;
  const double span = high - low;
  // Written as a negation so that a NaN span gives no ticks too.
  if (!(span > 0.0) || count < 1) return ticks;
  const double rough = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  // Takes the first round step not below the rough one. For 0..70 and a count of 5, rough is 14
  // and power 10, so the step is 20 and the ticks are 0, 20, 40 and 60. Factor 10 catches a rough
  // step above 5 times the power.
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) break;
  }
  // The billionth of a step at either end keeps an edge tick that rounding has pushed just outside
  // the range.
  for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step) {
    ticks.push_back({v, label(v)});
  }
  return ticks;
}

std::vector<Tick> decade_ticks(double low, double high, std::string (*label)(double)) {
  std::vector<Tick> ticks;
  // Starts at the power of ten at or below low, so 20..20000 begins at 10, drops that tick and
  // keeps 20 and 50. low must be above 0: from 0 the decade would stay 0 and the loop never end.
  for (double decade = std::pow(10.0, std::floor(std::log10(low))); decade <= high;
       decade *= 10.0) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      const double v = decade * factor;
      if (v >= low * (1.0 - 1e-9) && v <= high * (1.0 + 1e-9)) ticks.push_back({v, label(v)});
    }
  }
  return ticks;
}

void set_colour(cairo_t* cr, Colour colour, double alpha) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

double text_width(cairo_t* cr, const std::string& text, double size, bool bold) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

void draw_text(cairo_t* cr, double x, double y, const std::string& text, double size, Colour colour,
               Align align, bool bold) {
  // Measuring also selects the font and size on the context, which the font extents and
  // cairo_show_text below rely on.
  const double width = text_width(cr, text, size, bold);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double left = align == Align::kStart    ? x
                      : align == Align::kCentre ? x - width / 2
                                                : x - width;
  // The middle of the capitals sits on y.
  cairo_move_to(cr, left, y + (font.ascent - font.descent) / 2.0);
  set_colour(cr, colour);
  cairo_show_text(cr, text.c_str());
}

PlotFrame::PlotFrame(cairo_t* cr, Box area, Axis x, Axis y, double scale)
    : cr_(cr), x_(std::move(x)), y_(std::move(y)), scale_(scale) {
  const double tick = kTickSize * scale_;
  double label_width = 0.0;
  for (const Tick& t : y_.ticks)
    label_width = std::max(label_width, text_width(cr_, t.label, tick));
  // At scale 1 with labels 30 pixels wide this is 16 + 14 + 30 + 7 = 67. draw_frame() places the
  // labels and title with the same gaps, so change both together.
  const double left = kAxisTitleSize * scale_ + 2 * kGap * scale_ + label_width + kGap * scale_;
  const double bottom = tick + kAxisTitleSize * scale_ + 3 * kGap * scale_;
  // Room for the last tick label to overhang the plot's right end.
  const double right = x_.ticks.empty()
                           ? kGap * scale_
                           : text_width(cr_, x_.ticks.back().label, tick) / 2 + kGap * scale_;
  plot_ = {area.x + left, area.y + kGap * scale_, area.width - left - right,
           area.height - bottom - kGap * scale_};
}

// Gives 0 at low and 1 at high, without clamping values outside. On a logarithmic axis of
// 20..20000, 200 lies at log 10 / log 1000, a third of the way; low, high and the value must be
// above 0 there.
double PlotFrame::fraction(const Axis& axis, double value) const {
  if (axis.logarithmic) return std::log(value / axis.low) / std::log(axis.high / axis.low);
  return (value - axis.low) / (axis.high - axis.low);
}

double PlotFrame::px(double x) const { return plot_.x + fraction(x_, x) * plot_.width; }

// Flipped because cairo's y grows downward.
double PlotFrame::py(double y) const { return plot_.y + (1.0 - fraction(y_, y)) * plot_.height; }

void PlotFrame::begin_clip() const {
  cairo_save(cr_);
  cairo_rectangle(cr_, plot_.x, plot_.y, plot_.width, plot_.height);
  cairo_clip(cr_);
}

// Restores the whole state saved by begin_clip(), so colours and line widths set in between are
// undone along with the clip.
void PlotFrame::end_clip() const { cairo_restore(cr_); }

void PlotFrame::draw_frame() const {
  const double tick = kTickSize * scale_;
  cairo_rectangle(cr_, plot_.x, plot_.y, plot_.width, plot_.height);
  set_colour(cr_, palette::kPanel);
  cairo_fill(cr_);

  cairo_set_line_width(cr_, 1.0 * scale_);
  set_colour(cr_, palette::kGrid);
  for (const Tick& t : x_.ticks) {
    // The half pixel centres a line of width 1 on a pixel column, so it stays sharp instead of
    // blurring over two.
    cairo_move_to(cr_, std::round(px(t.value)) + 0.5, plot_.y);
    cairo_line_to(cr_, std::round(px(t.value)) + 0.5, plot_.y + plot_.height);
  }
  for (const Tick& t : y_.ticks) {
    cairo_move_to(cr_, plot_.x, std::round(py(t.value)) + 0.5);
    cairo_line_to(cr_, plot_.x + plot_.width, std::round(py(t.value)) + 0.5);
  }
  cairo_stroke(cr_);

  // Stroked after the grid so that the frame covers grid lines lying on the plot's edges.
  cairo_rectangle(cr_, plot_.x, plot_.y, plot_.width, plot_.height);
  set_colour(cr_, palette::kFrame);
  cairo_stroke(cr_);

  const double below = plot_.y + plot_.height + kGap * scale_ + tick / 2;
  for (const Tick& t : x_.ticks)
    draw_text(cr_, px(t.value), below, t.label, tick, palette::kQuiet, Align::kCentre);
  for (const Tick& t : y_.ticks) {
    draw_text(cr_, plot_.x - kGap * scale_, py(t.value), t.label, tick, palette::kQuiet,
              Align::kEnd);
  }
  const double title = kAxisTitleSize * scale_;
  draw_text(cr_, plot_.x + plot_.width / 2, below + tick / 2 + kGap * scale_ + title / 2, x_.title,
            title, palette::kText, Align::kCentre);

  // Must match the width measured in the constructor, or the title would leave the margin reserved
  // for it.
  double label_width = 0.0;
  for (const Tick& t : y_.ticks)
    label_width = std::max(label_width, text_width(cr_, t.label, tick));
  cairo_save(cr_);
  // Moving the origin to the title's centre before turning makes the text pivot there and read
  // upward.
  cairo_translate(cr_, plot_.x - label_width - 2 * kGap * scale_ - title / 2,
                  plot_.y + plot_.height / 2);
  cairo_rotate(cr_, -std::numbers::pi / 2);
  draw_text(cr_, 0, 0, y_.title, title, palette::kText, Align::kCentre);
  cairo_restore(cr_);
}
