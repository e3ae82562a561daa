# zv7_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds a GoogleTest program and registers its cases with CTest.
# Tests run with the offscreen Qt platform and a private class registry.
function(zv7_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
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
