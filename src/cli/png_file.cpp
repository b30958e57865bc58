// PNG files through a temporary file renamed into place.
#include "cli/png_file.h"

#include <stdexcept>

#include "cli/output_file.h"

// Checks the surface first, so one already in error throws before any output file is set up. A
// failed PNG write also throws, and commit is reached only after cairo reports success on the
// temporary path.
void write_png(cairo_surface_t* surface, const std::string& path) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot draw " + path + ": " +
                             cairo_status_to_string(cairo_surface_status(surface)));
  }
  OutputFile output(path);
  const cairo_status_t status =
      cairo_surface_write_to_png(surface, output.temporary_path().c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
  }
  output.commit();
}
