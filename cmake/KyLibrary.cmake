# One static library per top-level folder; its sources are every .cpp
# below that folder, grouped by area in subfolders.
function(ky_add_library name)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  # Persistent classes register themselves from static initialisers in
  # files that nothing else may refer to; executables link these libraries
  # whole (ky_whole_archive) so that no registration is dropped.
  set_property(TARGET ${name} PROPERTY KY_LIBRARY TRUE)
endfunction()

# The list of libraries given, with every library made by ky_add_library
# wrapped so that it is linked whole.
function(ky_whole_archive out_var)
  set(_libs)
  foreach(_lib ${ARGN})
    set(_whole FALSE)
    if(TARGET ${_lib})
      get_target_property(_is_ky ${_lib} KY_LIBRARY)
      if(_is_ky)
        set(_whole TRUE)
      endif()
    endif()
    if(_whole)
      list(APPEND _libs "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
    else()
      list(APPEND _libs ${_lib})
    endif()
  endforeach()
  set(${out_var} ${_libs} PARENT_SCOPE)
endfunction()

# Links a library to the libraries it builds on, publicly, the project's own
# ones whole: an executable that links both sees each of them with one
# link feature only.
function(ky_link_library target)
  ky_whole_archive(_libs ${ARGN})
  target_link_libraries(${target} PUBLIC ${_libs})
endfunction()

# Links an executable to libraries, the project's own ones whole. List a
# library before the ones it builds on (HLXVisionLib before ZLibrary): a
# library whose dependency came earlier would be linked whole a second time.
function(ky_link_executable target)
  ky_whole_archive(_libs ${ARGN})
  target_link_libraries(${target} PRIVATE ${_libs})
endfunction()

# One test executable per library: every .cpp below tests/<Library>.
function(ky_add_test_executable name folder)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
  # -DKY_TEST_ONLY=<regex> builds only the matching test sources (development aid).
  if(KY_TEST_ONLY)
    list(FILTER _sources INCLUDE REGEX "${KY_TEST_ONLY}")
  endif()
  # The tree the tests were built from and the build's data folder, in one
  # generated source of their own:
  # a compile definition would differ between checkouts and keep every test
  # object out of the shared compiler cache.
  set(_source_dir_file "${CMAKE_CURRENT_BINARY_DIR}/${name}SourceDir.cpp")
  file(CONFIGURE OUTPUT "${_source_dir_file}" CONTENT
"#include <string>\nnamespace kytest {\nstd::string built_source_dir() { return \"@PROJECT_SOURCE_DIR@\"; }\nstd::string built_data_dir() { return \"@KY_DATA_DIR@\"; }\n}\n"
    @ONLY)
  add_executable(${name} ${_sources} "${_source_dir_file}")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  # The sanitizers make a test source five times as slow to compile at -O2 -g,
  # and the test sources are most of the tree. The libraries under test keep
  # the build type's flags; the tests' own code is thin and runs at -O1 (the
  # level AddressSanitizer is documented for) with line tables for its stacks.
  if(KY_SANITIZE)
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  endif()
  ky_whole_archive(_libs ${ARGN})
  target_link_libraries(${name} PRIVATE ${_libs} GTest::gtest GTest::gmock)
  # One CTest test per suite, found when ctest starts (see KyGTestSuites.cmake).
  set(_suites_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  # Under ThreadSanitizer the suites run with the suppressions file.
  set(_suites_env "")
  if(KY_TSAN)
    set(_suites_env "TSAN_OPTIONS=${KY_TSAN_OPTIONS}")
  endif()
  file(GENERATE OUTPUT "${_suites_include}" CONTENT
"set(KY_SUITES_EXE \"$<TARGET_FILE:${name}>\")
set(KY_SUITES_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(KY_SUITES_CACHE \"${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt\")
set(KY_SUITES_ENV \"${_suites_env}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/KyGTestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_suites_include}")
endfunction()
