// tesslo show: a picture of a patch, from a factory patch, a file or single values.
#pragma once

#include <string>
#include <vector>

struct ShowOptions {
  std::string patch;                     // a factory patch's name or a file, or empty
  std::vector<std::string> assignments;  // NAME=VALUE, over the patch
  std::string output_path;               // .png
  int width = 1600;
  int height = 1200;
  int sample_rate = 44100;
  bool quiet = false;
};

// Draws the patch's portrait into the PNG file. Throws std::runtime_error with a message
// naming what is wrong and where.
void show_patch(const ShowOptions& options, const char* argv0);
