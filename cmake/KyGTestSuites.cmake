# Registers one CTest test per GoogleTest suite of a test executable, found
# when ctest starts (the executable lists its tests). Run by ctest through a
# directory's TEST_INCLUDE_FILES; the variables below are set by the include
# file ky_add_test_executable writes.
#
# One process per suite rather than per test: a sanitized test executable
# takes most of a second to start and exit (loading, relocating, the leak
# check), which for six thousand tests was most of the whole run.
#
#   KY_SUITES_EXE      the test executable
#   KY_SUITES_DIR      its working directory
#   KY_SUITES_CACHE    the file the found suites are kept in between runs
#   KY_SUITES_ENV      further environment of the suites (may be empty)

if(NOT EXISTS "${KY_SUITES_EXE}")
  add_test("${KY_SUITES_EXE}_NOT_BUILT" "${KY_SUITES_EXE}")
  return()
endif()

if(NOT EXISTS "${KY_SUITES_CACHE}" OR "${KY_SUITES_EXE}" IS_NEWER_THAN "${KY_SUITES_CACHE}")
  execute_process(COMMAND "${KY_SUITES_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${KY_SUITES_DIR}"
    OUTPUT_VARIABLE _listing
    RESULT_VARIABLE _result
    TIMEOUT 120)
  if(NOT _result EQUAL 0)
    # A test executable that cannot list its tests is a failing test.
    add_test("${KY_SUITES_EXE}_CANNOT_LIST_TESTS" "${KY_SUITES_EXE}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE ";" "\\;" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_suites "")
  foreach(_line IN LISTS _lines)
    # Suite lines start in the first column and end in "." (a typed or
    # parameterised suite carries a "  # ..." comment after it).
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      if(NOT _suite MATCHES "^DISABLED_" AND NOT _suite MATCHES "/DISABLED_")
        list(APPEND _suites "${_suite}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  file(WRITE "${KY_SUITES_CACHE}" "${_suites}")
endif()

file(READ "${KY_SUITES_CACHE}" _suites)
set(_environment "QT_QPA_PLATFORM=offscreen")
if(KY_SUITES_ENV)
  list(APPEND _environment "${KY_SUITES_ENV}")
endif()
foreach(_suite IN LISTS _suites)
  add_test("${_suite}" "${KY_SUITES_EXE}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_suite}" PROPERTIES
    WORKING_DIRECTORY "${KY_SUITES_DIR}"
    ENVIRONMENT "${_environment}")
endforeach()
