# Tests of the main logic module under Wine. Each executable runs in a folder of its own that
# plays the program folder: the product's "config" and "ClientRes" are copied beside it at every
# build, so the module reads the files a player's installation holds.
set(ML_TEST_DIR ${CMAKE_BINARY_DIR}/mltests)
add_custom_target(mainlogic_test_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/ClientRes ${ML_TEST_DIR}/ClientRes
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/config ${ML_TEST_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/client ${ML_TEST_DIR}/client
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZQ_ROOT}/resources/wbConfig.ini ${ML_TEST_DIR}/wbConfig.ini)

function(mainlogic_test name)
  zq_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zq_mainlogic zq_socket_service zq_tcp_test_server)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ZQ_ML_SCREENS_DIR="${CMAKE_BINARY_DIR}/screens")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ML_TEST_DIR})
  add_dependencies(${name} mainlogic_test_files)
endfunction()

mainlogic_test(mainlogic_net_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_net_tests.cpp)
mainlogic_test(mainlogic_parent_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_parent_tests.cpp)
# Windows on the display, the focus and a real click: alone.
mainlogic_test(mainlogic_window_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_window_tests.cpp SERIAL)
