// object_list - KObjectList, the owning list of scene objects that object operators output.
//
// The list is an operator's persistent output: the engine creates it once (through the factory
// registered by RegisterMeshOperators) and keeps it; modifiers refresh it from their input with
// SyncFrom and a copy mask, then broadcast one operation to every object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/output.h"
#include "foundation/ptr_list.h"
#include "mesh/object.h"

namespace drux {

class KObjectList : public KOutputObject {
 public:
  KObjectList() = default;
  ~KObjectList() override;
  KObjectList(const KObjectList&) = delete;
  KObjectList& operator=(const KObjectList&) = delete;

  KPtrList<KBaseObject> objects;  // owned
  KBounds bounds;                 // not maintained here

  int size() const { return objects.size(); }
  bool empty() const { return objects.empty(); }
  KBaseObject* At(int i) const { return objects.At(i); }

  void Clear();
  void Append(std::unique_ptr<KBaseObject> object);
  // Mirrors `source` object by object and copies each into its counterpart by the mask.
  void SyncFrom(const KObjectList& source, uint32_t mask);
  // Appends complete copies (mask 7) of every object of `source`.
  void AppendCopies(const KObjectList& source);
  // Merges every mesh of this list and of `others` into the first object (if it is a mesh).
  void CollapseAll(std::span<const KObjectList* const> others);
  // Removes and destroys object i.
  void RemoveAt(int i);

  template <typename F>
  void Broadcast(F&& f) {
    for (KBaseObject* o : objects) f(*o);
  }
  // Transform broadcasts with an optional base list: object i takes object i's transform of the
  // base list when both lists have the same length, else the transform of its object 0.
  void SetTransform(const KVector3& position, const KVector3& rotation, const KVector3& scale,
                    const KVector3& pivot, const KObjectList* baseList);
  void SetTransformMatrix(const KMatrix34& m, const KObjectList* baseList);
  void SetInputChanged(bool value);
  void SetFullCopyPending(bool value);

 private:
  const KObjectTransform* BaseFor(const KObjectList* baseList, int i) const;
};

// The factory the engine uses for object outputs (installed by RegisterMeshOperators).
KObjectListFactory& MeshObjectListFactory();

}  // namespace drux
