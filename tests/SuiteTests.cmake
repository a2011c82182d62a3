# Read by ctest: one entry per suite of the test program, each running its whole suite in one
# process. Starting the large program once per test cost most of a test run.
# Set by the includer: TEST_PROGRAM, TEST_SUITE_LIST (cache of suite names), TEST_WORKING_DIR,
# TEST_ENVIRONMENT.

if(NOT EXISTS "${TEST_PROGRAM}")
  add_test(runner_tests_NOT_BUILT runner_tests_NOT_BUILT)
  return()
endif()

# The suites are listed again only when the program (or this script) is newer than the cache.
if(NOT EXISTS "${TEST_SUITE_LIST}" OR
   NOT "${TEST_SUITE_LIST}" IS_NEWER_THAN "${TEST_PROGRAM}" OR
   NOT "${TEST_SUITE_LIST}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  execute_process(COMMAND "${TEST_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                  TIMEOUT 120
                  OUTPUT_VARIABLE listing
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_PROGRAM} failed (${result}):\n${listing}")
  endif()
  # Suite lines are the unindented "Name." lines ("Prefix/Name." for parameterised suites),
  # possibly followed by a "# TypeParam = ..." note. A ";" in a printed parameter would split a line.
  string(REPLACE ";" " " listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( |$)")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${TEST_SUITE_LIST}" "set(suites [==[${suites}]==])\n")
endif()
include("${TEST_SUITE_LIST}")

# A suite counts as skipped only when every one of its tests skipped and none failed: gtest's
# summary then ends with the skipped list. Any other output (a failure, a crash) is judged by the
# exit code.
set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
foreach(suite IN LISTS suites)
  add_test("${suite}" "${TEST_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES
                       WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                       ENVIRONMENT "${TEST_ENVIRONMENT}"
                       SKIP_REGULAR_EXPRESSION "${all_skipped}")
endforeach()
