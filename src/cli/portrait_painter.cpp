// The portrait's layout: a title, a row per sounding oscillator, and a row of envelopes and filter.
#include "cli/portrait_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "cli/plot_frame.h"
#include "params/param_index.h"

namespace {

// Turns a computed PatchPortrait into one cairo picture. paint_portrait fills the page, writes the
// title, divides the remaining height into rows and gives each plot a box. A plot function builds
// two axes, lets a PlotFrame map values to pixels, and draws its curves between begin_clip and
// end_clip. The envelope and filter plots first reserve key_height at the bottom of their box,
// which draw_key then fills. They share one cairo context, so a dash pattern set for one line has
// to be cleared before the next.
constexpr double kHeight = 1000.0;  // the picture's sizes are given for this height
constexpr double kTitleSize = 40.0;
constexpr double kDetailSize = 19.0;
constexpr double kRowTitleSize = 22.0;
constexpr double kCaptionSize = 16.0;
constexpr double kLegendSize = 15.0;
constexpr double kMargin = 28.0;
// draw_harmonics reads harmonics_db at k - 1 for k from 1 to this number, so the portrait must
// hold at least that many levels.
constexpr int32_t kShownHarmonics = 64;
constexpr double kHarmonicFloorDb = -60.0;
constexpr double kFilterFloorDb = -48.0;
constexpr double kFilterCeilingDb = 36.0;

// A parameter's value, rounded as a caption shows it.
std::string shown(const PatchValues& values, int32_t param) {
  const Parameter& p = parameter(param);
  const int32_t raw = values[static_cast<size_t>(param)];
  // A choice without a name falls back to its raw number, so the caption still shows which value
  // is set.
  if (p.unit == Unit::kChoice) {
    const char* name = choice_name(p, raw);
    return name != nullptr ? name : std::to_string(raw);
  }
  const double v = notation_of(p.unit, to_physical(p, raw));
  // The sign follows the parameter's range, not the value: if its minimum lies below zero, 0.5
  // prints as "+0.50", otherwise as "0.50".
  const bool signed_value = to_physical(p, p.min_value) < 0.0;
  char text[48];
  switch (p.unit) {
    case Unit::kMilliseconds:
      // Three significant digits, with the unit changed at 1000: 1500 ms gives "1.5 s" and 250 ms
      // stays "250 ms".
      if (v >= 1000.0) {
        std::snprintf(text, sizeof text, "%.3g s", v / 1000.0);
      } else {
        std::snprintf(text, sizeof text, "%.3g ms", v);
      }
      break;
    case Unit::kHertz:
      // A signed frequency keeps two decimals and stays in Hz at any size, so 1200 reads "+1200.00
      // Hz" where an unsigned one reads "1.2 kHz".
      if (signed_value) {
        std::snprintf(text, sizeof text, "%+.2f Hz", v);
      } else if (v >= 1000.0) {
        std::snprintf(text, sizeof text, "%.3g kHz", v / 1000.0);
      } else {
        std::snprintf(text, sizeof text, "%.3g Hz", v);
      }
      break;
    case Unit::kGain:
      // Zero gain has no finite decibel value, so an infinity gets fixed text.
      if (std::isinf(v)) return "-inf dB";
      std::snprintf(text, sizeof text, "%.1f dB", v);
      break;
    case Unit::kSemitones: std::snprintf(text, sizeof text, "%+.2f st", v); break;
    default: std::snprintf(text, sizeof text, signed_value ? "%+.2f" : "%.2f", v); break;
  }
  std::string out = text;
  if (out == "-0.0 dB") return "0.0 dB";  // just below full level
  // Compared as text because the rounding happens in snprintf: 0.004 semitones prints as "+0.00
  // st" and comes back as "0 st", without a meaningless sign.
  if (out == "+0.00 st" || out == "-0.00 st") return "0 st";
  if (out == "+0.00 Hz" || out == "-0.00 Hz") return "0 Hz";
  return out;
}

std::string decibel_label(double db) { return plain_number(db); }

void fill_box(cairo_t* cr, const Box& box, Colour colour, double alpha = 1.0) {
  cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  set_colour(cr, colour, alpha);
  cairo_fill(cr);
}

// A row's title and, after it on the same line, its caption, made smaller where it would
// run past `width`.
void row_heading(cairo_t* cr, double x, double y, double width, double scale,
                 const std::string& title, const std::string& caption) {
  draw_text(cr, x, y, title, kRowTitleSize * scale, palette::kText, Align::kStart, true);
  const double after = x + text_width(cr, title, kRowTitleSize * scale, true) + 14.0 * scale;
  double size = kCaptionSize * scale;
  const double room = x + width - after;
  const double needed = text_width(cr, caption, size);
  // Text width grows with size, so the ratio makes the caption fit: 500 needed in 400 gives 0.8 of
  // the size. The 0.6 limit keeps it readable, and keeps the size positive when a long title
  // leaves no room at all.
  if (needed > room) size *= std::max(0.6, room / needed);
  draw_text(cr, after, y, caption, size, palette::kQuiet);
}

// A key below a plot: a line in each row's colour, then the row's cells in aligned
// columns under their headings.
struct KeyRow {
  Colour colour;
  double width;  // of the line; 0 for a row without one
  bool dashed;
  std::vector<std::string> cells;
};

// Draws the key from (x, y) down; answers the height it takes.
double draw_key(cairo_t* cr, double x, double y, double scale,
                const std::vector<std::string>& headings, const std::vector<KeyRow>& rows) {
  const double size = kLegendSize * scale;
  const double line = 26.0 * scale;
  const double gap = 18.0 * scale;
  // key_height works out the same 1.6 line spacing before anything is drawn, and callers shrink
  // their plot by it. Change both together, or the key will overlap the plot or run out of its
  // box.
  const double row_height = size * 1.6;
  std::vector<double> widths(headings.size(), 0.0);
  for (size_t c = 0; c < headings.size(); ++c) widths[c] = text_width(cr, headings[c], size);
  for (const KeyRow& row : rows) {
    for (size_t c = 0; c < row.cells.size() && c < widths.size(); ++c) {
      // Names in the first column are drawn bold and so measured bold; the regular width would be
      // too small and let them run into the next column. Cells beyond the last heading have no
      // column and are left out.
      widths[c] = std::max(widths[c], text_width(cr, row.cells[c], size, c == 0));
    }
  }
  auto cells_at = [&](double row_y, const std::vector<std::string>& cells, Colour colour,
                      bool first_bold) {
    // The text starts past the line sample even in rows without one, so the headings stand exactly
    // over their columns.
    double cx = x + line + 10.0 * scale;
    for (size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
      // The first column is a name; the others hold values, aligned on their right.
      if (c == 0) {
        draw_text(cr, cx, row_y, cells[c], size, colour, Align::kStart, first_bold);
      } else {
        draw_text(cr, cx + widths[c], row_y, cells[c], size, colour, Align::kEnd);
      }
      cx += widths[c] + gap;
    }
  };
  cells_at(y + row_height / 2, headings, palette::kQuiet, false);
  for (size_t r = 0; r < rows.size(); ++r) {
    const KeyRow& row = rows[r];
    // Rows are placed by their middle. The headings take the first row at 0.5, so row r sits at r
    // + 1.5: at scale 1 a row is 24 high and the first one lies 36 below y.
    const double row_y = y + row_height * (static_cast<double>(r) + 1.5);
    if (row.width > 0.0) {
      cairo_set_line_width(cr, row.width * scale);
      const double dash[] = {6.0 * scale, 4.0 * scale};
      cairo_set_dash(cr, dash, row.dashed ? 2 : 0, 0.0);
      cairo_move_to(cr, x, row_y);
      cairo_line_to(cr, x + line, row_y);
      set_colour(cr, row.colour);
      cairo_stroke(cr);
      // The dash belongs to the context and outlives the stroke; left set, it would break up the
      // solid lines drawn afterwards.
      cairo_set_dash(cr, nullptr, 0, 0.0);
    }
    cells_at(row_y, row.cells, palette::kText, true);
  }
  return row_height * static_cast<double>(rows.size() + 1);
}

// Reads six neighbouring parameters from the mode onwards, so mode, shape, strength, width, shift
// and pitch must keep that order for both oscillators. The mix is looked up by its own index, and
// the doubling is mentioned for the second oscillator only, when its value is above zero.
std::string oscillator_caption(const PatchValues& v, const OscillatorPortrait& osc) {
  const bool second = osc.slot == 2;
  const int32_t base = second ? kOsc2Mode : kOsc1Mode;
  std::string caption = shown(v, base) + " wave  \u00b7  shape " + shown(v, base + 1) +
                        "  strength " + shown(v, base + 2) + "  width " + shown(v, base + 3) +
                        "  shift " + shown(v, base + 4) + "  \u00b7  pitch " + shown(v, base + 5) +
                        "  mix " + shown(v, second ? kOsc2Mix : kOsc1Mix);
  if (second && v[kOsc2Double] > 0) {
    caption += "  \u00b7  double " + shown(v, kOsc2Double) + " at " + shown(v, kOsc2DblPitch) +
               " " + shown(v, kOsc2DblPitchLin);
  }
  if (!osc.sounds) caption += "  (silent)";
  return caption;
}

// Draws the cycle twice: a pale area between the wave and the zero line, then the wave alone as a
// stroke. Two paths are needed because stroking the filled one would also outline the zero line
// and the vertical edges.
void draw_wave(cairo_t* cr, const Box& area, double scale, const OscillatorPortrait& osc,
               Colour colour) {
  Axis x{0.0, static_cast<double>(kTableSlots), false, "position in the cycle (table slot)",
         round_ticks(0.0, kTableSlots, 8, plain_number)};
  Axis y{-32768.0, 32768.0, false, "sample (16-bit)", {}};
  for (const double v : {-32768.0, -16384.0, 0.0, 16384.0, 32768.0})
    y.ticks.push_back({v, plain_number(v)});
  const PlotFrame frame(cr, area, x, y, scale);
  frame.draw_frame();
  frame.begin_clip();
  // The cycle closes on its first sample, as the oscillator plays it round.
  auto point = [&](size_t i) { return static_cast<double>(osc.wave[i % kTableSlots]); };
  cairo_move_to(cr, frame.px(0.0), frame.py(0.0));
  for (size_t i = 0; i <= kTableSlots; ++i)
    cairo_line_to(cr, frame.px(static_cast<double>(i)), frame.py(point(i)));
  cairo_line_to(cr, frame.px(kTableSlots), frame.py(0.0));
  cairo_close_path(cr);
  set_colour(cr, colour, 0.14);
  cairo_fill(cr);
  cairo_move_to(cr, frame.px(0.0), frame.py(point(0)));
  // Runs one step past the last slot, where point wraps to sample 0, so the curve reaches the
  // right edge of the axis instead of stopping a slot short.
  for (size_t i = 1; i <= kTableSlots; ++i)
    cairo_line_to(cr, frame.px(static_cast<double>(i)), frame.py(point(i)));
  cairo_set_line_width(cr, 2.2 * scale);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  set_colour(cr, colour);
  cairo_stroke(cr);
  frame.end_clip();
}

void draw_harmonics(cairo_t* cr, const Box& area, double scale, const OscillatorPortrait& osc,
                    Colour colour) {
  // Half a step of room on each side lets the first and last bars show whole: a bar covers 0.62 of
  // a step, so harmonic 1 spans 0.69 to 1.31 on an axis that starts at 0.5.
  Axis x{0.5, kShownHarmonics + 0.5, false, "harmonic", {{1.0, "1"}}};
  for (int k = 8; k <= kShownHarmonics; k += 8)
    x.ticks.push_back({static_cast<double>(k), std::to_string(k)});
  Axis y{kHarmonicFloorDb, 0.0, false, "level (dB)",
         round_ticks(kHarmonicFloorDb, 0.0, 6, decibel_label)};
  const PlotFrame frame(cr, area, x, y, scale);
  frame.draw_frame();
  draw_text(cr, frame.plot().x + frame.plot().width - 10.0 * scale, frame.plot().y + 16.0 * scale,
            "0 dB: the strongest harmonic", kLegendSize * scale, palette::kQuiet, Align::kEnd);
  frame.begin_clip();
  // At least one pixel wide, so the bars do not fade away in a narrow picture.
  const double bar = std::max(1.0, 0.62 * (frame.px(2.0) - frame.px(1.0)));
  for (int k = 1; k <= kShownHarmonics; ++k) {
    const double db = osc.harmonics_db[static_cast<size_t>(k - 1)];
    // Written as a negated comparison so that a NaN is skipped too, along with levels at or below
    // the floor, whose bars would have no height.
    if (!(db > kHarmonicFloorDb)) continue;
    const double top = frame.py(db);
    // Pixel rows count downwards, so the bar starts at its level and its height is the distance
    // down to the floor.
    fill_box(cr, {frame.px(k) - bar / 2, top, bar, frame.py(kHarmonicFloorDb) - top}, colour);
  }
  frame.end_clip();
}

// The height a key of this many rows (its headings besides) takes.
double key_height(size_t rows, double scale) {
  return kLegendSize * scale * 1.6 * static_cast<double>(rows + 1);
}

void draw_envelopes(cairo_t* cr, const Box& area, double scale, const PatchPortrait& portrait) {
  const Colour colours[] = {palette::kText, palette::kBlue, palette::kOrange, palette::kGreen};
  const double widths[] = {3.0, 2.2, 2.2, 2.2};
  // An envelope is listed and drawn only where it has an effect. The first always counts, the next
  // two follow their oscillators, and the last uses the same test as `moves` in draw_filter; the
  // two tests must stay alike, or one plot would show a movement that the other leaves out.
  const bool heard[] = {true, portrait.oscillators[0].sounds, portrait.oscillators[1].sounds,
                        portrait.values[kFilter1Envelope] != 16384};
  const PatchValues& v = portrait.values;
  std::vector<KeyRow> rows;
  for (size_t i = 0; i < 4; ++i) {
    if (!heard[i]) continue;
    // The four values come from neighbouring parameters starting at first_param, and their order
    // must match the headings given to draw_key: attack, decay, sustain, release.
    const EnvelopePortrait& e = portrait.envelopes[i];
    rows.push_back({colours[i],
                    widths[i],
                    false,
                    {e.name, shown(v, e.first_param), shown(v, e.first_param + 1),
                     shown(v, e.first_param + 2), shown(v, e.first_param + 3)}});
  }
  const double key = key_height(rows.size(), scale);

  const double rate = portrait.sample_rate;
  // The first envelope's length sets the time axis and the indices used for every curve, so the
  // other envelopes must be at least as long.
  const size_t total = portrait.envelopes[0].values.size();
  const double total_ms = 1000.0 * static_cast<double>(total) / rate;
  // The axis changes to seconds from 2000 ms on. At 44100 Hz, 132300 values last 3000 ms and give
  // an axis from 0 to 3 s, while 1500 ms would stay in milliseconds.
  const bool seconds = total_ms >= 2000.0;
  const double unit = seconds ? 1000.0 : 1.0;
  Axis x{0.0, total_ms / unit, false,
         seconds ? "time from the note's start (s)" : "time from the note's start (ms)",
         round_ticks(0.0, total_ms / unit, 8, plain_number)};
  // The axis ends above the last tick so that a curve at full level 1.0 is drawn at its whole
  // width and not cut by the clip.
  Axis y{0.0, 1.1, false, "level", round_ticks(0.0, 1.0, 4, plain_number)};
  const PlotFrame frame(cr, {area.x, area.y, area.width, area.height - key}, x, y, scale);
  frame.draw_frame();
  draw_key(cr, frame.plot().x, area.y + area.height - key, scale,
           {"", "attack", "decay", "sustain", "release"}, rows);

  frame.begin_clip();
  // The hold goes through the same unit as the axis: 44100 samples at 44100 Hz are 1000 ms, which
  // lies at 1 on an axis in seconds and at 1000 on one in milliseconds.
  const double note_off = frame.px(1000.0 * portrait.hold_samples / rate / unit);
  const double dash[] = {5.0 * scale, 5.0 * scale};
  cairo_set_dash(cr, dash, 2, 0.0);
  cairo_set_line_width(cr, 1.4 * scale);
  set_colour(cr, palette::kQuiet);
  cairo_move_to(cr, note_off, frame.plot().y);
  cairo_line_to(cr, note_off, frame.plot().y + frame.plot().height);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0.0);

  // Drawn back to front, the amplitude last; each pixel column joins the lowest and highest
  // value in it, so that no fast attack falls between columns.
  for (int i = 3; i >= 0; --i) {
    if (!heard[i]) continue;
    const std::vector<float>& values = portrait.envelopes[static_cast<size_t>(i)].values;
    const auto columns = static_cast<size_t>(std::max(1.0, frame.plot().width));
    for (size_t c = 0; c < columns; ++c) {
      const size_t from = total * c / columns;
      // With more pixel columns than values the two bounds can coincide. Taking at least one value
      // keeps the range from being empty, which would leave minmax_element without a value to
      // point to: 500 values over 700 columns give column 0 the range 0 to 0, widened to 0 to 1.
      const size_t to = std::max(from + 1, total * (c + 1) / columns);
      const auto [low, high] =
          std::minmax_element(values.begin() + static_cast<std::ptrdiff_t>(from),
                              values.begin() + static_cast<std::ptrdiff_t>(to));
      const double xc = frame.plot().x + static_cast<double>(c) + 0.5;
      if (c == 0) cairo_move_to(cr, xc, frame.py(values[0]));
      cairo_line_to(cr, xc, frame.py(*low));
      cairo_line_to(cr, xc, frame.py(*high));
      // Ending on the column's last value makes the line to the next column start where the
      // envelope really left off, and not at this column's highest point.
      cairo_line_to(cr, xc, frame.py(values[to - 1]));
    }
    cairo_set_line_width(cr, widths[i] * scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set_colour(cr, colours[i]);
    cairo_stroke(cr);
  }
  const double label = text_width(cr, "note off", kLegendSize * scale);
  // Comes after the curves and is slightly transparent, so the label stays legible where an
  // envelope passes behind it. The box starts 3 units before the text and is 6 wider, leaving 3 on
  // either side.
  fill_box(
      cr, {note_off + 3.0 * scale, frame.plot().y + 4.0 * scale, label + 6.0 * scale, 20.0 * scale},
      palette::kPanel, 0.85);
  draw_text(cr, note_off + 6.0 * scale, frame.plot().y + 14.0 * scale, "note off",
            kLegendSize * scale, palette::kQuiet);
  frame.end_clip();
}

// The low four bits count semitones from 1 for C to 12 for B, and must stay in that range to index
// the table; the high four bits hold the octave plus one. So 0x5A gives 10 and 5, which reads
// "A4".
std::string note_label(uint8_t note) {
  static const char* const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                       "F#", "G",  "G#", "A",  "A#", "B"};
  return std::string(kNames[(note & 15) - 1]) + std::to_string((note >> 4) - 1);
}

std::string hertz_text(double hz) {
  char text[32];
  if (hz >= 1000.0) {
    std::snprintf(text, sizeof text, "%.3g kHz", hz / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.3g Hz", hz);
  }
  return text;
}

void draw_filter(cairo_t* cr, const Box& area, double scale, const PatchPortrait& portrait) {
  // One colour for each curve, picked by its index, so a portrait with more than three filter
  // curves needs more entries here.
  const Colour colours[] = {palette::kPurple, palette::kRed, palette::kOrange};
  const bool moves = portrait.values[kFilter1Envelope] != 16384;
  std::vector<KeyRow> rows;
  for (size_t n = 0; n < portrait.filter_curves.size(); ++n) {
    const FilterCurve& curve = portrait.filter_curves[n];
    KeyRow row{colours[n],
               2.6,
               false,
               {note_label(curve.note) + " (" + hertz_text(curve.note_hz) + ")",
                hertz_text(curve.cutoff_hz)}};
    // This cell and its heading below depend on the same flag; draw_key drops a cell that has no
    // heading.
    if (moves) row.cells.push_back(hertz_text(curve.peak_cutoff_hz));
    rows.push_back(row);
  }
  std::vector<std::string> headings = {"note", "cutoff, held"};
  if (moves) headings.push_back("envelope at its height (dashed)");
  const double key = key_height(rows.size(), scale);

  const std::vector<double>& f = portrait.frequencies;
  // The upper end fits the curves that will be drawn, so the peak gains count only when they are
  // shown. A highest gain of 13.2 dB gives 14.2 / 6, rounded up to 3 steps, hence 18 dB. Starting
  // from 6 makes the axis reach at least 12 dB, and kFilterCeilingDb stops it at 36.
  double top = 6.0;
  for (const FilterCurve& curve : portrait.filter_curves) {
    for (const double g : curve.gain_db) top = std::max(top, g);
    if (moves) {
      for (const double g : curve.peak_gain_db) top = std::max(top, g);
    }
  }
  // A little room above the highest peak, on a 6 dB step.
  top = std::min(kFilterCeilingDb, 6.0 * std::ceil((top + 1.0) / 6.0));
  Axis x{f.front(), f.back(), true, "frequency (Hz)",
         decade_ticks(f.front(), f.back(), hertz_label)};
  Axis y{kFilterFloorDb, top, false, "gain (dB)",
         round_ticks(kFilterFloorDb, top, 7, decibel_label)};
  const PlotFrame frame(cr, {area.x, area.y, area.width, area.height - key}, x, y, scale);
  frame.draw_frame();
  draw_key(cr, frame.plot().x, area.y + area.height - key, scale, headings, rows);
  frame.begin_clip();
  for (size_t n = 0; n < portrait.filter_curves.size(); ++n) {
    const FilterCurve& curve = portrait.filter_curves[n];
    auto stroke = [&](const std::vector<double>& gains, bool dashed) {
      for (size_t i = 0; i < f.size(); ++i) {
        // A gain of minus infinity would give a point cairo cannot draw. Limiting it to 20 dB
        // beyond either end keeps the coordinate finite, yet far enough outside for the line to
        // leave the plot at the clip edge instead of running along it.
        const double at_y = frame.py(std::clamp(gains[i], kFilterFloorDb - 20.0, top + 20.0));
        if (i == 0) {
          cairo_move_to(cr, frame.px(f[i]), at_y);
        } else {
          cairo_line_to(cr, frame.px(f[i]), at_y);
        }
      }
      const double dash[] = {7.0 * scale, 5.0 * scale};
      cairo_set_dash(cr, dash, dashed ? 2 : 0, 0.0);
      cairo_set_line_width(cr, (dashed ? 1.6 : 2.6) * scale);
      set_colour(cr, colours[n], dashed ? 0.75 : 1.0);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0.0);
    };
    // The dashed curve goes first so that the held one lies on top where they meet.
    if (moves) stroke(curve.peak_gain_db, true);
    stroke(curve.gain_db, false);
    // The note itself, on its curve.
    const auto at = std::lower_bound(f.begin(), f.end(), curve.note_hz);
    if (at != f.end()) {
      const size_t i = static_cast<size_t>(at - f.begin());
      cairo_arc(cr, frame.px(curve.note_hz), frame.py(curve.gain_db[i]), 5.0 * scale, 0.0,
                2 * std::numbers::pi);
      set_colour(cr, colours[n]);
      cairo_fill(cr);
    }
  }
  frame.end_clip();
}

}  // namespace

void paint_portrait(cairo_t* cr, int width, int height, const PatchPortrait& portrait,
                    const PortraitTitle& title) {
  // Only the height sets the scale, so a wider picture gets wider plots but the same text: 1200
  // pixels give 1.2 and a margin of 33.6.
  const double scale = height / kHeight;
  const double w = width;
  const double h = height;
  fill_box(cr, {0, 0, w, h}, palette::kPage);
  const double margin = kMargin * scale;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);

  draw_text(cr, margin, margin + kTitleSize * scale / 2, title.name, kTitleSize * scale,
            palette::kText, Align::kStart, true);
  draw_text(cr, margin, margin + kTitleSize * scale + 14.0 * scale + kDetailSize * scale / 2,
            title.detail, kDetailSize * scale, palette::kQuiet);
  const double header =
      margin + kTitleSize * scale + 14.0 * scale + kDetailSize * scale + 18.0 * scale;

  // Holds pointers into the portrait, which avoids copying the wave tables and lets one loop draw
  // one or two rows.
  std::vector<const OscillatorPortrait*> rows;
  for (const OscillatorPortrait& osc : portrait.oscillators) {
    if (osc.sounds) rows.push_back(&osc);
  }
  // With neither oscillator heard, the first still shows what it would play.
  if (rows.empty()) rows.push_back(&portrait.oscillators[0]);
  // The envelopes and the filter carry their keys below them: their row is the taller.
  constexpr double kBottomWeight = 1.55;
  const double row_gap = 22.0 * scale;
  const double heading = kRowTitleSize * scale + 8.0 * scale;
  // What is left after the header, the bottom margin and one gap below each oscillator row. At
  // height 1000 with two rows that is 1000 - 119 - 28 - 44 = 809; divided by 3.55 it gives rows of
  // about 228 and a bottom row of about 353, which ends at 972, exactly one margin above the edge.
  const double rows_height = h - header - margin - row_gap * static_cast<double>(rows.size());
  const double row_height = rows_height / (static_cast<double>(rows.size()) + kBottomWeight);
  const double bottom_height = row_height * kBottomWeight;
  const double column_gap = 26.0 * scale;
  const double left_width = (w - 2 * margin - column_gap) * 0.5;
  const double right_x = margin + left_width + column_gap;
  const double right_width = w - margin - right_x;
  // Chosen by slot and not by row, so the second oscillator stays orange even when it is the only
  // one shown. draw_envelopes uses the same blue and orange for the envelopes of these
  // oscillators.
  const Colour wave_colours[] = {palette::kBlue, palette::kOrange};

  double y = header;
  for (const OscillatorPortrait* osc : rows) {
    row_heading(cr, margin, y + heading / 2, w - 2 * margin, scale,
                "Oscillator " + std::to_string(osc->slot),
                oscillator_caption(portrait.values, *osc));
    const Box left{margin, y + heading, left_width, row_height - heading};
    const Box right{right_x, y + heading, right_width, row_height - heading};
    const Colour colour = wave_colours[osc->slot - 1];
    draw_wave(cr, left, scale, *osc, colour);
    draw_harmonics(cr, right, scale, *osc, colour);
    y += row_height + row_gap;
  }

  const PatchValues& v = portrait.values;
  // These headings share one line, so each is limited to its own column; the oscillator headings
  // above may use the full width.
  row_heading(cr, margin, y + heading / 2, left_width, scale, "Envelopes",
              "over one held note, then its release");
  row_heading(cr, right_x, y + heading / 2, right_width, scale, "Filter",
              shown(v, kFilter1Mode) + "  \u00b7  cutoff " + shown(v, kFilter1Cut) + "  emphasis " +
                  shown(v, kFilter1Emph) + "  key track " + shown(v, kFilter1KeyTrack) +
                  "  envelope " + shown(v, kFilter1Envelope));
  draw_envelopes(cr, {margin, y + heading, left_width, bottom_height - heading}, scale, portrait);
  draw_filter(cr, {right_x, y + heading, right_width, bottom_height - heading}, scale, portrait);
}
