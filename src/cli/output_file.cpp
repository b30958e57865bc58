// Temporary output files and their rename into place.
#include "cli/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

OutputFile::OutputFile(std::string final_path) : final_(std::move(final_path)) {
  // The temporary file goes into the target's own folder, because a rename cannot cross file
  // systems. For out/song.wav its name starts with out/.song.wav.partial-.
  const fs::path target(final_);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Hidden and marked as partial, so that nobody takes it for a finished file.
  const std::string stem = "." + target.filename().string() + ".partial-";
#ifdef _WIN32
  for (int attempt = 0; attempt < 1000 && temporary_.empty(); ++attempt) {
    const std::string name =
        (directory / (stem + std::to_string(_getpid()) + "-" + std::to_string(attempt))).string();
    // _O_EXCL makes the call fail when the name is taken, and the loop then tries the next number.
    // Any other error would only repeat, so it ends the loop.
    const int fd =
        _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      _close(fd);
      temporary_ = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
#else
  std::string name = (directory / (stem + "XXXXXX")).string();
  // mkstemp writes the chosen letters over the six X in place, so they must end the name.
  const int fd = mkstemp(name.data());
  if (fd >= 0) {
    // mkstemp makes the file private; the output gets the usual permissions instead.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once.
    umask(mask);
    // With a mask of 022 this gives 0644.
    fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temporary_ = name;
  }
#endif
  // A throw here means the destructor will not run, but no file was made either.
  if (temporary_.empty()) {
    throw std::runtime_error("cannot create a file in '" + directory.string() +
                             "': " + std::strerror(errno));
  }
}

OutputFile::~OutputFile() {
  if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputFile::commit() {
#ifdef _WIN32
  // The flag lets the move replace an existing file, as rename does on POSIX systems.
  const bool moved =
      MoveFileExA(temporary_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!moved) {
    throw std::runtime_error("cannot rename '" + temporary_ + "' to '" + final_ + "' (error " +
                             std::to_string(GetLastError()) + ")");
  }
#else
  if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
    throw std::runtime_error("cannot rename '" + temporary_ + "' to '" + final_ +
                             "': " + std::strerror(errno));
  }
#endif
  // Reached only after a successful rename. A failed one leaves this false, and the destructor
  // removes the temporary file.
  committed_ = true;
}

void copy_to_standard_output(const std::string& path) {
#ifdef _WIN32
  // In text mode each line feed byte would gain a carriage return, which would corrupt the audio.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  // A reader that goes away early must not end the program before its temporary file is
  // removed: the write fails instead, and the error says so.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  // A destructor puts the old handler back on every way out, the throws below included.
  struct RestorePipeSignal {
    void (*handler)(int);
    ~RestorePipeSignal() { std::signal(SIGPIPE, handler); }
  } restore{previous};
#endif
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
  }
  char buffer[65536];
  size_t got = 0;
  bool written = true;
  while (written && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    written = std::fwrite(buffer, 1, got, stdout) == got;
  }
  const bool read_failed = std::ferror(in) != 0;
  std::fclose(in);
  if (read_failed) throw std::runtime_error("cannot read '" + path + "'");
  // fwrite may only have filled the buffer, so a failure can first show at the flush.
  if (!written || std::fflush(stdout) != 0) {
    throw std::runtime_error(std::string("cannot write to standard output: ") +
                             std::strerror(errno));
  }
}
