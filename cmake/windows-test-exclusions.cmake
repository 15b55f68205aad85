# Loaded by ./run windows after project(keln) (CMAKE_PROJECT_keln_INCLUDE): leaves the test
# files that do not compile for Windows yet out of the test executables, as listed with
# their reasons in scripts/wine-known-failures.txt ("build PATH -- reason" lines). The
# configuration stops when a listed file is no source of any test executable, so that the
# list follows the test files when they move.
if(NOT WIN32)
  return()
endif()

function(keln_leave_out_windows_tests)
  set(list_file ${PROJECT_SOURCE_DIR}/scripts/wine-known-failures.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^build ")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^build +([^ ]+) +-- +(.+)$")
      message(FATAL_ERROR "${list_file}: not a \"build PATH -- reason\" line: ${line}")
    endif()
    set(file ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
    set(found FALSE)
    foreach(target keln_core_tests keln_gui_tests keln_hidpi_tests)
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      if(file IN_LIST sources)
        list(REMOVE_ITEM sources ${file})
        set_property(TARGET ${target} PROPERTY SOURCES ${sources})
        message(STATUS "Left out of ${target} on Windows: ${CMAKE_MATCH_1} (${CMAKE_MATCH_2})")
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${list_file} leaves out ${CMAKE_MATCH_1}, which no test executable has: "
                          "update the list")
    endif()
  endforeach()
endfunction()

# At the end of the top-level CMakeLists.txt, when every test file has been added.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL keln_leave_out_windows_tests)
