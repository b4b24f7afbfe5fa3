# Helpers for tests, fuzzers and benchmarks.
#
#   qz_add_test(NAME SOURCES ... [LIBS ...] [LABELS label] [PURE] [TSAN]
#               [DEFINITIONS ...] [DEPENDS target...] [TIMEOUT s]
#               [RESOURCE_LOCK name])
#     Fuzz builds skip tests: give definitions and dependencies here rather
#     than on the target afterwards, which would not exist there.
#     A GoogleTest executable registered with ctest. PURE marks a test that
#     needs neither a display nor an outside server (MIDI, JACK); those also
#     run under ASan+UBSan through the `pure_tests` target and the `pure`
#     label. TSAN marks a test of threaded code; those also run under
#     ThreadSanitizer through the `tsan_tests` target and the `tsan` label.
#     RESOURCE_LOCK keeps its tests from running beside other tests holding
#     the same name.
#
#   qz_add_fuzzer(NAME SOURCES ... [LIBS ...] CORPUS DIR)
#     A libFuzzer target (only when QZ_FUZZ is on). ctest replays its kept
#     corpus once (label `fuzz`).

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest as sources for other toolchains: build them with
  # this one. Tests run under the toolchain's emulator (Wine), one ctest
  # entry per executable: discovering the cases would start Wine at build time.
  set(QZ_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QZ_GTEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    target_compile_options(${lib} PRIVATE -w)
  endforeach()
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

define_property(GLOBAL PROPERTY QZ_PURE_TEST_TARGETS
  BRIEF_DOCS "pure-logic test targets" FULL_DOCS "pure-logic test targets")
define_property(GLOBAL PROPERTY QZ_TSAN_TEST_TARGETS
  BRIEF_DOCS "threaded test targets" FULL_DOCS "threaded test targets")
define_property(GLOBAL PROPERTY QZ_FUZZ_TARGETS
  BRIEF_DOCS "fuzz targets" FULL_DOCS "fuzz targets")

function(qz_add_test name)
  cmake_parse_arguments(T "PURE;TSAN" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS" ${ARGN})
  if(QZ_FUZZ OR NOT QZ_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  # One label only: test discovery cannot carry a list of labels. ctest -L
  # takes a regular expression, so "unit-pure-tsan" answers to -L unit,
  # -L pure and -L tsan.
  list(GET labels 0 labels)
  if(T_PURE)
    set(labels "${labels}-pure")
    set_property(GLOBAL APPEND PROPERTY QZ_PURE_TEST_TARGETS ${name})
  endif()
  if(T_TSAN)
    set(labels "${labels}-tsan")
    set_property(GLOBAL APPEND PROPERTY QZ_TSAN_TEST_TARGETS ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "windows" TIMEOUT ${T_TIMEOUT})
    if(T_RESOURCE_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    return()
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()

# qz_add_scaled_gui_tests(NAME EXECUTABLE [SCREEN FILE] [TIMEOUT s] [TSAN]
#                         [ASAN_FILTER gtest-filter])
#   Runs a GUI test executable on the offscreen platform twice, as
#   NAME.scale1 and NAME.scale2 (QT_SCALE_FACTOR 1 and 2), label `gui`.
#   SCREEN names an offscreen screen description (a screen large enough for
#   the window at both scales). TSAN also runs scale 1 under ThreadSanitizer.
#   ASAN_FILTER runs the tests it selects in the ASan+UBSan build too (as
#   NAME.sanitized, label `gui-pure`): the offscreen platform needs no
#   display, and a use-after-free seldom crashes a normal build.
function(qz_add_scaled_gui_tests name executable)
  cmake_parse_arguments(G "TSAN" "SCREEN;TIMEOUT;ASAN_FILTER" "" ${ARGN})
  set(platform offscreen)
  if(G_SCREEN)
    set(platform "offscreen:configfile=${G_SCREEN}")
  endif()
  if(NOT G_TIMEOUT)
    set(G_TIMEOUT 120)
  endif()
  if(G_TSAN)
    set_property(GLOBAL APPEND PROPERTY QZ_TSAN_TEST_TARGETS ${executable})
  endif()
  if(G_ASAN_FILTER AND QZ_SANITIZE)
    set_property(GLOBAL APPEND PROPERTY QZ_PURE_TEST_TARGETS ${executable})
    add_test(NAME ${name}.sanitized COMMAND ${executable} --gtest_filter=${G_ASAN_FILTER})
    set_tests_properties(${name}.sanitized PROPERTIES
      LABELS gui-pure TIMEOUT ${G_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=${platform};QT_SCALE_FACTOR=1")
  endif()
  foreach(scale 1 2)
    set(labels gui)
    if(G_TSAN AND scale EQUAL 1)
      set(labels gui-tsan)
    endif()
    add_test(NAME ${name}.scale${scale} COMMAND ${executable})
    set_tests_properties(${name}.scale${scale} PROPERTIES
      LABELS ${labels} TIMEOUT ${G_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=${platform};QT_SCALE_FACTOR=${scale}")
  endforeach()
endfunction()

function(qz_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT QZ_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY QZ_FUZZ_TARGETS ${name})
  add_test(NAME ${name}.corpus
    COMMAND ${name} -runs=0 ${F_CORPUS})
  set_tests_properties(${name}.corpus PROPERTIES LABELS "fuzz" TIMEOUT 600)
endfunction()

function(qz_finish_test_targets)
  get_property(pure GLOBAL PROPERTY QZ_PURE_TEST_TARGETS)
  add_custom_target(pure_tests)
  if(pure)
    add_dependencies(pure_tests ${pure})
  endif()
  get_property(tsan GLOBAL PROPERTY QZ_TSAN_TEST_TARGETS)
  add_custom_target(tsan_tests)
  if(tsan)
    add_dependencies(tsan_tests ${tsan})
  endif()
  get_property(fuzz GLOBAL PROPERTY QZ_FUZZ_TARGETS)
  add_custom_target(fuzzers)
  if(fuzz)
    add_dependencies(fuzzers ${fuzz})
  endif()
endfunction()
