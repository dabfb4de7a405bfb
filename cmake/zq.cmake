# Build rules shared by every folder: flags, output folders, GoogleTest, TinyXML,
# and the helpers that register tests and benchmarks.

set(ZQ_ROOT ${CMAKE_SOURCE_DIR})
set(ZQ_BIN_DIR   ${CMAKE_BINARY_DIR}/bin)      # the program folder (Windows tree)
set(ZQ_TEST_DIR  ${CMAKE_BINARY_DIR}/tests)    # test executables, apart from the product
set(ZQ_BENCH_DIR ${CMAKE_BINARY_DIR}/benchbin) # benchmark executables, run by ./run bench
set(ZQ_DEPS_DIR "${CMAKE_BINARY_DIR}/../deps" CACHE PATH "Fetched dependency sources (TinyXML)")
option(ZQ_SANITIZE "Native tree: AddressSanitizer and UndefinedBehaviorSanitizer" ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZQ_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ZQ_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
file(MAKE_DIRECTORY ${ZQ_BIN_DIR} ${ZQ_TEST_DIR} ${ZQ_BENCH_DIR})

# Our own code: warnings on, UTF-8 sources compiled to the Chinese ANSI code page.
set(ZQ_WARN -Wall -Wextra -Wformat-security)
set(ZQ_CHARSET -finput-charset=UTF-8 -fexec-charset=CP936)

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0800)
else()
  if(ZQ_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# Applies our warning and charset flags to a target of our own (not to third-party code).
function(zq_target target)
  target_compile_options(${target} PRIVATE ${ZQ_WARN} ${ZQ_CHARSET})
  target_include_directories(${target} PRIVATE ${ZQ_ROOT})
endfunction()

# A library that carries its own run-time library links the C++ runtime and winpthread
# statically, so only plain pointers, integers and strings cross its boundary.
function(zq_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++
                        -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic)
  endif()
endfunction()

# ---------------------------------------------------------------- the shared C++ runtime
if(WIN32)
  set(ZQ_RUNTIME_DLLS "")
  foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      file(GLOB_RECURSE path /usr/lib/gcc/i686-w64-mingw32/*posix/${dll} /usr/i686-w64-mingw32/lib/${dll})
      list(GET path 0 path)
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "runtime DLL ${dll} not found")
    endif()
    list(APPEND ZQ_RUNTIME_DLLS ${path})
  endforeach()
  add_custom_target(zq_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZQ_RUNTIME_DLLS} ${ZQ_BIN_DIR}
    COMMENT "Copying the C++ runtime into the program folder")
endif()

# ---------------------------------------------------------------- GoogleTest, built for the tree
set(ZQ_GTEST_SRC /usr/src/googletest)
add_library(zq_gtest STATIC
  ${ZQ_GTEST_SRC}/googletest/src/gtest-all.cc
  ${ZQ_GTEST_SRC}/googlemock/src/gmock-all.cc)
target_include_directories(zq_gtest SYSTEM PUBLIC
  ${ZQ_GTEST_SRC}/googletest/include ${ZQ_GTEST_SRC}/googlemock/include)
target_include_directories(zq_gtest PRIVATE
  ${ZQ_GTEST_SRC}/googletest ${ZQ_GTEST_SRC}/googlemock)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(zq_gtest PUBLIC Threads::Threads)
endif()

# ---------------------------------------------------------------- TinyXML, from Debian's source package
file(GLOB ZQ_TINYXML_DIR LIST_DIRECTORIES true ${ZQ_DEPS_DIR}/tinyxml-*)
if(ZQ_TINYXML_DIR)
  list(GET ZQ_TINYXML_DIR 0 ZQ_TINYXML_DIR)
  add_library(tinyxml STATIC
    ${ZQ_TINYXML_DIR}/tinyxml.cpp ${ZQ_TINYXML_DIR}/tinystr.cpp
    ${ZQ_TINYXML_DIR}/tinyxmlerror.cpp ${ZQ_TINYXML_DIR}/tinyxmlparser.cpp)
  target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
  target_include_directories(tinyxml SYSTEM PUBLIC ${ZQ_TINYXML_DIR})
  set_target_properties(tinyxml PROPERTIES POSITION_INDEPENDENT_CODE ON)
else()
  message(WARNING "TinyXML source not found under ${ZQ_DEPS_DIR}; run ./run setup")
endif()

# ---------------------------------------------------------------- tests
# zq_test(name SOURCES ... [LIBS ...] [SERIAL] [TIMEOUT s] [ARGS ...])
# Windows tree: a GoogleTest executable run under Wine (one ctest entry per executable).
# Native tree: the same, run directly under the sanitizers. Name it *_tests; the native
# tree registers it as native_<name> so both kinds show apart in ctest's output.
function(zq_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  zq_target(${name})
  target_link_libraries(${name} PRIVATE zq_test_main ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZQ_TEST_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(WIN32)
    add_test(NAME ${name} COMMAND ${ZQ_ROOT}/testing/wine-run.sh $<TARGET_FILE:${name}> ${T_ARGS})
  else()
    add_test(NAME native_${name} COMMAND $<TARGET_FILE:${name}> ${T_ARGS})
    set(name native_${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# zq_bench(name SOURCES ... [LIBS ...]): a benchmark executable, never a test. ./run bench runs
# every executable in benchbin/ (under Wine in the Windows tree).
function(zq_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  zq_target(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZQ_BENCH_DIR})
endfunction()
