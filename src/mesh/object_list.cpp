// object_list - see object_list.h.
#include "mesh/object_list.h"

#include <vector>

namespace drux {

KObjectList::~KObjectList() {
  Clear();
}

void KObjectList::Clear() {
  objects.DestroyAll();
}

void KObjectList::Append(std::unique_ptr<KBaseObject> object) {
  // A null pointer is ignored; otherwise the list takes ownership.
  if (object) objects.PushBack(object.release());
}

void KObjectList::RemoveAt(int i) {
  KBaseObject* o = objects.At(i);
  if (!o) return;
  // Removed from the list before deletion so the list never holds a freed pointer.
  objects.Remove(o);
  delete o;
}

// A shorter source clears this list so every position is rebuilt; otherwise existing objects are
// kept and only those whose kind differs are replaced. Example: 2 here, 3 in source with matching
// kinds: objects 0 and 1 are copied into, object 2 is created.
void KObjectList::SyncFrom(const KObjectList& source, uint32_t mask) {
  if (&source == this) return;
  if (source.size() < size()) Clear();
  for (int i = 0; i < source.size(); ++i) {
    const KBaseObject* src = source.At(i);
    KBaseObject* mine = At(i);
    if (!mine || mine->kind != src->kind) {
      std::unique_ptr<KBaseObject> made = CreateObjectOfKind(src->kind);
      if (!made) break;  // a kind nobody can make: the mirror ends here
      if (mine) {
        // Same position, new object of the source's kind.
        std::vector<KBaseObject*> keep(objects.begin(), objects.end());
        delete keep[static_cast<size_t>(i)];
        keep[static_cast<size_t>(i)] = made.release();
        objects.Clear();
        for (KBaseObject* o : keep) objects.PushBack(o);
      } else {
        objects.PushBack(made.release());
      }
      // Re-read because the old object was deleted or did not exist.
      mine = At(i);
    }
    src->CopyTo(mine, mask);
  }
}

void KObjectList::AppendCopies(const KObjectList& source) {
  for (const KBaseObject* src : source.objects) {
    std::unique_ptr<KBaseObject> made = CreateObjectOfKind(src->kind);
    // Objects whose kind cannot be created are skipped, so fewer copies than source objects may be
    // appended.
    if (!made) continue;
    src->CopyTo(made.get(), kCopyAll);
    objects.PushBack(made.release());
  }
}

void KObjectList::CollapseAll(std::span<const KObjectList* const> others) {
  KBaseObject* first = At(0);
  if (!first || !first->IsMesh()) return;
  std::vector<KObject*> meshes;
  for (KBaseObject* o : objects)
    if (o->IsMesh()) meshes.push_back(static_cast<KObject*>(o));
  for (const KObjectList* l : others) {
    // Null lists and this list itself are skipped so no mesh is gathered twice.
    if (!l || l == this) continue;
    for (KBaseObject* o : l->objects)
      if (o->IsMesh()) meshes.push_back(static_cast<KObject*>(o));
  }
  // The first object is in `meshes` too; afterwards every other object of this list, mesh or not,
  // is destroyed, while the other lists keep theirs.
  static_cast<KObject*>(first)->CollapseInto(meshes);
  while (size() > 1) RemoveAt(1);
}

const KObjectTransform* KObjectList::BaseFor(const KObjectList* baseList, int i) const {
  if (!baseList || baseList->empty()) return nullptr;
  // Example: a base of 1 object gives every object its transform; 3 against 3 pairs by index; 2
  // against 3 falls back to base object 0.
  const KBaseObject* b = baseList->size() == size() ? baseList->At(i) : baseList->At(0);
  return b ? &b->transform : nullptr;
}

void KObjectList::SetTransform(const KVector3& position, const KVector3& rotation,
                               const KVector3& scale, const KVector3& pivot,
                               const KObjectList* baseList) {
  for (int i = 0; i < size(); ++i)
    At(i)->SetTransform(position, rotation, scale, pivot, BaseFor(baseList, i));
}

void KObjectList::SetTransformMatrix(const KMatrix34& m, const KObjectList* baseList) {
  for (int i = 0; i < size(); ++i) At(i)->SetTransformMatrix(m, BaseFor(baseList, i));
}

void KObjectList::SetInputChanged(bool value) {
  for (KBaseObject* o : objects) o->inputChanged = value;
}

void KObjectList::SetFullCopyPending(bool value) {
  for (KBaseObject* o : objects) o->fullCopyPending = value;
}

namespace {
class MeshListFactory final : public KObjectListFactory {
 public:
  std::unique_ptr<KOutputObject> Create() override { return std::make_unique<KObjectList>(); }
  // Sets every object's input flag to the given value and clears pending full copies.
  void MarkInputs(KOutputObject& list, bool inputsChanged) override {
    auto& l = static_cast<KObjectList&>(list);
    l.SetInputChanged(inputsChanged);
    l.SetFullCopyPending(false);
  }
};
}  // namespace

KObjectListFactory& MeshObjectListFactory() {
  // One instance, built on first call and shared by all callers.
  static MeshListFactory factory;
  return factory;
}

}  // namespace drux
