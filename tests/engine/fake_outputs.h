// fake_outputs - counting stand-ins for the output objects, so the engine is tested alone.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/operator.h"
#include "engine/output.h"

namespace drux::test {

struct FakeBitmap : KOutputObject {
  int64_t side = 256;
};
struct FakeObjects : KOutputObject {
  bool inputChanged = false;
};
struct FakeGeneric : KOutputObject {};

struct FakeBitmapFactory : KBitmapFactory {
  int created = 0;
  std::unique_ptr<KOutputObject> Create() override {
    ++created;
    return std::make_unique<FakeBitmap>();
  }
  int64_t Side(const KOutputObject& b) const override {
    return static_cast<const FakeBitmap&>(b).side;
  }
  void Resize(KOutputObject& b, int64_t side) override { static_cast<FakeBitmap&>(b).side = side; }
};

struct FakeObjectFactory : KObjectListFactory {
  std::unique_ptr<KOutputObject> Create() override { return std::make_unique<FakeObjects>(); }
  void MarkInputs(KOutputObject& l, bool changed) override {
    static_cast<FakeObjects&>(l).inputChanged = changed;
  }
};

struct FakeGenericFactory : KOutputFactory {
  std::unique_ptr<KOutputObject> Create() override { return std::make_unique<FakeGeneric>(); }
};

// What each execution saw, per operator.
struct ExecRecord {
  int runs = 0;
  int bitmapInputs = 0;
  int objectInputs = 0;
  int textureInputs = 0;
  std::vector<int64_t> bitmapSides;
  std::string text;
  std::vector<uint64_t> textRevisions;  // KExecContext::textRevision of every execution
  // The output pointers: bitmap, texture, objects, light, scene.
  std::array<const KOutputObject*, 5> outputs{};
};
std::map<const KOperator*, ExecRecord>& Records();

// Binds a recording routine to every class position and installs the fake factories.
void InstallFakes();

// An operator graph owned by the test.
struct Graph {
  std::vector<std::unique_ptr<KOperator>> ops;
  KOperator* Add(const char* className) {
    ops.push_back(std::make_unique<KOperator>(ClassTable()[FindClass(className)]));
    return ops.back().get();
  }
  void Finish() {
    for (auto& op : ops) op->UpdateAnimated();
  }
};

}  // namespace drux::test
