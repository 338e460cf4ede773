// output - the output kinds and the factories through which the engine makes output objects.
//
// The engine never names KBitmap, KObjectList and friends: each subsystem registers one
// factory for its kind at start-up (Register*Operators), so the engine is tested with fakes
// and links without the subsystems that produce the objects.
#pragma once

#include <cstdint>
#include <memory>

namespace drux {

enum KOutputKind : int32_t {
  kOutputLoad = -1,
  kOutputSave = 0,
  kOutputTexture = 1,
  kOutputRender = 8,
  kOutputBitmap = 16,
  kOutputScene = 32,
  kOutputObjects = 128,
  kOutputLight = 256,
};

enum KOutputLifetime : int32_t { kLifetimeKeep = 1, kLifetimeReplace = 2 };

// Base of every cached output object (KBitmap, KTexture, KObjectList, KLight, KScene).
class KOutputObject {
 public:
  virtual ~KOutputObject() = default;
};

class KOutputFactory {
 public:
  virtual ~KOutputFactory() = default;
  virtual std::unique_ptr<KOutputObject> Create() = 0;
  // Replaces an output for a new execution. The result must be indistinguishable from a fresh
  // Create(); a factory may override this to keep large buffers (pixel blocks) alive.
  virtual std::unique_ptr<KOutputObject> Renew(std::unique_ptr<KOutputObject> old) {
    old.reset();
    return Create();
  }
};

// Bitmap inputs are brought to one side before an execute routine sees them.
class KBitmapFactory : public KOutputFactory {
 public:
  virtual int64_t Side(const KOutputObject& bitmap) const = 0;
  virtual void Resize(KOutputObject& bitmap, int64_t side) = 0;
};

// Object lists learn before each execution whether their inputs changed.
class KObjectListFactory : public KOutputFactory {
 public:
  // Sets inputChanged of every object to inputsChanged and clears fullCopyPending.
  virtual void MarkInputs(KOutputObject& list, bool inputsChanged) = 0;
};

// Not owned; a kind with no factory gets no output object (its routine sees null).
void SetBitmapFactory(KBitmapFactory* f);
void SetObjectListFactory(KObjectListFactory* f);
void SetOutputFactory(int32_t kind, KOutputFactory* f);  // texture, light, scene
KOutputFactory* OutputFactory(int32_t kind);
KBitmapFactory* BitmapFactory();
KObjectListFactory* ObjectListFactory();

}  // namespace drux
