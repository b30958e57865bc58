// Pictures as PNG files: a patch's portrait and a render's spectrogram, where the build has cairo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/patch_portrait.h"

struct PortraitTitle {
  std::string name;    // "Warm Saw Bass"
  std::string detail;  // its category and description, or where the values came from
};

// Whether this build draws pictures. Without cairo (the Windows build) the writers below
// throw std::runtime_error saying so.
bool pictures_available();

// Each writes its file under a temporary name and renames it into place when complete;
// failures throw std::runtime_error naming the file and the reason.
void write_portrait_png(const PatchPortrait& portrait, const PortraitTitle& title, int width,
                        int height, const std::string& path);
void write_spectrogram_png(const std::vector<float>& samples, int32_t sample_rate,
                           const std::string& title, const std::string& detail,
                           const std::string& path);
