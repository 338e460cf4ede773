// scopes_test - the GL state scopes put back what they found, also when nested, and leave the
// modelview selected as the drawing code expects.
#include <gtest/gtest.h>

#include "common/gl_fixture.h"
#include "gl/extensions.h"
#include "gl/framebuffer_scope.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"
#include "gl/viewport_scope.h"

namespace drux {
namespace {

// Starts at 0, so a query the context rejects reads as 0 rather than as an uninitialised value.
GLint Integer(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// Each scope puts back the viewport it found when built, not the one the test began with: the
// inner one restores the outer's 0, 0, 16, 16, and the outer one restores 1, 2, 30, 40.
TEST(ViewportScope, NestedScopesPutBackTheViewportEachOneFound) {
  glViewport(1, 2, 30, 40);
  {
    const KViewportScope outer(0, 0, 16, 16);
    // saved() holds x, y, width and height as found before the outer scope set its own rectangle,
    // so index 2 is the earlier width 30.
    EXPECT_EQ(outer.saved()[2], 30);
    {
      // Built with no rectangle, this scope only has to save, and the change it must undo is made
      // by hand on the next line.
      const KViewportScope inner;
      glViewport(5, 5, 8, 8);
    }
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 16);
  }
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 1);
  EXPECT_EQ(vp[1], 2);
  EXPECT_EQ(vp[2], 30);
  EXPECT_EQ(vp[3], 40);
  // Put back the fixture's full-size viewport for the tests that follow on the same context.
  glViewport(0, 0, kGLWidth, kGLHeight);
}

TEST(FramebufferScope, PutsBackTheBindingItReplaced) {
  InitGLExtensions();
  ASSERT_NE(glGenFramebuffersEXT, nullptr);
  GLuint fbo[2] = {0, 0};
  glGenFramebuffersEXT(2, fbo);
  // The binding outside any scope is read rather than assumed, so the last check holds whatever
  // the fixture had bound.
  const GLint window = Integer(GL_FRAMEBUFFER_BINDING_EXT);
  {
    const KFramebufferScope outer(fbo[0]);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(fbo[0]));
    {
      const KFramebufferScope inner(fbo[1]);
      // The inner scope reports the binding it replaced, which is the outer scope's object, not
      // the window's.
      EXPECT_EQ(inner.saved(), fbo[0]);
      EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(fbo[1]));
    }
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(fbo[0]));
  }
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING_EXT), window);
  glDeleteFramebuffersEXT(2, fbo);
}

TEST(MatrixScopes, RestoreStackDepthsAndMatricesAndSelectTheModelview) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(3, 3, 3);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  // Both depths are taken after known matrices are loaded, so the checks after the block compare
  // both depth and contents.
  const GLint projectionDepth = Integer(GL_PROJECTION_STACK_DEPTH);
  const GLint modelviewDepth = Integer(GL_MODELVIEW_STACK_DEPTH);
  {
    // The orthographic scope loads a 0..100 by 0..50 projection, so the x and y scales are 2 /
    // (right - left) = 0.02 and 2 / (top - bottom) = 0.04, and it hands back with the modelview
    // selected.
    const KOrthoProjection pixels(0, 100, 0, 50, -1, 1);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_FLOAT_EQ(p[0], 2.0f / 100);
    EXPECT_FLOAT_EQ(p[5], 2.0f / 50);
    // The pushed transform multiplies onto translate(1, 2, 3), so x in m[12] becomes 1 + 10 = 11
    // and the stack grows by one.
    const KPushMatrix placed(KMatrix34::Translation(10, 0, 0));
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], 11);
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), modelviewDepth + 1);
    // The overlay pushes the projection a second time, hence +2 with the orthographic scope; the
    // three scopes end in reverse order at the closing brace.
    const KOverlay2D overlay(false);
    EXPECT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), projectionDepth + 2);
  }
  EXPECT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), projectionDepth);
  EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
  GLfloat p[16], m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // 3 is the glScalef and 1 the glTranslatef from before the block, so both matrices came back
  // intact.
  EXPECT_FLOAT_EQ(p[0], 3);
  EXPECT_FLOAT_EQ(m[12], 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

TEST(MatrixScopes, ModeScopeSelectsWhateverWasSelectedBefore) {
  // Each start mode is selected, then the scope's body switches to the texture matrix; after the
  // scope only the start mode may be selected again.
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
    glMatrixMode(mode);
    {
      const KMatrixModeScope keep;
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
    }
    EXPECT_EQ(Integer(GL_MATRIX_MODE), static_cast<GLint>(mode));
  }
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace
}  // namespace drux
