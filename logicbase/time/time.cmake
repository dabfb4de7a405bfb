# zqTime: compiled into the logic base, and in the native tree into a small library of its own
# so that its tests also run under the sanitizers.
set(ZQ_LB_TIME_SOURCES ${CMAKE_CURRENT_LIST_DIR}/zqTime.cpp ${CMAKE_CURRENT_LIST_DIR}/TimeShim.cpp)
if(WIN32)
  if(TARGET zqHuxLogicBase)
    target_sources(zqHuxLogicBase PRIVATE ${ZQ_LB_TIME_SOURCES})
    zq_test(lb_time_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/time_tests.cpp LIBS zqHuxLogicBase)
  endif()
else()
  add_library(zq_lb_time STATIC ${ZQ_LB_TIME_SOURCES})
  zq_target(zq_lb_time)
  zq_test(lb_time_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/time_tests.cpp LIBS zq_lb_time)
endif()
