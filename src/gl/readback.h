// readback - the picture of the bound frame buffer, read back for screenshots and tests.
#pragma once

#include "foundation/image.h"

namespace drux {

// The current read buffer of the bound frame buffer, lower-left origin turned top-down. With
// `opaque` alpha becomes 255: what the window shows, which ignores alpha (clears to a colour of
// alpha 0 leave 0 wherever nothing is drawn).
KImage ReadFramebuffer(int width, int height, bool opaque = false);

}  // namespace drux
