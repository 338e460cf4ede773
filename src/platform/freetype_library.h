// freetype_library - the process's one FreeType library instance, for the platform's font code
// only (bitmap glyphs and outlines). Made on first use and kept for the process; fonts are built
// on the rendering thread only. Null when FreeType cannot start.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace drux {

FT_Library FreeTypeLibrary();

}  // namespace drux
