// output - the per-kind output factories.
#include "engine/output.h"

namespace drux {

namespace {
// One pointer per kind, not owned; each starts null, so a kind that was never registered reads
// back as null.
struct Factories {
  KBitmapFactory* bitmap = nullptr;
  KObjectListFactory* objects = nullptr;
  KOutputFactory* texture = nullptr;
  KOutputFactory* light = nullptr;
  KOutputFactory* scene = nullptr;
};
// A function-local static is built on its first call, so a setter run from another file's start-up
// code never finds it unbuilt.
Factories& All() {
  static Factories f;
  return f;
}
}  // namespace

void SetBitmapFactory(KBitmapFactory* f) {
  All().bitmap = f;
}
void SetObjectListFactory(KObjectListFactory* f) {
  All().objects = f;
}

void SetOutputFactory(int32_t kind, KOutputFactory* f) {
  switch (kind) {
    case kOutputTexture:
      All().texture = f;
      break;
    case kOutputLight:
      All().light = f;
      break;
    case kOutputScene:
      All().scene = f;
      break;
    // Bitmap and object-list kinds are ignored here and are stored only by their typed setters;
    // load, save and render have no field in Factories.
    default:
      break;
  }
}

KOutputFactory* OutputFactory(int32_t kind) {
  switch (kind) {
    case kOutputBitmap:
      return All().bitmap;
    case kOutputObjects:
      return All().objects;
    case kOutputTexture:
      return All().texture;
    case kOutputLight:
      return All().light;
    case kOutputScene:
      return All().scene;
    default:
      return nullptr;
  }
}

KBitmapFactory* BitmapFactory() {
  return All().bitmap;
}
KObjectListFactory* ObjectListFactory() {
  return All().objects;
}

}  // namespace drux
