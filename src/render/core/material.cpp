// material - KMaterial::Apply/Unapply/CopyFrom and UnlitMaterial.
#include "render/core/material.h"

#include "gl/gl.h"

namespace drux {

void KMaterial::Apply(int pass) {
  const float rgba[4] = {diffuse.x, diffuse.y, diffuse.z, diffuse.w};
  if (lightMode > 0) {
    glEnable(GL_LIGHTING);
    // The diffuse is also written straight into the material: on Mesa neither enabling tracking
    // nor a colour equal to the current one copies the colour into the material, and the first
    // draw would keep whatever diffuse an earlier glMaterial left.
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    const float amb[4] = {ambient.x, ambient.y, ambient.z, ambient.w};
    const float specularRgba[4] = {specular.x, specular.y, specular.z, specular.w};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specularRgba);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<float>(specularExponent));
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
  }
  glColor4fv(rgba);
  glShadeModel(lightMode == 1 ? GL_FLAT : GL_SMOOTH);
  KRenderState::Apply(pass);
  bindAll();
}

void KMaterial::Unapply() {
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glShadeModel(GL_SMOOTH);
  glColor4f(1, 1, 1, 1);
  KRenderState::Reset();
  unbindAll();
}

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

KMaterial UnlitMaterial(const KVector4& rgba) {
  KMaterial m;
  m.lightMode = 0;
  m.diffuse = rgba;
  return m;
}

}  // namespace drux
