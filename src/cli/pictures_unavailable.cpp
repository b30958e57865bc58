// A build without cairo draws no pictures, and says so.
#include <stdexcept>

#include "cli/pictures.h"

namespace {

[[noreturn]] void refuse() {
  throw std::runtime_error("this build of tesslo draws no pictures: it was built without cairo");
}

}  // namespace

bool pictures_available() { return false; }

void write_portrait_png(const PatchPortrait&, const PortraitTitle&, int, int, const std::string&) {
  refuse();
}

void write_spectrogram_png(const std::vector<float>&, int32_t, const std::string&,
                           const std::string&, const std::string&) {
  refuse();
}
