// Rewrites bank patches with their values in units, each reading back as exactly its raw value.
//
//   patch_units PATCH.json...
//
// Every value of a parameter with a unit symbol (Hz, st, ms, dB, harmonic) or named choices
// becomes the shortest text in that unit that reads back as the same raw value; fractions
// and factors, whose raw words read as plainly, stay raw. A file is replaced only when its
// rewritten form reads back as the same values as before, under a temporary name renamed
// into place.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host/parameter_value.h"
#include "host/patch.h"
#include "plugin/parameter_table.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<int32_t, int32_t> raw_values(const Patch& patch) {
  std::map<int32_t, int32_t> values;
  for (const ParameterChange& c : patch.values) values[c.param] = c.value;
  return values;
}

bool convert(const std::string& path, const ParameterLayout& layout) {
  const std::string text = read_file(path);
  const auto before = read_patch(text, path, layout);
  if (!before) {
    std::fprintf(stderr, "patch_units: %s\n", before.error().text().c_str());
    return false;
  }
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  for (const ParameterChange& c : before.value().values) {
    const ParameterDescriptor& p = layout.globals()[static_cast<size_t>(c.param)];
    const Parameter* model = model_of(p);
    if (model == nullptr) continue;
    json["parameters"][p.name] = written_in_units(*model)
                                     ? nlohmann::ordered_json(written_value(*model, c.value))
                                     : nlohmann::ordered_json(c.value);
  }
  const std::string rewritten = json.dump(2, ' ', false) + "\n";
  const auto after = read_patch(rewritten, path, layout);
  if (!after || raw_values(after.value()) != raw_values(before.value())) {
    std::fprintf(stderr, "patch_units: %s: the rewritten values would not read back the same\n",
                 path.c_str());
    return false;
  }
  const std::string temporary = path + ".partial";
  std::error_code error;
  std::ofstream out(temporary, std::ios::binary);
  out << rewritten;
  out.close();
  if (!out) {
    // A short write (a full disk) must not be renamed over the patch it was to replace.
    std::fprintf(stderr, "patch_units: cannot write %s\n", temporary.c_str());
    std::filesystem::remove(temporary, error);
    return false;
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::fprintf(stderr, "patch_units: cannot replace %s: %s\n", path.c_str(),
                 error.message().c_str());
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: patch_units PATCH.json...\n");
    return 1;
  }
  const auto layout = ParameterLayout::from_info(machine_info(), "zu tesslo");
  if (!layout) {
    std::fprintf(stderr, "patch_units: %s\n", layout.error().text().c_str());
    return 2;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = convert(argv[i], layout.value()) && ok;
  return ok ? 0 : 2;
}
