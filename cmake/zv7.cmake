# What marks a test source as threaded (zv7_uses_threads): threads started
# directly, and the objects that start threads or answer from them (the
# language resources hand error messages to the frame on workers).
set(ZV7_THREAD_PATTERN
  "std::thread|std::jthread|std::async|CreateThread|_beginthread|CThread|LocalServer|CTcpListener|CTcpSocket|CSimulator|CStationServer|CDPV1ClientSocket|CLanguageResources|RecordingDPV1Transport|CServicebusRequestQueue|CConnectionManagement|CConnectionPool|CLSCTX_LOCAL_SERVER|PostThreadMessage|CoInitializeEx|GlobalInterfaceTable|QThread")

# The layers under the DTMs, the controls and the programs.
set(ZV7_BASE_LAYERS platform common hwdb dtmcore servicebus sim)

# zv7_add_test(<name> SOURCES <files...> LIBS <targets...> [THREADS])
# Builds a GoogleTest program and registers its cases with CTest.
# Tests run with the offscreen Qt platform and a private class registry, in
# the build folder: a test finds the tree's fixtures through ZV7_SOURCE_ROOT
# and those of its source folder through ZV7_TEST_SOURCE_DIR (never through
# __FILE__, which the compiler cache makes relative), and writes only into
# temporary folders of its own. THREADS (or a test source
# that starts threads or servers, see zv7_uses_threads) labels the program
# "threads": the thread-sanitizer pass of CI builds and runs those alone.
function(zv7_add_test name)
  cmake_parse_arguments(T "THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZV7_SOURCE_ROOT="${CMAKE_SOURCE_DIR}" ZV7_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  zv7_test_code_unoptimised(${name})
  set(labels unit)
  zv7_uses_threads(threaded ${T_SOURCES})
  if(T_THREADS OR threaded)
    # A base layer's threaded program is labelled "threads-base" (which the
    # label expression "threads" matches too): the machinery every DTM's
    # threads run on, what the sanitizer pass of a small CI machine checks.
    set(labels threads)
    set_property(GLOBAL APPEND PROPERTY ZV7_THREAD_TESTS ${name})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" top "${rel}")
    if(top IN_LIST ZV7_BASE_LAYERS)
      set(labels threads-base)
      set_property(GLOBAL APPEND PROPERTY ZV7_BASE_THREAD_TESTS ${name})
    endif()
  endif()
  # The environment goes in through the program's launcher: a list value
  # among the discovered tests' properties would lose all but its first item.
  set(environment "QT_QPA_PLATFORM=offscreen;ZV7_REGISTRY=${CMAKE_BINARY_DIR}/test-registry/${name}")
  if(ZV7_SANITIZE STREQUAL "thread")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${environment}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300
      LABELS ${labels}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# zv7_test_code_unoptimised(<target>)
# A test's own code is compiled without optimisation: its time goes into
# the libraries it drives, which keep the build type's optimisation, while
# optimising the test bodies' many expanded checks was half of what a
# test program cost to build.
function(zv7_test_code_unoptimised target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# zv7_uses_threads(<result> <sources...>)
# True when a test source starts threads, or objects that answer from
# threads of their own (servers, connections, message pumps, queues with a
# worker). Read at configure time, so that a new test program is labelled
# without anyone editing a list.
function(zv7_uses_threads result)
  set(found FALSE)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    file(STRINGS ${path} hits REGEX "${ZV7_THREAD_PATTERN}" LIMIT_COUNT 1)
    if(hits)
      set(found TRUE)
      break()
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# zv7_add_fuzz(<name> [LIBS <targets...>] [RUNS <count>])
# The fuzz target fuzz/<name>.cpp (an LLVMFuzzerTestOneInput) as program
# fuzz_<name>, seeded from fuzz/corpus/<name>/. In the ordinary build it is
# linked with the bounded driver and registered as a test (label "fuzz"):
# the seeds, then RUNS (default 2000) mutations from a fixed seed. In the
# libFuzzer build (ZV7_FUZZ=libfuzzer, "make fuzz") it is a libFuzzer
# program that scripts/run-fuzz runs for a given time.
function(zv7_add_fuzz name)
  cmake_parse_arguments(F "" "RUNS" "LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 2000)
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${target} PRIVATE ${F_LIBS} zv7_fuzz_support Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY ZV7_FUZZ_TARGETS ${target})
  if(ZV7_FUZZ STREQUAL "libfuzzer")
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  target_link_libraries(${target} PRIVATE zv7_fuzz_driver)
  add_test(NAME ${target} COMMAND ${target} -runs=${F_RUNS} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS fuzz
    ENVIRONMENT "ZV7_REGISTRY=${CMAKE_BINARY_DIR}/test-registry/${target}")
endfunction()

# zv7_folder_library(<target> [LIBS <targets...>])
# A folder's static library from every .cpp file directly in the folder, so
# that engineers adding classes to one folder never edit the same list.
function(zv7_folder_library target)
  cmake_parse_arguments(L "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_link_libraries(${target} PUBLIC ${L_LIBS})
endfunction()

# zv7_folder_tests(<prefix> [LIBS <targets...>] [SHARED <files...>])
# One test program per tests/*Test.cpp file (named <prefix>_<file>), so a
# half-written test file of one engineer never breaks another's tests.
# Files in tests/support/*.cpp are compiled once, as the folder's object
# library <prefix>_test_support, and linked into every program of the
# folder; a program is labelled by its own source and the support files
# together, as if they were compiled into it. SHARED names support files of
# other folders that every program of this folder needs: they join the
# object library but not the labelling.
function(zv7_folder_tests prefix)
  cmake_parse_arguments(T "" "" "LIBS;SHARED" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(support_lib)
  set(threads)
  if(support OR T_SHARED)
    set(support_lib ${prefix}_test_support)
    add_library(${support_lib} OBJECT ${support} ${T_SHARED})
    target_link_libraries(${support_lib} PUBLIC ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    target_compile_definitions(${support_lib} PRIVATE
      ZV7_SOURCE_ROOT="${CMAKE_SOURCE_DIR}" ZV7_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    zv7_test_code_unoptimised(${support_lib})
    zv7_uses_threads(support_threaded ${support})
    if(support AND support_threaded)
      set(threads THREADS)
    endif()
  endif()
  foreach(t IN LISTS tests)
    get_filename_component(n ${t} NAME_WE)
    zv7_add_test(${prefix}_${n} SOURCES ${t} LIBS ${support_lib} ${T_LIBS} ${threads})
  endforeach()
endfunction()
