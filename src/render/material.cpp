// material - KMaterial::Apply/Unapply/CopyFrom and UnlitMaterial.
#include "render/material.h"

#include <GL/gl.h>

namespace drux {

// The diffuse goes in as the current colour. Lit draws take it through colour tracking of
// GL_DIFFUSE, enabled below, and unlit draws are coloured by it directly, so both branches rely on
// this one call.
void KMaterial::Apply(int pass) {
  glColor4f(diffuse.x, diffuse.y, diffuse.z, diffuse.w);
  if (lightMode > 0) {
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    const float amb[4] = {ambient.x, ambient.y, ambient.z, ambient.w};
    const float spec[4] = {specular.x, specular.y, specular.z, specular.w};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<float>(specularExponent));
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
  }
  // Only lightMode 1 is flat; 0, 2 and any other value shade smoothly.
  glShadeModel(lightMode == 1 ? GL_FLAT : GL_SMOOTH);
  // On a pass above 0, a blend of 0 becomes additive, so later light passes add onto the first.
  KRenderState::Apply(pass);
  // Texture slots are bound last, after the lighting and render state are set.
  bindAll();
}

// Meant to follow Apply after the draw; it leaves GL in the neutral state that draws without a
// material expect.
void KMaterial::Unapply() {
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glShadeModel(GL_SMOOTH);
  glColor4f(1, 1, 1, 1);
  KRenderState::Reset();
  unbindAll();
}

// Copying onto itself is skipped. Otherwise it copies the texture slots, then the render-state
// base, then the lighting fields.
void KMaterial::CopyFrom(const KMaterial& other) {
  if (&other == this) return;
  copyFrom(other);
  static_cast<KRenderState&>(*this) = other;
  ambient = other.ambient;
  diffuse = other.diffuse;
  specular = other.specular;
  specularExponent = other.specularExponent;
  lightMode = other.lightMode;
}

// Every other field keeps its default, including the default render state (depth test on, back
// faces culled, no blending).
KMaterial UnlitMaterial(const KVector4& rgba) {
  KMaterial m;
  m.lightMode = 0;
  m.diffuse = rgba;
  return m;
}

}  // namespace drux
