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
# The room connection against the stand-in room and "z" servers on loopback addresses; its boxes
# are shown for the screenshots, so it runs alone.
mainlogic_test(mainlogic_room_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_room_tests.cpp SERIAL)
target_link_libraries(mainlogic_room_tests PRIVATE zq_room_peer)
# Windows on the display, the focus and a real click: alone. The hall's show command makes the
# main window active, and a window of another test taking the activation would hide it again.
mainlogic_test(mainlogic_parent_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_parent_tests.cpp SERIAL)
mainlogic_test(mainlogic_window_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_window_tests.cpp SERIAL)
# The hall and web-page tests read the module's lines in the program folder's logs, which other
# tests of this folder delete: alone.
mainlogic_test(mainlogic_hall_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_hall_tests.cpp SERIAL)
# It waits for the module's close lines in the program folder's logs, which the net tests,
# running from the same folder, delete: alone.
mainlogic_test(mainlogic_room_ids_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_room_ids_tests.cpp SERIAL)
mainlogic_test(mainlogic_web_address_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_web_address_tests.cpp SERIAL)

# The real start through the logic base's manager, in a folder of its own holding the real
# zqHuxMainLogic.dll and a recording zqHuxFamilyLogic.dll.
set(ML_START_DIR ${CMAKE_BINARY_DIR}/mlstart)
add_library(ml_fx_family SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/FamilyFixture.cpp)
zq_target(ml_fx_family)
target_link_libraries(ml_fx_family PRIVATE zqHuxLogicBase zqWyxUILib)
set_target_properties(ml_fx_family PROPERTIES PREFIX "" OUTPUT_NAME zqHuxFamilyLogic
                      RUNTIME_OUTPUT_DIRECTORY ${ML_START_DIR}
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/ml_fx_family)
zq_test(mainlogic_start_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/main_start_tests.cpp
        LIBS zqHuxLogicBase zqWyxUILib zq_socket_service zq_tcp_test_server)
set_target_properties(mainlogic_start_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ML_START_DIR})
add_custom_target(mainlogic_start_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/ClientRes ${ML_START_DIR}/ClientRes
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/config ${ML_START_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/client ${ML_START_DIR}/client
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zqHuxMainLogic> ${ML_START_DIR}/
  DEPENDS zqHuxMainLogic)
add_dependencies(mainlogic_start_tests mainlogic_start_files ml_fx_family)
