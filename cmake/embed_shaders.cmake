# embed_shaders - script mode (cmake -P): writes OUTPUT, a C++ file holding every SHADER_DIR/*.txt
# as a zero-terminated byte array, and the table FallbackShaderText (render/shader_program.h)
# reads. Bytes rather than string literals, so no shader text can break the C++ syntax.
file(GLOB _files RELATIVE ${SHADER_DIR} ${SHADER_DIR}/*.txt)
list(SORT _files)
set(_arrays "")
set(_rows "")
set(_i 0)
foreach(f IN LISTS _files)
  file(READ ${SHADER_DIR}/${f} _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(APPEND _arrays "const unsigned char kText${_i}[] = {${_bytes}0x00};\n")
  string(APPEND _rows "    {\"${f}\", reinterpret_cast<const char*>(kText${_i})},\n")
  math(EXPR _i "${_i} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// shader_sources - generated from shaders/ by cmake/embed_shaders.cmake; do not edit.
#include <cstring>
#include <string_view>

#include \"render/shader_program.h\"

namespace drux {
namespace {
${_arrays}
struct KEmbeddedShader {
  const char* name;
  const char* text;
};
const KEmbeddedShader kShaders[] = {
${_rows}};
}  // namespace

const char* FallbackShaderText(std::string_view fileName) {
  for (const KEmbeddedShader& s : kShaders) {
    if (fileName == s.name) return s.text;
  }
  return nullptr;
}

}  // namespace drux
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
