# Helpers shared by every folder's CMakeLists.txt.
#
# brelka_library(NAME <target> [DIRS <dir>...] [DEPS <target>...] [PRIVATE_DEPS <target>...])
#   A static library from every *.cpp / *.c in the listed folders (default: the current
#   folder, not recursive). Public headers sit beside the sources; the project root is the
#   include root, so code includes "engine/core/image.h".
# brelka_tests(DIR <tests/...> DEPS <target>...)
#   One GoogleTest executable per *_test.cpp file in DIR, discovered by ctest.
# brelka_bench(NAME <target> SOURCES <files> DEPS <target>...)

function(brelka_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unknown-pragmas>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
endfunction()

function(brelka_library)
  cmake_parse_arguments(ARG "" "NAME" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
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

function(brelka_tests)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${ARG_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB support CONFIGURE_DEPENDS ${ARG_DIR}/support/*.cpp)
  foreach(test IN LISTS tests)
    get_filename_component(name ${test} NAME_WE)
    set(target test_${prefix}_${name})
    add_executable(${target} ${test} ${support})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # Test fixtures are found by an absolute folder, whatever the compiler makes of __FILE__.
    target_compile_definitions(${target} PRIVATE BRELKA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    brelka_warnings(${target})
    # A hung test fails after BRELKA_TEST_TIMEOUT seconds instead of stalling the run.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${BRELKA_TEST_TIMEOUT}
                 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endforeach()
endfunction()

function(brelka_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  brelka_warnings(${ARG_NAME})
endfunction()

if(BRELKA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
