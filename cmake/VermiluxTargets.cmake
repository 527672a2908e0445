# SPDX-License-Identifier: GPL-3.0-or-later
# vl_test(NAME SOURCES... LIBS...): a GoogleTest binary registered with CTest test by test.
# Widget tests link vl_gui_test_main, which creates the QApplication offscreen. A parameterised
# test is named by its name generator, never by a dump of its parameter.
function(vl_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VL_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
endfunction()
