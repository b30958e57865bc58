// The factory bank: a folder of bank patches, one JSON file each, found by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/parameter_layout.h"
#include "host/patch.h"

// A --patch argument or a song's `patch` names a file when it holds a path separator or
// ends in ".json"; anything else is the name of a patch in the bank.
bool names_a_patch_file(std::string_view argument);

struct BankPatch {
  std::string path;  // the file it was read from
  Patch patch;
};

class PatchBank {
 public:
  // Reads every .json file in the folder. Each must be a bank patch with a name, a
  // category and a description, its values in the machine's ranges, and no two may share
  // a name (by patch_key); anything else is an error naming the file.
  static Outcome<PatchBank> open(const std::string& folder, const ParameterLayout& layout);

  const std::string& folder() const { return folder_; }
  // By category, then by name.
  const std::vector<BankPatch>& patches() const { return patches_; }
  // The patch whose name or file name gives the same patch_key as `name`, or null.
  const BankPatch* find(std::string_view name) const;
  // What to say when find() finds nothing: the name, the folder, the nearest name.
  std::string not_found_message(std::string_view name) const;

 private:
  std::string folder_;
  std::vector<BankPatch> patches_;
};

// The patch a --patch argument or a song's `patch` line gives: the file it names (found
// from `folder` when relative, the working directory when `folder` is empty), or the bank's
// patch of that name, the bank found as find_patch_bank finds it. A name that finds
// nothing gives a diagnostic whose source is `source`; a file's problems are its own.
Outcome<Patch> load_patch(std::string_view argument, std::string_view source,
                          const std::string& folder, const ParameterLayout& layout,
                          const char* argv0);
