# drux_library(NAME DEPS...): one static library from every .cpp of the current folder.
# Includes are rooted at src/, so code writes #include "engine/operator.h".
function(drux_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
  target_link_libraries(drux_all INTERFACE ${name})
endfunction()

# drux_test_dir(NAME LABEL LIBS...): one GoogleTest executable from every .cpp of the
# current tests/ folder, registered with CTest under the label. GL tests (label gl) are registered
# a second time as gles.<test> with DRUX_GLES=1: the same tests, with the same tolerances, on the
# OpenGL ES 3 back end (label gles, which ctest -L gl also selects).
function(drux_test_dir name label)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/common/test_environment.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    DRUX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DRUX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(label STREQUAL "gl")
    drux_test_on_gles(${name})
  endif()
endfunction()

# drux_test_on_gles(NAME): the tests of NAME once more as gles.<test>, with DRUX_GLES=1 (the
# players and tools they start inherit it), labelled gles. (One label: discovery passes a list
# of labels on as separate words.)
function(drux_test_on_gles name)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "gles."
    TEST_LIST ${name}_gles_tests
    PROPERTIES LABELS gles ENVIRONMENT "DRUX_GLES=1"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# The whole test program `name` once more for each work pool size given after the label: results
# must not depend on how many threads share a loop.
function(drux_test_on_pools name label)
  foreach(_threads ${ARGN})
    add_test(NAME ${name}_threads_${_threads} COMMAND ${name})
    set_tests_properties(${name}_threads_${_threads} PROPERTIES LABELS ${label}
      ENVIRONMENT "DRUX_THREADS=${_threads};SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()
