# shader_sources - compiles the GLSL set of shaders/ into the player as the fallback texts of the
# program table, so the player works from any directory. shaders/ is the one source: the C++ file
# is generated into the build tree whenever a shader changes. Included by src/render.
file(GLOB _drux_shader_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/shaders/*.txt)
set(_drux_shader_cpp ${PROJECT_BINARY_DIR}/generated/shader_sources.cpp)
add_custom_command(
  OUTPUT ${_drux_shader_cpp}
  COMMAND ${CMAKE_COMMAND} -DSHADER_DIR=${PROJECT_SOURCE_DIR}/shaders -DOUTPUT=${_drux_shader_cpp}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_shaders.cmake
  DEPENDS ${_drux_shader_files} ${PROJECT_SOURCE_DIR}/cmake/embed_shaders.cmake
  COMMENT "Embedding shaders/ as fallback sources"
  VERBATIM)
target_sources(drux_render PRIVATE ${_drux_shader_cpp})
