# Shared build settings: warnings, sanitizers, dependencies, test and fuzz helpers.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
# pkg-config modules of the libraries (also written into the installed package config, all but
# FFmpeg's: no program links those, they are loaded on first use, see platform/av/FfmpegLibraries.h).
set(ORVI_PKG_UI cairo pangocairo libpng libjpeg libplist-2.0)
set(ORVI_PKG_AV libavformat libavcodec libavutil libswresample libswscale)
set(ORVI_PKG_MEDIA opus x264 openh264 jsoncpp)
set(ORVI_PKG_ICU icu-uc icu-i18n)
if(ORVI_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

set(ORVI_WARNINGS -Wall -Wextra -Werror
    -Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=array-bounds
    -Wno-error=maybe-uninitialized -Wno-error=deprecated-declarations -Wno-error=invalid-pch)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Brace elision in aggregates such as {x, y, w, h} rectangles is intended.
  list(APPEND ORVI_WARNINGS -Wno-unknown-warning-option -Wno-missing-braces)
endif()

# Places in messages (file names of errors and thread checks) are written relative to the project,
# so no text carries the path of the checkout that compiled it, nor, through the shared compiler
# cache, the path of another clone.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(ORVI_FUZZ)
  # Instrument every library for coverage so the fuzzer is guided through our code.
  add_compile_options(-fsanitize=fuzzer-no-link,address)
  add_link_options(-fsanitize=address)
endif()

if(ORVI_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVI_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# LLVM's linker where it is installed: it links in about a third of the GNU linker's CPU time, and
# a build links about sixty executables (figures in the README's "Build time").
find_program(ORVI_LLD ld.lld)
if(ORVI_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds: each target's sources compile in batches of ORVI_UNITY_BATCH files, one translation
# unit per batch, so the headers and the template code they share are compiled once per batch
# instead of once per file (figures in the README's "Build time"). Batches follow the globbed source order, so new files
# join without a list, and a new file can land in any batch: in a batch, names local to one file
# (anonymous namespace, static) share one scope with the other files', so give them names of their
# own (kBundleTag, kStageTag, not kTag) and qualify a call that two visible namespaces answer.
# -DORVI_UNITY=OFF builds file by file, to see a clash's file alone or to bisect.
option(ORVI_UNITY "Compile each target's sources in unity batches" ON)
set(ORVI_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")
# The libraries' sources are small beside the headers they share, so their batches are larger: two
# batches of 8 of the client library compile in 25 CPU-s, one of 16 in 15, four of 8 in 49 and one of
# 32 in 20 (README "Build time"). A test source's time goes to the code of its test bodies, so the
# executables' batches are smaller, 16 (7 % less than batches of 8).
set(ORVI_UNITY_LIBRARY_BATCH 32 CACHE STRING "Source files per unity batch of a library")
set(CMAKE_UNITY_BUILD ${ORVI_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ORVI_UNITY_BATCH})

# The batches are written by orvi_unity_batches() below, not by CMake: CMake's batch files include
# each source by its absolute path, so the compiler cache, which keys a compile on the batch file's
# text, could never hand a batch compiled in one checkout to another (a CI clone at a path of its
# own recompiled every batch). Ours include each source by its path in the project
# (`#include "app/profile/LocationModel.cpp"`, found through -iquote <project>), the same text in
# every checkout; __FILE__ is still the source's own path, written relative to the project as
# everywhere (-fmacro-prefix-map below). The batches are CMake's: the target's C++ sources in their
# order, UNITY_BUILD_BATCH_SIZE to a batch, without the sources that compile alone.
function(orvi_unity_batches_of target)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(kind ${target} TYPE)
  if(NOT unity OR NOT kind MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(bin ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(kept)      # compiled as before: other languages, sources outside the project, generator expressions
  set(batched)
  foreach(src ${sources})
    set(path ${src})
    if(NOT path MATCHES "^\\$<")
      cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inside)
      set(alone)
      foreach(p SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                INCLUDE_DIRECTORIES GENERATED)
        get_source_file_property(v ${path} TARGET_DIRECTORY ${target} ${p})
        if(v AND NOT v STREQUAL "NOTFOUND")
          set(alone ON)
        endif()
      endforeach()
      if(inside AND NOT alone AND path MATCHES "\\.(cpp|cxx|cc)$")
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
        list(APPEND batched ${path})
        continue()
      endif()
    endif()
    list(APPEND kept ${src})
  endforeach()
  if(NOT batched)
    return()
  endif()
  set(out ${bin}/unity/${target})
  set(n 0)
  set(count 0)
  set(text)
  list(LENGTH batched total)
  foreach(src ${batched})
    string(APPEND text "#include \"${src}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR total "${total} - 1")
    if(count EQUAL size OR total EQUAL 0)
      set(file ${out}/unity_${n}.cpp)
      set(old)
      if(EXISTS ${file})
        file(READ ${file} old)
      endif()
      set(text "/* Generated: a batch of ${target}'s sources, by their paths in the project. */\n${text}")
      if(NOT old STREQUAL text)  # written only when it changes, so a configure rebuilds nothing
        file(WRITE ${file} "${text}")
      endif()
      list(APPEND kept ${file})
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES
                                  COMPILE_OPTIONS "-iquote;${PROJECT_SOURCE_DIR}")
      math(EXPR n "${n} + 1")
      set(count 0)
      set(text)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES SOURCES "${kept}" UNITY_BUILD OFF)
endfunction()

# Every target of the project's folders, at the end of the configure (when their sources are known).
function(orvi_unity_batches)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      orvi_unity_batches_of(${t})
    endforeach()
    get_property(subdirs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
endfunction()
if(ORVI_UNITY)
  cmake_language(DEFER CALL orvi_unity_batches)
endif()

# Debug information of the optimised build with debug information (the default build): line tables
# only ("lines": file and line in backtraces, profiles and a debugger's stack), which cost a library
# batch about a third less compile time than full information (README "Build time"). "full" keeps
# the variables and types for a debugger; the Debug presets (the sanitizer builds) always have them.
set(ORVI_DEBUG_INFO lines CACHE STRING "Debug information of RelWithDebInfo builds: lines or full")
set_property(CACHE ORVI_DEBUG_INFO PROPERTY STRINGS lines full)
if(NOT ORVI_DEBUG_INFO MATCHES "^(lines|full)$")
  message(FATAL_ERROR "ORVI_DEBUG_INFO is '${ORVI_DEBUG_INFO}': it takes lines or full")
endif()

# Heavy headers every target pulls in: one precompiled header shared by all our targets, in
# file-by-file builds only. In batches it does not pay: a batch parses those headers once anyway,
# and loading the 133 MB header costs more than that (README "Build time").
# The test executables share it too: a header of their own that adds <gtest/gtest.h> and
# testing/Fixtures.h was measured and does not pay, as a test source's time goes to generating
# the code of its test bodies. 31 test sources cold (ccache off, 3 jobs, load 15): 388 s wall and
# 653 s user+sys without it, 375 s and 729 s with it (its own 13 s included); one touched test
# source: 68 s against 57 s.
set(ORVI_PCH_HEADERS <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <map> <memory>
    <functional> <mutex> <optional> <chrono> <atomic> <thread> <condition_variable>)

# Sources that include a header which cannot share a translation unit with some other header
# compile alone: OpenH264's <wels/codec_def.h> declares the same enumerators as <x264.h>, and the
# kernel's <linux/…> headers declare what glibc's <net/if.h> declares when they come first.
set(ORVI_UNITY_ALONE_REGEX "#include <(wels|linux)/")

# orvi_module(target): common flags for one of our libraries or executables.
function(orvi_module target)
  target_compile_options(${target} PRIVATE ${ORVI_WARNINGS})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${ORVI_UNITY_LIBRARY_BATCH})
  endif()
  if(ORVI_DEBUG_INFO STREQUAL "lines")
    target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-g1>")
  endif()
  if(ORVI_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns of a class whose base or member is in an anonymous namespace unless the class is
    # in the main file; in a batch every source is included (a test fixture, for one). Headers
    # are still checked: the header check targets compile file by file without this flag.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(src MATCHES "\\.(c|cpp)$" AND EXISTS ${src})
      file(STRINGS ${src} alone REGEX "${ORVI_UNITY_ALONE_REGEX}" LIMIT_COUNT 1)
      if(alone)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvi>)
endfunction()

if(NOT ORVI_UNITY)
  add_library(orvi_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(orvi_pch PUBLIC fmt::fmt nlohmann_json::nlohmann_json)
  target_compile_options(orvi_pch PRIVATE ${ORVI_WARNINGS})
  target_precompile_headers(orvi_pch PRIVATE ${ORVI_PCH_HEADERS})
endif()

function(orvi_use_pch target)
  if(TARGET orvi_pch)
    target_precompile_headers(${target} REUSE_FROM orvi_pch)
  endif()
endfunction()

# Test code in the optimised build with debug information: -Og and no debug information of its
# own. A failed assertion names its file and line itself, and a backtrace keeps the function names
# of the test code and file and line in the libraries under test, which keep the build type's flags
# (line tables); test code without line tables compiles in about 8 % less time. Full debug
# information and -O2 cost a test source about twice the compile time (README "Build time") and buy
# a test nothing; -Og compiles a batch of test sources in about three quarters of -O1's time and
# less than -O0's (which emits every expanded assertion unfolded). With ORVI_DEBUG_INFO=full and in
# the sanitizer presets (Debug), test code keeps full debug information.
# OPTIMISED: keeps -O2 and line tables (the loopback services, which the benchmarks load and profile).
function(orvi_test_code target)
  cmake_parse_arguments(C "OPTIMISED" "" "" ${ARGN})
  if(C_OPTIMISED)
    return()  # the build type's flags and orvi_module's debug information, as a library's
  endif()
  set(level -Og)
  if(ORVI_DEBUG_INFO STREQUAL "lines")
    list(APPEND level -g0)  # after orvi_module's -g1, so it wins
  endif()
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:${level}>")
endfunction()

# orvi_add_gtest(name LIBS lib... SOURCES src...): one GoogleTest executable; every test runs in
# its own process with a fresh temporary ORVI_HOME (see testing/TestMain.cpp).
# SERIAL: each test runs alone (RUN_SERIAL), for tests that need the whole machine.
# PROPERTIES: more test properties for every test of the executable (e.g. RESOURCE_GROUPS).
# FILTER: a gtest filter choosing the tests listed (the others are added by hand, with properties of
# their own).
function(orvi_add_gtest name)
  cmake_parse_arguments(T "SERIAL" "FILTER" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_SOURCES OR NOT ORVI_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  orvi_module(${name})
  orvi_use_pch(${name})
  orvi_test_code(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvi_test_main GTest::gtest GTest::gmock)
  set(serial)
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  # Labelled by layer (the name's first word: platform, rtc, sdk, media, foundation …): ctest -L sdk.
  string(REGEX MATCH "^[a-z]+" layer ${name})
  set(timeout 60)
  if(ORVI_SANITIZE)
    set(timeout 300)  # instrumented encodes and thread start-ups run many times slower
  endif()
  set(filter)
  if(T_FILTER)
    set(filter TEST_FILTER "${T_FILTER}")  # a gtest filter: the tests the executable lists to ctest
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES TIMEOUT ${timeout} ${serial} LABELS ${layer} ENVIRONMENT "ORVI_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ${T_PROPERTIES})
endfunction()

# orvi_add_fuzz(name SOURCE src LIBS lib...): a libFuzzer target when ORVI_FUZZ is on, and always a
# GCC-built test that replays fuzz/corpus/<name>/ through the same entry point.
function(orvi_add_fuzz name)
  cmake_parse_arguments(F "" "SOURCE" "LIBS" ${ARGN})
  if(ORVI_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCE})
    orvi_module(fuzz_${name})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    add_dependencies(fuzz_targets fuzz_${name})
  endif()
  add_executable(replay_${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/testing/FuzzReplayMain.cpp)
  orvi_module(replay_${name})
  orvi_test_code(replay_${name})
  target_link_libraries(replay_${name} PRIVATE ${F_LIBS})
  add_test(NAME fuzz_replay.${name}
           COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 60 LABELS fuzz)
endfunction()

# orvi_check_headers(name LIB lib DIRS dir... [EXCLUDE regex]): a compile-only target per layer.
# One source includes every header of the layer, so two headers that define one name differently
# fail the build; each header with no source of its own beside it also gets a source that includes
# it alone (a header with a .cpp is already compiled first in that .cpp), so a header that does not
# compile on its own fails too.
function(orvi_check_headers name)
  cmake_parse_arguments(H "" "LIB;EXCLUDE" "DIRS" ${ARGN})
  set(headers)
  foreach(dir ${H_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND headers ${found})
  endforeach()
  list(FILTER headers EXCLUDE REGEX "/tests/|/fuzz/")
  if(H_EXCLUDE)
    list(FILTER headers EXCLUDE REGEX "${H_EXCLUDE}")
  endif()
  list(SORT headers)
  set(out ${PROJECT_BINARY_DIR}/header_checks/${name})
  set(all "// Generated: every header of the layer in one translation unit.\n")
  set(sources ${out}/all.cpp)
  foreach(h ${headers})
    string(APPEND all "#include \"${h}\"\n")
    string(REGEX REPLACE "\\.h$" ".cpp" own ${h})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${own})
      string(MAKE_C_IDENTIFIER ${h} flat)
      file(GENERATE OUTPUT ${out}/${flat}.cpp CONTENT "#include \"${h}\"\n")
      list(APPEND sources ${out}/${flat}.cpp)
    endif()
  endforeach()
  file(GENERATE OUTPUT ${out}/all.cpp CONTENT "${all}")
  add_library(orvi_headers_${name} OBJECT ${sources})
  # One source per header, on purpose: batching them would hide a header that needs another.
  set_target_properties(orvi_headers_${name} PROPERTIES UNITY_BUILD OFF)
  # Only whether they compile matters: no optimisation, no debug information.
  target_compile_options(orvi_headers_${name} PRIVATE ${ORVI_WARNINGS} -O0 -g0)
  target_link_libraries(orvi_headers_${name} PRIVATE ${H_LIB})
endfunction()
