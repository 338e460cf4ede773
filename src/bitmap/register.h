// register - binds the bitmap operators' execute routines and the bitmap output factory.
#pragma once

namespace drux {

// Binds every bitmap class by name and installs the KBitmap factory. Safe to call again.
void RegisterBitmapOperators();

}  // namespace drux
