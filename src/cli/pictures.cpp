// The pictures drawn with cairo onto image surfaces and written as PNG.
#include "cli/pictures.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <memory>

#include "cli/png_file.h"
#include "cli/portrait_painter.h"
#include "cli/sonogram_painter.h"

namespace {

constexpr int kSpectrogramWidth = 1600;
constexpr int kSpectrogramHeight = 800;

// A surface of the picture's size and a context on it, released together. A program draws
// one picture a run, so the fonts cairo and fontconfig keep for later ones go with it:
// nothing of them is left when the program ends.
struct Canvas {
  Canvas(int width, int height)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                cairo_surface_destroy),
        cr(cairo_create(surface.get()), cairo_destroy) {}
  ~Canvas() {
    cr.reset();
    surface.reset();
    cairo_debug_reset_static_data();
    FcFini();
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface;
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr;
};

}  // namespace

bool pictures_available() { return true; }

void write_portrait_png(const PatchPortrait& portrait, const PortraitTitle& title, int width,
                        int height, const std::string& path) {
  Canvas canvas(width, height);
  paint_portrait(canvas.cr.get(), width, height, portrait, title);
  write_png(canvas.surface.get(), path);
}

void write_spectrogram_png(const std::vector<float>& samples, int32_t sample_rate,
                           const std::string& title, const std::string& detail,
                           const std::string& path) {
  Canvas canvas(kSpectrogramWidth, kSpectrogramHeight);
  paint_sonogram(canvas.cr.get(), kSpectrogramWidth, kSpectrogramHeight, samples, sample_rate,
                 title, detail);
  write_png(canvas.surface.get(), path);
}
