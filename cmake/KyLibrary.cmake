# One static library per top-level folder; its sources are every .cpp
# below that folder, grouped by area in subfolders.
function(ky_add_library name)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# One test executable per library: every .cpp below tests/<Library>.
function(ky_add_test_executable name folder)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
  # -DKY_TEST_ONLY=<regex> builds only the matching test sources (development aid).
  if(KY_TEST_ONLY)
    list(FILTER _sources INCLUDE REGEX "${KY_TEST_ONLY}")
  endif()
  add_executable(${name} ${_sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KY_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
