// Whole-file reads.
#include "cli/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/song.h"

Outcome<std::string> read_input_file(const std::string& path) {
  std::error_code error;
  // Asked first because fopen can open a directory on Linux, and only the read would then fail. A
  // missing path gives false here and gets its reason from fopen.
  if (std::filesystem::is_directory(path, error)) {
    return diagnostic_in(path, "is a directory, not a file");
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return diagnostic_in(path, std::string("cannot open: ") + std::strerror(errno));
  std::string bytes;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Checked before the append, so the string never grows past the limit.
    if (bytes.size() + got > kMaxInputBytes) {
      std::fclose(file);
      return diagnostic_in(
          path, "larger than the limit of " + std::to_string(kMaxInputBytes >> 20) + " MiB");
    }
    bytes.append(buffer, got);
  }
  // fread returns 0 at the end and on failure alike.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return diagnostic_in(path, "cannot read the file");
  return bytes;
}
