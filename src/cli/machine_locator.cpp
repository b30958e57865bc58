// The default machine library path and patch bank folder.
#include "cli/machine_locator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kLibraryName = "zu_tesslo.dll";
#else
constexpr const char* kLibraryName = "libzu_tesslo.so";
#endif

// Asks the system for the running program's own path and falls back on argv0 when that fails, so
// the candidates don't depend on the current directory in the usual case.
fs::path executable_directory(const char* argv0) {
  std::error_code error;
#ifdef _WIN32
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A result of MAX_PATH means the path was cut short, so it is not used.
  if (length > 0 && length < MAX_PATH) return fs::path(buffer).parent_path();
#else
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
#endif
  const fs::path from_argument = fs::absolute(fs::path(argv0 != nullptr ? argv0 : ""), error);
  return error ? fs::path(".") : from_argument.parent_path();
}

}  // namespace

std::vector<std::string> machine_library_candidates(const char* argv0) {
  const fs::path dir = executable_directory(argv0);
  // With the program in /opt/t/bin, these are /opt/t/bin, /opt/t/plugin, /opt/t/src/plugin and
  // /opt/t/lib, each with the library name. The ".." parts are folded as text, without asking the
  // disk.
  std::vector<std::string> candidates = {
      (dir / kLibraryName).string(),
      (dir / ".." / "plugin" / kLibraryName).lexically_normal().string(),
      (dir / ".." / "src" / "plugin" / kLibraryName).lexically_normal().string(),
      (dir / ".." / "lib" / kLibraryName).lexically_normal().string(),
  };
#ifdef ZU_TESSLO_BUILT_LIBRARY
  candidates.emplace_back(ZU_TESSLO_BUILT_LIBRARY);
#endif
  return candidates;
}

Outcome<std::string> find_machine_library(const char* argv0) {
  const std::vector<std::string> candidates = machine_library_candidates(argv0);
  for (const std::string& candidate : candidates) {
    std::error_code error;
    // With an error code passed in, a missing or unreachable candidate counts as false and the
    // search goes on instead of throwing.
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  std::string message = "cannot find the machine library; give --machine PATH. Looked for:";
  for (const std::string& candidate : candidates) message += "\n  " + candidate;
  return diagnostic_in("tesslo", message);
}

std::vector<std::string> patch_bank_candidates(const char* argv0) {
  const char* chosen = std::getenv(kPatchBankVariable);
  // A variable that is set but empty counts as unset. A set one is the only candidate, so a wrong
  // folder there makes find_patch_bank fail rather than fall back on another bank.
  if (chosen != nullptr && chosen[0] != '\0') return {chosen};
  const fs::path dir = executable_directory(argv0);
  std::vector<std::string> candidates = {
      (dir / ".." / "share" / "zu_tesslo" / "patches").lexically_normal().string(),
      (dir / "patches").string(),
  };
#ifdef ZU_TESSLO_SOURCE_PATCHES
  candidates.emplace_back(ZU_TESSLO_SOURCE_PATCHES);
#endif
  return candidates;
}

Outcome<std::string> find_patch_bank(const char* argv0) {
  const std::vector<std::string> candidates = patch_bank_candidates(argv0);
  for (const std::string& candidate : candidates) {
    std::error_code error;
    // As in find_machine_library, a candidate that cannot be examined is passed over. A plain file
    // of that name does not count.
    if (fs::is_directory(candidate, error)) return candidate;
  }
  std::string message = "cannot find the patch bank; set " + std::string(kPatchBankVariable) +
                        " to its folder, or give --patch a file. Looked for:";
  for (const std::string& candidate : candidates) message += "\n  " + candidate;
  return diagnostic_in("tesslo", message);
}
