// Renders the scripted session and a few seeded random ones through a machine library,
// and writes or compares the renders.
//   zu_session_runner LIBRARY OUT.f32        render and write raw 32-bit floats
//   zu_session_runner --compare A.f32 B.f32  compare two renders sample by sample
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine_library.h"
#include "scripted_session.h"

namespace {

// About 27 million samples after the scripted session's quarter million, some 15 seconds
// natively and 25 under Wine. Builds that used the platforms' maths libraries differed
// in a couple of samples over this many, and in none of the scripted session's.
constexpr int kRandomSessions = 48;

bool read_floats(const char* path, std::vector<float>& samples) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  float buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, sizeof(float), 4096, file)) > 0) {
    samples.insert(samples.end(), buffer, buffer + got);
  }
  std::fclose(file);
  return true;
}

// Every build computes with the engine's own maths in SSE2 double arithmetic without
// contraction, so the two renders must be the same bits, sample for sample, and must
// not be silent.
int compare(const char* a_path, const char* b_path) {
  std::vector<float> a, b;
  if (!read_floats(a_path, a) || !read_floats(b_path, b)) return 2;
  int passed = 0, failed = 0;
  auto check = [&](bool ok, const char* what) {
    if (ok) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAILED: %s\n", what);
    }
  };
  check(a.size() == b.size() && !a.empty(), "both renders have the same nonzero length");
  double peak = 0.0, worst = 0.0;
  size_t worst_at = 0, differing = 0;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    peak = std::fmax(peak, std::fabs(a[i]));
    const double difference = std::fabs(static_cast<double>(a[i]) - b[i]);
    if (!(difference <= worst)) {
      worst = difference;
      worst_at = i;
    }
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) ++differing;
  }
  std::printf("samples %zu, peak %.1f, samples differing %zu, largest difference %.6g at %zu\n", n,
              peak, differing, worst, worst_at);
  check(peak > 1000.0, "the session sounds");
  check(differing == 0, "every sample has the same bits");
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return compare(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY OUT.f32 | --compare A.f32 B.f32\n", argv[0]);
    return 2;
  }
  MachineLibrary library;
  if (!library.open(argv[1])) return 2;
  // The scripted session, then a few random ones, each on a fresh machine.
  std::vector<float> audio;
  for (int session = 0; session <= kRandomSessions; ++session) {
    const SlotCalls machine{library.create_machine()};
    if (machine.instance == nullptr) {
      std::fprintf(stderr, "CreateMachine answered null\n");
      return 2;
    }
    const void* info = library.get_info();
    const std::vector<float> part =
        session == 0 ? render_scripted_session(info, machine)
                     : render_random_session(info, machine, static_cast<uint64_t>(session));
    machine.destroy(1);
    audio.insert(audio.end(), part.begin(), part.end());
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr ||
      std::fwrite(audio.data(), sizeof(float), audio.size(), file) != audio.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    if (file != nullptr) std::fclose(file);
    return 2;
  }
  return std::fclose(file) == 0 ? 0 : 2;
}
