# zv7_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds a GoogleTest program and registers its cases with CTest.
# Tests run with the offscreen Qt platform and a private class registry.
function(zv7_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Tests find the tree's fixtures through this, never through __FILE__,
  # which the compiler cache makes relative to the build folder.
  target_compile_definitions(${name} PRIVATE ZV7_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZV7_REGISTRY=${CMAKE_BINARY_DIR}/test-registry/${name}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# zv7_add_fuzz(<name> SOURCES <files...> LIBS <targets...>)
# A fuzz target with a main() of its own (see bench/ and the folders' fuzz/ files)
# that CI runs for a bounded number of inputs.
function(zv7_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} ${F_ARGS} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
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

# zv7_folder_tests(<prefix> [LIBS <targets...>])
# One test program per tests/*Test.cpp file (named <prefix>_<file>), so a
# half-written test file of one engineer never breaks another's tests.
# Files in tests/support/*.cpp are linked into every program of the folder.
function(zv7_folder_tests prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(n ${t} NAME_WE)
    zv7_add_test(${prefix}_${n} SOURCES ${t} ${support} LIBS ${T_LIBS})
  endforeach()
endfunction()
