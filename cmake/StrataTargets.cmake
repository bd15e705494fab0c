# Helpers shared by every folder's CMakeLists.

# Runs a program on a virtual X display of its own (Xvfb, 1920x1080x24), one per run.
set(STRATA_DISPLAY_WRAPPER ${CMAKE_CURRENT_LIST_DIR}/../tests/support/run_with_display.sh)

# strata_library(NAME SOURCES... [DEPS ...]) : a static library rooted at src/.
function(strata_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# strata_test(NAME SOURCES... [DEPS ...] [LABELS ...] [WRAPPER cmd...])
# A GoogleTest program whose cases are registered with CTest one by one; WRAPPER runs each case
# (STRATA_DISPLAY_WRAPPER for rendered programs).
function(strata_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  set(props ENVIRONMENT "STRATA_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_WRAPPER)
    # Rendered programs: each case runs on a virtual display of its own (the wrapper starts one
    # per run), and still shows as its own CTest entry, so a skipped case is seen as skipped.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_WRAPPER}")
  endif()
  # Case names only (their generated suffixes), never the parameter bytes that change each run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." NO_PRETTY_VALUES
    PROPERTIES ${props})
endfunction()
