# drux_library(NAME DEPS...): one static library from every .cpp of the current folder.
# Includes are rooted at src/, so code writes #include "engine/operator.h".
function(drux_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_src)
    add_library(${name} STATIC ${_src})
    set(_vis PUBLIC)
  else()
    # A folder with headers only so far.
    add_library(${name} INTERFACE)
    set(_vis INTERFACE)
  endif()
  target_include_directories(${name} ${_vis} ${PROJECT_SOURCE_DIR}/src)
  if(ARGN)
    target_link_libraries(${name} ${_vis} ${ARGN})
  endif()
  target_link_libraries(drux_all INTERFACE ${name})
endfunction()

# drux_test_dir(NAME LABEL LIBS...): one GoogleTest executable from every .cpp of the
# current tests/ folder, registered with CTest under the label.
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
endfunction()
