# Tests of the logic base's foundation: the logic-mode interfaces, paths, logs, charset and INI.
if(WIN32)
  zq_test(base_interfaces_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/base/interfaces_tests.cpp)
endif()
