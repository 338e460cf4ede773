// png_file - KImage to and from PNG files (screenshots, golden images, druxtool's renders).
#pragma once

#include <string>

#include "foundation/image.h"

namespace drux {

bool WritePng(const std::string& path, const KImage& image, std::string* error = nullptr);
// Any PNG, expanded to 8-bit RGBA.
bool ReadPng(const std::string& path, KImage& image, std::string* error = nullptr);

}  // namespace drux
