// table_files_test - the program table read from a shaders folder: numbered files by slot, the
// compiled-in text for a pair with a missing file, a broken file reported and its slot left
// without a program; the super-shader pair read again at every rebuild.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "render/shader.h"
#include "render/shader_program.h"
#include "render/super_shader.h"
#include "shader_gl_util.h"

namespace drux {
namespace {

using namespace drux::test;
namespace fs = std::filesystem;

struct TempShaderDir {
  fs::path path;
  TempShaderDir() {
    path = fs::temp_directory_path() / ("drux-shaders-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempShaderDir() { fs::remove_all(path); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
  }
  std::string Dir() const { return path.string() + "/"; }
};

const char* kVertex = "void main() { gl_Position = ftransform(); }\n";

TEST_F(ShaderGL, TableReadsNumberedFilesAndFallsBackPerPair) {
  TempShaderDir dir;
  // Slot 5: its own pair, recognisable by a uniform the shipped one lacks.
  dir.Write("v06.txt", kVertex);
  dir.Write("p06.txt", "uniform vec4 marker;\nvoid main() { gl_FragColor = marker; }\n");
  // Slot 0: the fragment file is missing, so the compiled-in pair is used.
  dir.Write("v01.txt", kVertex);
  // Slot 25: both files there, the fragment broken: reported, no program.
  dir.Write("postpro_v06.txt", kVertex);
  dir.Write("postpro_p06.txt", "void main() { gl_FragColor = nonsense; }\n");
  // Slots 42..44 share one vertex file.
  dir.Write("vresize.txt", kVertex);
  dir.Write("presize2.txt", "uniform vec4 marker;\nvoid main() { gl_FragColor = marker * 0.5; }\n");

  CapturedMessages messages;
  LoadShaderTableFrom(dir.Dir());
  auto& table = ShaderPrograms();
  EXPECT_GE(table[5].Location("marker"), 0);
  EXPECT_TRUE(table[0].linked);
  EXPECT_LT(table[0].Location("marker"), 0);
  EXPECT_FALSE(table[25].linked);
  EXPECT_EQ(table[25].program, 0u);
  EXPECT_GE(table[43].Location("marker"), 0);
  EXPECT_TRUE(table[42].linked);  // presize1 missing: compiled-in pair
  EXPECT_NE(messages.text.find("Fragment Shader Compile Error:\n"), std::string::npos);
  EXPECT_NE(messages.text.find(dir.Dir() + "p01.txt failed to load.\n"), std::string::npos);

  // A KShader on the broken slot draws with no program.
  KShader s;
  s.programSlot = 25;
  s.Apply(0);
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  s.Unapply();

  LoadShaderTableFrom("/nonexistent-drux-shaders/");  // back to the compiled-in set
  EXPECT_TRUE(table[25].linked);
  EXPECT_LT(table[5].Location("marker"), 0);
}

// A pair a compatibility context compiles but that has no GLSL ES 3.00 form: on the ES back end
// the slot stays without a program (drawn without, as a broken pair is) and each Shader operator
// on it names itself once.
TEST_F(ShaderGL, TableFilesWithoutAnEsFormAreNamedOncePerShaderOperator) {
  TempShaderDir dir;
  dir.Write("v08.txt",
            "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n");
  dir.Write("p08.txt",
            "uniform sampler2DShadow depth;\n"
            "void main() { gl_FragColor = shadow2D(depth, gl_TexCoord[0].stp); }\n");
  CapturedMessages messages;
  LoadShaderTableFrom(dir.Dir());
  auto& table = ShaderPrograms();
  if (!UsingES()) {
    EXPECT_TRUE(table[7].linked) << messages.text;
  } else {
    EXPECT_FALSE(table[7].linked);
    EXPECT_EQ(table[7].untranslatable, "'sampler2DShadow' has no GLSL ES 3.00 form");
    Graph g;
    KOperator* box = g.Add("Box");
    KOperator* shader = g.Add("Shader");
    shader->Link(box);
    SetInt(shader, "Shader", 7);
    messages.text.clear();
    Frame(shader);
    Frame(shader);
    const std::string line = shader->DiagnosticName() +
                             ": program 7 (v08.txt, p08.txt) cannot be translated to GLSL ES 3.00 "
                             "('sampler2DShadow' has no GLSL ES 3.00 form); drawn without it\n";
    const size_t at = messages.text.find(line);
    EXPECT_NE(at, std::string::npos) << messages.text;
    EXPECT_EQ(messages.text.find("cannot be translated", at + line.size()), std::string::npos)
        << messages.text;
  }
  LoadShaderTableFrom("/nonexistent-drux-shaders/");
  EXPECT_TRUE(table[7].linked);
}

TEST_F(ShaderGL, SuperShaderSourcesAreReadAgainAtEveryRebuild) {
  TempShaderDir dir;
  const std::string fragment =
      "uniform int numLights;\nuniform vec3 edited;\n"
      "void main() { gl_FragColor = vec4(edited, float(numLights)); }\n";
  dir.Write("v13.txt", kVertex);
  dir.Write("p13.txt", fragment);
  SetSuperShaderDirectory(dir.Dir());
  KSuperShader s;
  s.Apply(0);
  s.Unapply();
  EXPECT_GE(s.program.Location("edited"), 0);
  // Lines are read one by one, each followed by a newline (the last one included).
  EXPECT_EQ(SuperShaderFragmentSource(), fragment);

  // With one file missing, both texts come from the compiled-in pair at the next rebuild.
  fs::remove(dir.path / "p13.txt");
  KLight light;
  PublishLights({&light}, KMatrix34{});
  s.Apply(0);
  s.Unapply();
  EXPECT_TRUE(s.program.linked);
  EXPECT_LT(s.program.Location("edited"), 0);
  EXPECT_EQ(SuperShaderVertexSource(), FallbackShaderText("v13.txt"));
  SetSuperShaderDirectory("./shaders/");
  LoadSuperShaderSources();
}

}  // namespace
}  // namespace drux
