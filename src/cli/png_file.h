// Writing a cairo surface as a PNG file that appears only once it is complete.
#pragma once

#include <cairo.h>
#include <string>

// Writes the surface under a temporary name beside `path` and renames it into place.
// Throws std::runtime_error naming the file and the reason when it cannot.
void write_png(cairo_surface_t* surface, const std::string& path);
