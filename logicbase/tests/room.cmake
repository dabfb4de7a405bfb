# Room and game helpers: room types, names, the game tree, chat texts, user records, and the
# senders against recording doubles. The switch file lies beside the executable: a folder of
# its own.
if(WIN32 AND TARGET zqHuxLogicBase)
  set(ZQ_ROOM_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/room)
  zq_test(base_room_tests
    SOURCES ${ZQ_ROOM_TEST_DIR}/room_tests.cpp ${ZQ_ROOM_TEST_DIR}/chat_text_tests.cpp
            ${ZQ_ROOM_TEST_DIR}/sender_tests.cpp ${ZQ_ROOM_TEST_DIR}/user_record_tests.cpp
    LIBS zqHuxLogicBase)
  target_include_directories(base_room_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fixtures)
  set_target_properties(base_room_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lbroom)
endif()
