// A patch's values gathered from the bank, a file and NAME=VALUE arguments, and its picture.
#include "cli/show_command.h"

#include <filesystem>
#include <stdexcept>

#include "cli/patch_bank.h"
#include "cli/pictures.h"
#include "host/patch.h"
#include "plugin/parameter_table.h"

namespace {

template <typename T>
T must(Outcome<T> outcome) {
  if (!outcome) throw std::runtime_error(outcome.error().text());
  return std::move(outcome.value());
}

}  // namespace

void show_patch(const ShowOptions& options, const char* argv0) {
  // The patch is read against the engine's own description: the picture is drawn by the
  // engine's own code, whatever machine library the other commands would load.
  const ParameterLayout layout = must(ParameterLayout::from_info(machine_info(), "zu tesslo"));
  PatchValues values{};
  for (int32_t p = 0; p < kGlobalParamCount; ++p)
    values[static_cast<size_t>(p)] = parameter(p).default_value;
  PortraitTitle title{"Default values", "the machine's own defaults"};
  if (!options.patch.empty()) {
    const Patch patch = must(load_patch(options.patch, "show", "", layout, argv0));
    for (const ParameterChange& c : patch.values) values[static_cast<size_t>(c.param)] = c.value;
    if (patch.name.empty()) {
      title = {std::filesystem::path(options.patch).stem().string(),
               "values from " + options.patch};
    } else {
      title = {patch.name, patch.category.empty()
                               ? patch.description
                               : patch.category + "  \u00b7  " + patch.description};
    }
  }
  std::string changed;
  for (const std::string& assignment : options.assignments) {
    const ParameterChange c = must(parse_assignment(assignment, "--set", layout));
    values[static_cast<size_t>(c.param)] = c.value;
    changed += (changed.empty() ? "" : ", ") + assignment;
  }
  if (!changed.empty()) title.detail += "  \u00b7  with " + changed;
  write_portrait_png(portray_patch(values, options.sample_rate), title, options.width,
                     options.height, options.output_path);
}
