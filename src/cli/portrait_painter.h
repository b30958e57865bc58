// Draws a patch's portrait: its oscillators' waves and harmonics, its envelopes and its filter.
#pragma once

#include <cairo.h>
#include <string>

#include "cli/patch_portrait.h"
#include "cli/pictures.h"

// Paints the whole picture onto a surface of width x height pixels.
void paint_portrait(cairo_t* cr, int width, int height, const PatchPortrait& portrait,
                    const PortraitTitle& title);
