// The built-in demo song, rendered when no song is given.
#pragma once

#include <string_view>

// A song in the text pattern format of about half a minute.
std::string_view demo_song_text();
