// The text pattern format of our own: a header, named patterns of rows and a sequence.
#pragma once

#include <string_view>

#include "host/diagnostic.h"
#include "host/parameter_layout.h"
#include "host/song.h"

// Reads a song from text. Any text gives either a song or a diagnostic naming the
// source, line and column and what was expected, with the further problems found (up to
// ten in all) in its `also`; nothing is thrown.
Outcome<Song> parse_song_text(std::string_view text, std::string_view source,
                              const ParameterLayout& layout);

// A note such as "C-4", "C#4", "Bb3" or "c#4" (letters in either case; '-' natural, '#'
// sharp, 'b' flat) as a note byte: display octave = octave nibble - 1, so that A-4 (byte
// 0x5A) is 440 Hz. Answers 0 when the text is not a note.
uint8_t note_byte_from_name(std::string_view name);
// The name of a note byte 1..156 in the same notation.
std::string note_name(uint8_t note);
