// The promises of every reader of user files: a sound result, or an error placed in the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Each reads the bytes with its reader and answers the first broken promise, or an empty
// text. A crash, an exception or undefined behaviour is left to the sanitizers.
std::string check_song_text_input(const uint8_t* data, std::size_t size);
std::string check_midi_file_input(const uint8_t* data, std::size_t size);
std::string check_patch_input(const uint8_t* data, std::size_t size);
std::string check_cc_map_input(const uint8_t* data, std::size_t size);
