// shader_gl_util - helpers of the shader and render-target GL tests: the suite's fixture, texture
// read-back and upload, a captured diagnostics sink, and a small scene (a sphere, lights, a
// camera) drawn the way the player draws it. Operators run through common/op_harness.h.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/png_file.h"
#include "bitmap/texture.h"
#include "common/gl_fixture.h"
#include "common/op_harness.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/operator.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/queries.h"
#include "gl/readback.h"
#include "operators/register_all.h"
#include "render/camera.h"
#include "render/core/light.h"
#include "render/core/material.h"
#include "render/scene.h"
#include "render/super_shader.h"

namespace drux::test {

// The used part of a 2D texture (its width x height), top row first.
inline KImage TextureImage(const KTexture& t) {
  GLint sw = 0, sh = 0;
  glBindTexture(GL_TEXTURE_2D, t.glName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &sh);
  std::vector<uint8_t> px(static_cast<size_t>(sw) * sh * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  KImage img;
  img.width = std::min(t.width, static_cast<int>(sw));
  img.height = std::min(t.height, static_cast<int>(sh));
  img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* src = &px[(static_cast<size_t>(img.height - 1 - y) * sw) * 4];
    std::memcpy(&img.rgba[static_cast<size_t>(y) * img.width * 4], src,
                static_cast<size_t>(img.width) * 4);
  }
  return img;
}

// A texture of known 8-bit pixels (top row first), uploaded as the texture operators do (the
// upload turns the rows over into GL order itself).
inline void UploadPixels(KTexture& t, int w, int h, const std::vector<uint8_t>& topFirst) {
  t.upload2D(w, h, GL_RGBA, GL_UNSIGNED_BYTE, false, false, topFirst.data(), 0, false);
  t.mappingChannel = 1;
}

// Writes a picture for a person to look at, only when DRUX_KEEP_PICTURES=1, under a folder of
// this process's own (<build>/pictures-<pid>/), so parallel runs never share a path.
inline void KeepPicture(const std::string& name, const KImage& image) {
  const char* keep = std::getenv("DRUX_KEEP_PICTURES");
  if (keep == nullptr || std::string(keep) != "1") return;
  const std::string dir = std::string(DRUX_BINARY_DIR) + "/pictures-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  WritePng(dir + "/" + name + ".png", image);
}

// Collects what PrintMessage prints for as long as it lives.
struct CapturedMessages {
  std::string text;
  CapturedMessages() {
    SetMessageSink([this](std::string_view s) { text.append(s); });
  }
  ~CapturedMessages() { SetMessageSink({}); }
};

class ShaderGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterAllOperators();
  }
  void TearDown() override {
    PublishLights({}, KMatrix34{});
    GLTest::TearDown();
  }
};

// A sphere of radius 1 at the origin.
inline KOperator* AddSphere(Graph& g) {
  KOperator* s = g.Add("Shape");
  SetInt(s, "TessX", 40);
  SetInt(s, "TessY", 40);
  SetInt(s, "Type", 3);
  return s;
}

// A positioned light of one colour.
inline KOperator* AddLight(Graph& g, float x, float y, float z, uint32_t diffuse) {
  KOperator* l = g.Add("Light local");
  SetVector(l, "Position", x, y, z);
  SetColor(l, "Diffuse", diffuse);
  return l;
}

// The player's way of drawing a scene: camera at (0, -4, 0) looking along +Y, then the scene
// (which publishes its lights for the super shader).
inline void DrawSceneDirect(KScene& scene, float clearGrey = 0.1f) {
  glClearColor(clearGrey, clearGrey, clearGrey, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  KCamera cam;
  cam.Set(KVector3{0, -4, 0}, KVector3{0, 0, 0});
  cam.fov = 60;
  cam.zNear = 0.1f;
  cam.zFar = 200;
  cam.Apply();
  scene.camera = cam;
  scene.Render();
}

}  // namespace drux::test
