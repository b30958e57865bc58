// The known name nearest to a mistyped one, for the suggestions in diagnostics.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Edits (insertions, deletions, substitutions) that turn a into b, ignoring the case of letters.
size_t edit_distance(std::string_view a, std::string_view b);

// The candidate fewest edits away from `name`, when it is a near miss: no more than a
// third of the candidate needs changing. Null when none is that near.
const std::string* nearest_name(std::string_view name, const std::vector<std::string>& candidates);
