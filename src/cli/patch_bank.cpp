// Reading the factory bank's folder and finding its patches by name.
#include "cli/patch_bank.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "cli/input_file.h"
#include "cli/machine_locator.h"
#include "host/nearest_name.h"

namespace fs = std::filesystem;

namespace {

// Turns a patch argument into a patch, either by reading the file it names or by loading the whole
// bank and searching it. Opening the bank lists the folder, sorts the paths and reads the files
// one by one, stopping with a diagnostic at the first that cannot be read, lacks a text field or
// repeats a name. Names are compared through patch_key both when duplicates are refused and when a
// patch is looked up, so the two agree on what counts as the same name.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The length is tested first because size() - 5 would wrap round for a shorter text, and substr
// throws when its start lies past the end.
bool ends_with_json(std::string_view text) {
  return text.size() >= 5 && lower_ascii(std::string(text.substr(text.size() - 5))) == ".json";
}

}  // namespace

bool names_a_patch_file(std::string_view argument) {
  if (ends_with_json(argument) || argument.find('/') != std::string_view::npos) return true;
#ifdef _WIN32
  // Elsewhere a backslash is an ordinary character, so an argument holding one is still looked up
  // in the bank.
  if (argument.find('\\') != std::string_view::npos) return true;
#endif
  return false;
}

Outcome<PatchBank> PatchBank::open(const std::string& folder, const ParameterLayout& layout) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return diagnostic_in(folder, "the patch bank folder does not exist");
  }
  std::vector<std::string> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (ends_with_json(path.filename().string()) && it->is_regular_file(error)) {
      files.push_back(path.string());
    }
  }
  // A listing that fails leaves the iterator at its end just as a finished one does, so `error`
  // has to tell them apart.
  if (error) return diagnostic_in(folder, "cannot list the patch bank: " + error.message());
  // Directory order is unspecified. Sorting fixes which file an error names: if a.json and b.json
  // share a patch name, b.json is reported as clashing with a.json.
  std::sort(files.begin(), files.end());

  PatchBank bank;
  bank.folder_ = folder;
  std::map<std::string, std::string> file_of_key;
  for (const std::string& file : files) {
    auto text = read_input_file(file);
    if (!text) return text.error();
    auto patch = read_patch(text.value(), file, layout);
    if (!patch) return patch.error();
    const Patch& p = patch.value();
    for (const auto& [field, what] :
         {std::pair{&p.name, "name"}, std::pair{&p.category, "category"},
          std::pair{&p.description, "description"}}) {
      if (field->empty()) {
        return diagnostic_in(file, std::string("a patch of the bank needs a \"") + what +
                                       "\", as {\"name\": ..., \"category\": ..., "
                                       "\"description\": ..., \"parameters\": {...}}");
      }
    }
    const std::string key = patch_key(p.name);
    // find() turns away an empty key, so a patch with such a name could not be found by it.
    if (key.empty())
      return diagnostic_in(file, "the name \"" + p.name + "\" has no letters or digits");
    if (const auto other = file_of_key.find(key); other != file_of_key.end()) {
      return diagnostic_in(file, "names its patch \"" + p.name + "\" as " + other->second +
                                     " does; the names of a bank must differ");
    }
    file_of_key.emplace(key, file);
    bank.patches_.push_back({file, std::move(patch.value())});
  }
  // Names compare by byte, so capitals come first: "Zap" sorts before "acid" within a category.
  std::stable_sort(bank.patches_.begin(), bank.patches_.end(),
                   [](const BankPatch& a, const BankPatch& b) {
                     if (a.patch.category != b.patch.category)
                       return a.patch.category < b.patch.category;
                     return a.patch.name < b.patch.name;
                   });
  return bank;
}

// The first match in the order of patches() wins. The pointer leads into patches_, so it must not
// outlive the bank.
const BankPatch* PatchBank::find(std::string_view name) const {
  const std::string key = patch_key(name);
  // Otherwise a name without a key would match a file whose stem has none either.
  if (key.empty()) return nullptr;
  for (const BankPatch& entry : patches_) {
    if (patch_key(entry.patch.name) == key ||
        patch_key(fs::path(entry.path).stem().string()) == key) {
      return &entry;
    }
  }
  return nullptr;
}

std::string PatchBank::not_found_message(std::string_view name) const {
  std::string message = "no patch named '" + std::string(name) + "' in the bank at " + folder_;
  std::vector<std::string> names;
  for (const BankPatch& entry : patches_) names.push_back(entry.patch.name);
  if (const std::string* best = nearest_name(name, names))
    message += " (did you mean " + *best + "?)";
  return message + "; tesslo patches lists them";
}

Outcome<Patch> load_patch(std::string_view argument, std::string_view source,
                          const std::string& folder, const ParameterLayout& layout,
                          const char* argv0) {
  if (names_a_patch_file(argument)) {
    fs::path path(argument);
    if (path.is_relative() && !folder.empty()) path = fs::path(folder) / path;
    const std::string file = path.string();
    auto text = read_input_file(file);
    if (!text) return text.error();
    return read_patch(text.value(), file, layout);
  }
  auto folder_found = find_patch_bank(argv0);
  if (!folder_found) return folder_found.error();
  auto bank = PatchBank::open(folder_found.value(), layout);
  if (!bank) return bank.error();
  const BankPatch* found = bank.value().find(argument);
  if (found == nullptr) return diagnostic_in(source, bank.value().not_found_message(argument));
  // Copied out, because `found` points into the local bank, which is gone after the return.
  return found->patch;
}
