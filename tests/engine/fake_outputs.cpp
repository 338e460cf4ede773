// fake_outputs - see fake_outputs.h.
#include "engine/fake_outputs.h"

namespace drux::test {

// A function-local static shared by every test; InstallFakes clears it, and the Evaluation fixture
// calls InstallFakes before each test.
std::map<const KOperator*, ExecRecord>& Records() {
  static std::map<const KOperator*, ExecRecord> records;
  return records;
}

namespace {
// Bound as the execute routine of every class. Counts and bitmap sides are overwritten on each
// run, while textRevisions keeps one entry per run.
void Record() {
  KExecContext& ctx = ExecContext();
  ExecRecord& r = Records()[ctx.op];
  ++r.runs;
  r.bitmapInputs = static_cast<int>(ctx.bitmapInputs.size());
  r.objectInputs = static_cast<int>(ctx.objectInputs.size());
  r.textureInputs = static_cast<int>(ctx.textureInputs.size());
  r.bitmapSides.clear();
  for (KOutputObject* b : ctx.bitmapInputs)
    r.bitmapSides.push_back(static_cast<FakeBitmap*>(b)->side);
  r.text = std::string(ctx.String());
  r.textRevisions.push_back(ctx.textRevision);
  r.outputs = {ctx.outputBitmap, ctx.outputTexture, ctx.outputObjects, ctx.outputLight,
               ctx.outputScene};
}
}  // namespace

// The factories are statics, so the pointers handed to the engine stay valid after this returns.
void InstallFakes() {
  static FakeBitmapFactory bitmaps;
  static FakeObjectFactory objects;
  static FakeGenericFactory generic;
  SetBitmapFactory(&bitmaps);
  SetObjectListFactory(&objects);
  for (int32_t kind : {kOutputTexture, kOutputLight, kOutputScene})
    SetOutputFactory(kind, &generic);
  for (int i = 1; i <= kClassCount; ++i) ReplaceExecuteRoutine(i, &Record);
  Records().clear();
}

}  // namespace drux::test
