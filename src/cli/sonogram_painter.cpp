// The spectrogram's picture: a titled, framed image of levels with a colour scale beside it.
#include "cli/sonogram_painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "cli/plot_frame.h"
#include "cli/sonogram.h"

namespace {

// Paints a finished spectrogram picture onto a cairo context. The page and its two text lines come
// first, and their sizes fix where the plot starts. The plot frame then settles the box in whole
// pixels, the sonogram is computed with one cell for each pixel of it, and the cells go through
// the colour scheme into an image laid over the box. The colour bar at the right uses the same
// scheme and the same decibel range, so the two must change together.
constexpr double kHeight = 800.0;  // sizes are given for a picture this high
constexpr double kTitleSize = 30.0;
constexpr double kDetailSize = 17.0;
constexpr double kMargin = 24.0;
// Serves both as the bottom of the frequency axis and as the lowest frequency asked of the
// sonogram; with two different values the ticks would no longer match the rows.
constexpr double kLowHz = 20.0;
// The black end of the scale. Its negative is also the span of the scale, since the white end is 0
// dB.
constexpr double kQuietestDb = -120.0;

// Green's cubehelix scheme (2011): brightness rising evenly from black to white while the
// hue turns, so that levels read in the same order in colour and in grey. Start 0.5,
// -1.5 rotations, hue 1.2; the matrix is the scheme's own.
Colour cubehelix(double fraction) {
  // Levels beyond the scale take its end colours: -130 dB arrives as a small negative fraction and
  // becomes black.
  const double l = std::clamp(fraction, 0.0, 1.0);
  const double angle = 2.0 * std::numbers::pi * (0.5 / 3.0 - 1.5 * l);
  // The colour swing is zero at both ends, so 0 gives pure black and 1 pure white.
  const double amplitude = 1.2 * l * (1.0 - l) / 2.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {std::clamp(l + amplitude * (-0.14861 * c + 1.78277 * s), 0.0, 1.0),
          std::clamp(l + amplitude * (-0.29227 * c - 0.90649 * s), 0.0, 1.0),
          std::clamp(l + amplitude * (1.97294 * c), 0.0, 1.0)};
}

uint32_t pixel(Colour colour) {
  // Relies on channels within 0..1, as cubehelix clamps them; a larger value would spill into the
  // neighbouring channel's bits.
  auto channel = [](double v) { return static_cast<uint32_t>(std::lround(v * 255.0)); };
  return 0xff000000u | channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
}

std::string decibel_label(double db) { return plain_number(db); }

}  // namespace

void paint_sonogram(cairo_t* cr, int width, int height, const std::vector<float>& samples,
                    int32_t sample_rate, const std::string& title, const std::string& detail) {
  // Only the height sets the scale. A wider picture gets a wider plot, not larger text.
  const double scale = height / kHeight;
  const double margin = kMargin * scale;
  cairo_rectangle(cr, 0, 0, width, height);
  set_colour(cr, palette::kPage);
  cairo_fill(cr);
  draw_text(cr, margin, margin + kTitleSize * scale / 2, title, kTitleSize * scale, palette::kText,
            Align::kStart, true);
  draw_text(cr, margin, margin + kTitleSize * scale + 10.0 * scale + kDetailSize * scale / 2,
            detail, kDetailSize * scale, palette::kQuiet);
  const double top =
      margin + kTitleSize * scale + 10.0 * scale + kDetailSize * scale + 14.0 * scale;

  const double seconds = static_cast<double>(samples.size()) / sample_rate;
  const double nyquist = sample_rate / 2.0;
  const double bar_width = 120.0 * scale;
  // The lower limit keeps the axis from having zero length when there are no samples.
  Axis time{0.0, std::max(seconds, 1e-3), false, "time (s)",
            round_ticks(0.0, std::max(seconds, 1e-3), 10, plain_number)};
  Axis frequency{kLowHz, nyquist, true, "frequency (Hz)",
                 decade_ticks(kLowHz, nyquist, hertz_label)};
  const PlotFrame frame(cr, {margin, top, width - 2 * margin - bar_width, height - top - margin},
                        time, frequency, scale);
  frame.draw_frame();

  const Box& plot = frame.plot();
  // Rounded down to whole pixels and never below one, so a plot 900.6 wide gets 900 columns.
  const auto columns = static_cast<int32_t>(std::max(1.0, std::floor(plot.width)));
  const auto rows = static_cast<int32_t>(std::max(1.0, std::floor(plot.height)));
  const Sonogram s = compute_sonogram(samples, sample_rate, columns, rows, kLowHz);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
  // Cairo asks for a flush before its pixels are touched directly, and for the mark_dirty below
  // afterwards.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Cairo answers null for a surface it could not create; the pixels are then skipped.
  if (data != nullptr) {
    for (int32_t r = 0; r < rows; ++r) {
      // Image rows run downwards while frequency runs up, so row 0 goes to the last line. Lines
      // are stride bytes apart, which need not equal columns * 4.
      auto* line =
          reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(rows - 1 - r) * stride);
      for (int32_t c = 0; c < columns; ++c) {
        // Maps -120..0 dB to 0..1: -60 dB gives (-60 + 120) / 120 = 0.5.
        line[c] = pixel(cubehelix((s.at(c, r) - kQuietestDb) / -kQuietestDb));
      }
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_set_source_surface(cr, image, plot.x, plot.y);
  cairo_paint(cr);
  cairo_surface_destroy(image);

  // The colour scale, with its levels.
  const Box bar{plot.x + plot.width + 28.0 * scale, plot.y, 22.0 * scale, plot.height};
  // One-pixel strips from the top down, starting at fraction 1.0, the colour of 0 dB.
  for (int i = 0; i < static_cast<int>(bar.height); ++i) {
    set_colour(cr, cubehelix(1.0 - i / bar.height));
    cairo_rectangle(cr, bar.x, bar.y + i, bar.width, 1.0);
    cairo_fill(cr);
  }
  cairo_rectangle(cr, bar.x, bar.y, bar.width, bar.height);
  cairo_set_line_width(cr, scale);
  set_colour(cr, palette::kFrame);
  cairo_stroke(cr);
  for (const Tick& t : round_ticks(kQuietestDb, 0.0, 6, decibel_label)) {
    // Both values are negative or zero, so the quotient runs from 0 at the top to 1 at the bottom:
    // -30 dB lies a quarter of the way down.
    const double y = bar.y + (t.value / kQuietestDb) * bar.height;
    draw_text(cr, bar.x + bar.width + 6.0 * scale, y, t.label, 15.0 * scale, palette::kQuiet);
  }
  draw_text(cr, bar.x + bar.width / 2, bar.y - 12.0 * scale, "dBFS", 15.0 * scale, palette::kText,
            Align::kCentre);
}
