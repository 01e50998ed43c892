# Helpers shared by every folder's CMakeLists.txt.
#
# brelka_library(NAME <target> [DIRS <dir>...] [DEPS <target>...] [PRIVATE_DEPS <target>...])
#   A static library from every *.cpp / *.c in the listed folders (default: the current
#   folder, not recursive). Public headers sit beside the sources; the project root is the
#   include root, so code includes "engine/core/image.h".
# brelka_tests(DIR <tests/...> [SUBDIRS <name>...] DEPS <target>... [MAIN <library>]
#              [SCALES <factor>...])
#   One GoogleTest executable per *_test.cpp file in DIR and in its listed subfolders (the
#   stage folders of a target), discovered by ctest. DIR/support/*.cpp and the resource
#   lists DIR/support/*.qrc go into each.
#   MAIN names a library that provides main() in place of GoogleTest's (the Qt widget
#   tests' main); every factor of SCALES registers the tests once more with that
#   QT_SCALE_FACTOR (the test names end in "@<factor>x").
# brelka_bench(NAME <target> SOURCES <files> DEPS <target>...)

function(brelka_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unknown-pragmas>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
endfunction()

# brelka_layer(NAME <target> DIRS <dir>... DEPS <target>...)
#   Records which folders a target owns and what it links, for the include check
#   (tools/check-layering, run by ctest as "layering"). brelka_library records its own;
#   targets built otherwise (the plug-in module) call it themselves.
function(brelka_layer)
  cmake_parse_arguments(ARG "" "NAME" "DIRS;DEPS" ${ARGN})
  string(REPLACE ";" "," dirs "${ARG_DIRS}")
  string(REPLACE ";" "," deps "${ARG_DEPS}")
  set_property(GLOBAL APPEND PROPERTY BRELKA_LAYERS "${ARG_NAME}|${dirs}|${deps}")
endfunction()

# Writes the recorded layers to <build>/layering.txt once every folder is configured.
function(brelka_write_layering)
  get_property(layers GLOBAL PROPERTY BRELKA_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/layering.txt "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brelka_write_layering)

function(brelka_library)
  cmake_parse_arguments(ARG "" "NAME" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  brelka_layer(NAME ${ARG_NAME} DIRS ${ARG_DIRS} DEPS ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} Threads::Threads)
    if(ARG_PRIVATE_DEPS)
      target_link_libraries(${ARG_NAME} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
    brelka_warnings(${ARG_NAME})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

set(BRELKA_TEST_TIMEOUT 300 CACHE STRING "Seconds one test may run")

# Tests give the machine-wide objects names of this build tree, so that they meet neither a
# host running the product nor another build's tests.
string(MD5 BRELKA_TEST_IPC_TAG "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${BRELKA_TEST_IPC_TAG}" 0 12 BRELKA_TEST_IPC_TAG)
# Discovered tests keep only the first variable of an ENVIRONMENT list (the list is split on
# its way to ctest), so every test runs under env(1) with its variables; env replaces itself
# with the test, so a time-out still ends the test process.
find_program(BRELKA_ENV_PROGRAM env REQUIRED)

function(brelka_tests)
  cmake_parse_arguments(ARG "" "DIR;MAIN" "SUBDIRS;DEPS;SCALES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(ARG_MAIN)
    set(main ${ARG_MAIN})
  else()
    set(main GTest::gtest_main)
  endif()
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB found CONFIGURE_DEPENDS ${ARG_DIR}/${sub}/*_test.cpp)
    list(APPEND tests ${found})
  endforeach()
  file(GLOB support CONFIGURE_DEPENDS ${ARG_DIR}/support/*.cpp)
  file(GLOB resources CONFIGURE_DEPENDS ${ARG_DIR}/support/*.qrc)
  foreach(test IN LISTS tests)
    get_filename_component(name ${test} NAME_WE)
    get_filename_component(test_dir ${test} DIRECTORY)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${test_dir})
    string(REPLACE "/" "_" prefix "${rel}")
    set(target test_${prefix}_${name})
    add_executable(${target} ${test} ${support} ${resources})
    if(resources)
      set_target_properties(${target} PROPERTIES AUTORCC ON)
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # Test fixtures are found by an absolute folder, whatever the compiler makes of __FILE__.
    target_compile_definitions(${target} PRIVATE BRELKA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${main} GTest::gtest GTest::gmock)
    if(ARG_MAIN)
      # Qt widget tests may declare their own QObject classes.
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    brelka_warnings(${target})
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
      "${BRELKA_ENV_PROGRAM};QT_QPA_PLATFORM=offscreen;BRELKA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;BRELKA_IPC_SUFFIX=test-${BRELKA_TEST_IPC_TAG}")
    # A hung test fails after BRELKA_TEST_TIMEOUT seconds instead of stalling the run.
    # Parameterised tests are named by their suite's name generator (or index), never by
    # the printed bytes of their parameter, so that names stay the same from build to build.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES TIMEOUT ${BRELKA_TEST_TIMEOUT})
    foreach(scale IN LISTS ARG_SCALES)
      # One variable only: the rest of the environment comes through env(1) above.
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_SUFFIX "@${scale}x"
        PROPERTIES TIMEOUT ${BRELKA_TEST_TIMEOUT}
                   ENVIRONMENT QT_SCALE_FACTOR=${scale})
    endforeach()
  endforeach()
endfunction()

function(brelka_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  brelka_warnings(${ARG_NAME})
endfunction()

if(BRELKA_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(BRELKA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
