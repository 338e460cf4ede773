// shader_tables_test - the pure tables behind shader programs, the super shader, render targets
// and post-processing, checked without a GL context.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bitmap/texture.h"
#include "render/core/light.h"
#include "render/post_process.h"
#include "render/render_target.h"
#include "render/shader.h"
#include "render/shader_program.h"
#include "render/super_shader.h"

namespace drux {
namespace {

// [SECTION] Program slots

TEST(ShaderTables, SlotFileNames) {
  struct Row {
    int slot;
    const char* vertex;
    const char* fragment;
  };
  // Slots 0..19 use v/p with slot + 1 in two digits, slots 20..39 add the postpro_ prefix with
  // slot - 19 (slot 25 gives postpro_v06.txt), 40 and 41 are the two dof pairs, and 42..44 share
  // vresize.txt with presize1..3; 45 and above and negative slots have no file names.
  const Row rows[] = {
      {0, "v01.txt", "p01.txt"},
      {5, "v06.txt", "p06.txt"},
      {19, "v20.txt", "p20.txt"},
      {20, "postpro_v01.txt", "postpro_p01.txt"},
      {25, "postpro_v06.txt", "postpro_p06.txt"},
      {39, "postpro_v20.txt", "postpro_p20.txt"},
      {40, "vdof1.txt", "pdof1.txt"},
      {41, "vdof2.txt", "pdof2.txt"},
      {42, "vresize.txt", "presize1.txt"},
      {43, "vresize.txt", "presize2.txt"},
      {44, "vresize.txt", "presize3.txt"},
      {45, "", ""},
      {49, "", ""},
      {50, "", ""},
      {-1, "", ""},
  };
  for (const Row& r : rows) {
    const KSlotFiles f = ProgramSlotFiles(r.slot);
    EXPECT_EQ(f.vertex, r.vertex) << "slot " << r.slot;
    EXPECT_EQ(f.fragment, r.fragment) << "slot " << r.slot;
  }
}

TEST(ShaderTables, EveryFallbackSlotHasCompiledInTexts) {
  for (int slot = 0; slot < kProgramSlotCount; ++slot) {
    // Compiled-in texts exist for slots 0..12, 20..27 and 40..44 only; a slot counts as present
    // only when it has a vertex name and both of its names have text.
    const bool wanted = slot <= 12 || (slot >= 20 && slot <= 27) || (slot >= 40 && slot <= 44);
    const KSlotFiles f = ProgramSlotFiles(slot);
    const bool present = !f.vertex.empty() && FallbackShaderText(f.vertex) != nullptr &&
                         FallbackShaderText(f.fragment) != nullptr;
    EXPECT_EQ(present, wanted) << "slot " << slot;
  }
  // The super-shader pair carries no version directive: definitions go in front of it.
  for (const char* name : {"v13.txt", "p13.txt"}) {
    const char* text = FallbackShaderText(name);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).find("#version"), std::string::npos) << name;
  }
}

TEST(ShaderTables, SamplersGoToTheKthNonEmptySlot) {
  struct Case {
    bool declared[5];
    std::vector<int> slots;
    bool enough;
    int units[5];
  };
  // Declared samplers take the listed units in order, the k-th declared one getting slots[k];
  // undeclared ones read -1, and a declared one with no unit left makes the call return false
  // while earlier ones keep theirs.
  const Case cases[] = {
      // t0 and t2 declared, textures in slots 1 and 4.
      {{true, false, true, false, false}, {1, 4}, true, {1, -1, 4, -1, -1}},
      // t0 and t1 declared with a single texture: not enough, t0 already set.
      {{true, true, false, false, false}, {3}, false, {3, -1, -1, -1, -1}},
      {{false, false, false, false, false}, {}, true, {-1, -1, -1, -1, -1}},
      {{true, true, true, true, true}, {0, 1, 2, 3, 7}, true, {0, 1, 2, 3, 7}},
      {{false, false, false, false, true}, {}, false, {-1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    // Left uninitialised: the expected -1 entries show AssignSamplers writes all five units,
    // declared or not.
    int units[5];
    EXPECT_EQ(AssignSamplers(c.declared, c.slots.data(), static_cast<int>(c.slots.size()), units),
              c.enough);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(units[i], c.units[i]) << "t" << i;
  }
}

TEST(ShaderTables, CreateShaderOfKind) {
  // Only kinds 1 and 2 create a shader, which reports the kind asked for; kinds 0 and 3 give null.
  EXPECT_EQ(CreateShaderOfKind(1)->kind, 1);
  EXPECT_EQ(CreateShaderOfKind(2)->kind, 2);
  EXPECT_EQ(CreateShaderOfKind(3), nullptr);
  EXPECT_EQ(CreateShaderOfKind(0), nullptr);
}

// [SECTION] Super shader definitions

std::vector<std::string> Lines(const std::string& defines) {
  // Splits on newlines, dropping each newline; a last line without one is reported and left out,
  // and an empty string gives no lines.
  std::vector<std::string> out;
  size_t start = 0;
  while (start < defines.size()) {
    const size_t end = defines.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "every definition ends with a newline";
    if (end == std::string::npos) break;
    out.push_back(defines.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(SuperShaderDefines, LightCountClasses) {
  // Indexed by the number of published lights: none uses the 4-light class, 1 and 2 their own, 3
  // and 4 the 4-light class, 5 to 8 the 8-light class, and 9 is cut to 8 lights by the table.
  const char* expected[10] = {"4", "1", "2", "4", "4", "8", "8", "8", "8", "8"};
  KSuperShader s;
  for (int n = 0; n <= 9; ++n) {
    std::vector<KLight> lights(static_cast<size_t>(n));
    std::vector<KLight*> pointers;
    for (KLight& l : lights) pointers.push_back(&l);
    PublishLights(pointers, KMatrix34{});
    EXPECT_EQ(LightTable().count, std::min(n, 8));
    const auto lines = Lines(s.BuildDefines());
    ASSERT_EQ(lines.size(), 1u) << n;
    EXPECT_EQ(lines[0], std::string("#define SUPERSHADER_") + expected[n] + "LIGHT") << n;
  }
  // Resets the shared light table so later tests start with no lights.
  PublishLights({}, KMatrix34{});
}

TEST(SuperShaderDefines, RoleCombinations) {
  // With no lights published the first define is the 4-light line, which every case checks before
  // its tail.
  PublishLights({}, KMatrix34{});
  KTexture decal, replace, multiply;
  decal.valid = replace.valid = multiply.valid = true;
  // Modes 7, -1 and 1 show up in the defines as DECAL, REPLACE and MULTIPLY.
  decal.envMode = 7;
  replace.envMode = -1;
  multiply.envMode = 1;
  struct Case {
    const char* what;
    void (*set)(KSuperShader&);
    std::vector<std::string> tail;  // after the light line
  };
  const Case cases[] = {
      {"base in empty slot 2",
       [](KSuperShader& s) { s.baseSlot = 2; },
       {"SUPERSHADER_BASETEXTURE", "SUPERSHADER_BASETEXTURE_SLOT2"}},
      {"base decal",
       [](KSuperShader& s) { s.baseSlot = 1; },
       {"SUPERSHADER_BASETEXTURE", "SUPERSHADER_BASETEXTURE_SLOT1",
        "SUPERSHADER_BASETEXTURE_DECAL"}},
      {"screen-space base",
       [](KSuperShader& s) { s.baseSlot = 3, s.baseScreenSpace = true; },
       {"SUPERSHADER_BASETEXTURE", "SUPERSHADER_BASETEXTURE_SCREENSPACE",
        "SUPERSHADER_BASETEXTURE_SLOT3", "SUPERSHADER_BASETEXTURE_REPLACE"}},
      {"fresnel without reflection", [](KSuperShader& s) { s.fresnel = true; }, {}},
      {"reflection with flags",
       [](KSuperShader& s) {
         // Fresnel, clear-coat and coloured flags only appear together with a reflection slot, as
         // the case before shows, and the combine mode of slot 4 comes after them.
         s.reflectionSlot = 4, s.fresnel = s.clearCoat = s.coloredReflection = true;
       },
       {"SUPERSHADER_REFLECTION", "SUPERSHADER_FRESNELREFLECTIONS",
        "SUPERSHADER_CLEARCOATREFLECTIONS", "SUPERSHADER_COLORED_REFLECTION",
        "SUPERSHADER_REFLECTION_MULTIPLY"}},
      {"every role, in order",
       [](KSuperShader& s) {
         // Lines come in a fixed role order (reflection, refraction, base, displace, specular,
         // transparency, bump, flake) whatever order the fields are set in.
         s.reflectionSlot = 1, s.refractionSlot = 3, s.baseSlot = 4, s.displaceSlot = 2;
         // Destination 1 names REFRACTION, while the next case, which leaves it unset, gets BASE;
         // transparency channel 1 names GREEN.
         s.displaceDestination = 1, s.specularSlot = 3, s.transparencySlot = 4;
         s.transparencyChannel = 1, s.bumpSlot = 2, s.flakeSlot = 1;
       },
       {"SUPERSHADER_REFLECTION",
        "SUPERSHADER_REFLECTION_DECAL",
        "SUPERSHADER_REFRACTION",
        "SUPERSHADER_REFRACTIONTEXTURE_SLOT3",
        "SUPERSHADER_REFRACTION_REPLACE",
        "SUPERSHADER_BASETEXTURE",
        "SUPERSHADER_BASETEXTURE_SLOT4",
        "SUPERSHADER_BASETEXTURE_MULTIPLY",
        "SUPERSHADER_DISPLACETEXTURE",
        "SUPERSHADER_DISPLACETEXTURE_SLOT2",
        "SUPERSHADER_DISPLACEDESTINATION_REFRACTION",
        "SUPERSHADER_SPECULARTEXTURE",
        "SUPERSHADER_SPECULARTEXTURE_SLOT3",
        "SUPERSHADER_SPECULARTEXTURE_REPLACE",
        "SUPERSHADER_TRANSPARENCYTEXTURE",
        "SUPERSHADER_TRANSPARENCYTEXTURE_SLOT4",
        "SUPERSHADER_TRANSPARENCYTEXTURE_CHANNEL_GREEN",
        "SUPERSHADER_TRANSPARENCYTEXTURE_MULTIPLY",
        "SUPERSHADER_BUMPTEXTURE",
        "SUPERSHADER_BUMPTEXTURE_SLOT2",
        "SUPERSHADER_FLAKETEXTURE",
        "SUPERSHADER_FLAKETEXTURE_SLOT1"}},
      {"displace to base, other channel",
       [](KSuperShader& s) {
         // Slot 6 holds no texture, so no combine line follows it; channel 9 names ALPHA.
         s.displaceSlot = 1, s.transparencySlot = 6, s.transparencyChannel = 9;
       },
       {"SUPERSHADER_DISPLACETEXTURE", "SUPERSHADER_DISPLACETEXTURE_SLOT1",
        "SUPERSHADER_DISPLACEDESTINATION_BASE", "SUPERSHADER_TRANSPARENCYTEXTURE",
        "SUPERSHADER_TRANSPARENCYTEXTURE_SLOT6", "SUPERSHADER_TRANSPARENCYTEXTURE_CHANNEL_ALPHA"}},
      // Role slots outside 1..8 name no texture slot.
      {"out of range",
       [](KSuperShader& s) { s.bumpSlot = 9, s.flakeSlot = 12, s.baseSlot = -1; },
       {}},
  };
  for (const Case& c : cases) {
    // A fresh shader per case, so only the fields the case sets differ from their defaults.
    KSuperShader s;
    // Slot k reads textures[k - 1]: base slot 1 gets decal's DECAL, slot 3 replace's REPLACE, slot
    // 4 multiply's MULTIPLY, and slot 2, left empty, emits no mode line.
    s.textures[0] = &decal;
    s.textures[2] = &replace;
    s.textures[3] = &multiply;
    c.set(s);
    const auto lines = Lines(s.BuildDefines());
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines[0], "#define SUPERSHADER_4LIGHT") << c.what;
    std::vector<std::string> tail;
    for (size_t i = 1; i < lines.size(); ++i) {
      // rfind from position 0 can only match at the start, making this a prefix test; substr(8)
      // strips the 8 characters of "#define ".
      ASSERT_EQ(lines[i].rfind("#define ", 0), 0u) << lines[i];
      tail.push_back(lines[i].substr(8));
    }
    EXPECT_EQ(tail, c.tail) << c.what;
  }
}

TEST(SuperShaderDefines, CombineModeNames) {
  // Zero and negative modes give REPLACE, 1 to 3 give MULTIPLY, ADD and BLEND, and both 4 and 7
  // give DECAL.
  const std::pair<int, const char*> rows[] = {{-5, "REPLACE"}, {0, "REPLACE"}, {1, "MULTIPLY"},
                                              {2, "ADD"},      {3, "BLEND"},   {4, "DECAL"},
                                              {7, "DECAL"}};
  for (const auto& [blend, name] : rows) EXPECT_STREQ(CombineModeName(blend), name) << blend;
}

// [SECTION] Light publishing

TEST(LightPublishing, EyeSpaceEntries) {
  // View: rotate 90 degrees about z (x -> y), then move by (0, 0, -5).
  KMatrix34 view = KMatrix34::Rotation(90, 0, 0, 1);
  // Elements 9..11 hold the translation.
  view.m[9] = 0, view.m[10] = 0, view.m[11] = -5;
  KLight directional;
  directional.color = {0.5f, 0.25f, 1, 1};
  directional.multiplier = 2;
  directional.attenuation = 0.125f;
  directional.position = {1, 0, 0, 0};
  KLight spot;
  spot.position = {0, 1, 0, 1};
  spot.spotDirection = {0, 0, -1, 0};
  spot.beamAngle = 20;
  spot.cutoffAngle = 25;
  PublishLights({&directional, &spot}, view);
  const KLightTable& t = LightTable();
  ASSERT_EQ(t.count, 2);
  const KLightUniforms& d = t.lights[0];
  // Colour times multiplier in xyz, attenuation in w: 0.5 * 2 = 1, 0.25 * 2 = 0.5, 1 * 2 = 2, then
  // 0.125.
  EXPECT_FLOAT_EQ(d.colorAttenuation.x, 1.0f);
  EXPECT_FLOAT_EQ(d.colorAttenuation.y, 0.5f);
  EXPECT_FLOAT_EQ(d.colorAttenuation.z, 2.0f);
  EXPECT_FLOAT_EQ(d.colorAttenuation.w, 0.125f);
  // The position as a point (translated), the direction without the translation, w = 1.
  EXPECT_NEAR(d.position.x, 0, 1e-6);
  EXPECT_NEAR(d.position.y, 1, 1e-6);
  EXPECT_NEAR(d.position.z, -5, 1e-6);
  EXPECT_EQ(d.position.w, 0);
  EXPECT_NEAR(d.direction.x, 0, 1e-6);
  EXPECT_NEAR(d.direction.y, 1, 1e-6);
  EXPECT_NEAR(d.direction.z, 0, 1e-6);
  EXPECT_EQ(d.direction.w, 1);
  // A light that is not a spotlight reports 180 degrees for both cone angles.
  EXPECT_EQ(d.spotInnerOuter.x, 180);
  EXPECT_EQ(d.spotInnerOuter.y, 180);
  const KLightUniforms& s = t.lights[1];
  // (0, 1, 0) rotates to (-1, 0, 0), then moves to z = -5.
  EXPECT_NEAR(s.position.x, -1, 1e-6);
  EXPECT_NEAR(s.position.y, 0, 1e-6);
  EXPECT_NEAR(s.position.z, -5, 1e-6);
  EXPECT_EQ(s.position.w, 1);
  // A direction along -Z is unchanged by a rotation about z.
  EXPECT_NEAR(s.direction.z, -1, 1e-6);
  EXPECT_EQ(s.direction.w, 0);  // a spotlight is never read as a directional light
  EXPECT_EQ(s.spotInnerOuter.x, 20);
  EXPECT_EQ(s.spotInnerOuter.y, 25);
  PublishLights({}, KMatrix34{});
}

// [SECTION] Render targets

TEST(RenderTargetTables, ResolutionCodes) {
  struct Row {
    int code, w, h;
  };
  // With 1024 x 768 going in, codes 0..5 give 4, 2, 1, 1/2, 1/4 and 1/8 times that size, codes 6
  // to 20 set fixed sizes, and 21, -1 and 99 end at 1024 x 768.
  const Row rows[] = {{0, 4096, 3072},  {1, 2048, 1536}, {2, 1024, 768},  {3, 512, 384},
                      {4, 256, 192},    {5, 128, 96},    {6, 16, 16},     {10, 256, 256},
                      {14, 4096, 4096}, {15, 1280, 480}, {16, 1280, 500}, {17, 1280, 576},
                      {18, 1366, 500},  {19, 1600, 600}, {20, 800, 600},  {21, 1024, 768},
                      {-1, 1024, 768},  {99, 1024, 768}};
  for (const Row& r : rows) {
    int w = 1024, h = 768;
    ApplyResolution(r.code, w, h);
    EXPECT_EQ(w, r.w) << "code " << r.code;
    EXPECT_EQ(h, r.h) << "code " << r.code;
  }
  // Code 5 scales the incoming size: 333 / 8 = 41.6 truncates to 41 and 101 / 8 = 12.6 to 12.
  int w = 333, h = 101;  // truncation
  ApplyResolution(5, w, h);
  EXPECT_EQ(w, 41);
  EXPECT_EQ(h, 12);
}

// [SECTION] Post-processing

TEST(PostTables, CodeHashIsCrc32) {
  EXPECT_EQ(CodeHash("abc"), 0x359A672Fu);
  EXPECT_EQ(CodeHash(""), 0xFFFFFFFFu);  // equals the initial src_hash of -1
  // Against zlib's independent implementation (whose initial value 0xFFFFFFFF starts the register
  // at 0) on a shader-sized text.
  std::string text = "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n";
  // Six doublings give 64 copies of the line.
  for (int i = 0; i < 6; ++i) text += text;
  const auto z = static_cast<uint32_t>(crc32(
      0xFFFFFFFFul, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  EXPECT_EQ(CodeHash(text), z);
  std::string edited = text;
  // A single changed character must change the hash.
  edited[100] = 'x';
  EXPECT_NE(CodeHash(edited), CodeHash(text));
}

TEST(PostTables, BlurSchedule) {
  struct Row {
    float bluriness;
    int iterations;
    float amount;
  };
  // The rows fit iterations = floor(b) + 1 kept within 1..50 and amount = b kept within 0..1, with
  // NaN acting as 0 and infinity as the top.
  const Row rows[] = {{0.5f, 1, 0.5f},
                      {3.2f, 4, 1},
                      {60, 50, 1},
                      {1, 2, 1},
                      {0, 1, 0},
                      {-3, 1, 0},
                      {49.9f, 50, 1},
                      {1e30f, 50, 1},
                      {std::numeric_limits<float>::quiet_NaN(), 1, 0},
                      {std::numeric_limits<float>::infinity(), 50, 1}};
  for (const Row& r : rows) {
    const KBlurSchedule s = BlurSchedule(r.bluriness);
    EXPECT_EQ(s.iterations, r.iterations) << r.bluriness;
    EXPECT_FLOAT_EQ(s.amount, r.amount) << r.bluriness;
  }
  int w = 100, h = 100;
  ShrinkBlurSize(w, h);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(h, 90);
  // Sizes shrink until either side is 8 or less, then stay.
  std::vector<std::pair<int, int>> seen;
  // Height reaches 8 on the third call, after which neither side changes, so the width stays at
  // 29.
  w = 40, h = 12;
  for (int i = 0; i < 6; ++i) {
    ShrinkBlurSize(w, h);
    seen.emplace_back(w, h);
  }
  const std::vector<std::pair<int, int>> expected = {{36, 10}, {32, 9}, {29, 8},
                                                     {29, 8},  {29, 8}, {29, 8}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace drux
