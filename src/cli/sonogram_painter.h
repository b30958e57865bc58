// Draws a render's spectrogram: time across, frequency up on a logarithmic scale, level in colour.
#pragma once

#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

// Paints the whole picture onto a surface of width x height pixels.
void paint_sonogram(cairo_t* cr, int width, int height, const std::vector<float>& samples,
                    int32_t sample_rate, const std::string& title, const std::string& detail);
