# The codec in the toolkit's real rich edit with the real picture server. SERIAL: the server's
# own tests unregister and register its class in the shared Wine prefix.
if(TARGET ImageOleCtrl)
  zq_test(chat_codec_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_tests.cpp ${ZQ_ROOT}/host/HostStartup.cpp
    LIBS zq_chat_codec zq_http_peer gdiplus shlwapi shell32
    SERIAL TIMEOUT 300)
  add_dependencies(chat_codec_tests ImageOleCtrl zq_resources)
  target_compile_definitions(chat_codec_tests PRIVATE
    ZQ_BIN="${ZQ_BIN_DIR}" ZQ_SCREENS_DIR="${CMAKE_BINARY_DIR}/screens")

  # The chat window with the real module, against the stand-in family server over loopback. It
  # runs from a folder that plays the program folder: skins, faces, sounds and the picture server
  # beside it.
  set(FAMILY_CHAT_DIR ${CMAKE_BINARY_DIR}/familychat)
  zq_test(family_chat_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatRig.cpp ${CMAKE_CURRENT_LIST_DIR}/chat_window_tests.cpp
            ${ZQ_ROOT}/host/HostStartup.cpp
    LIBS zq_family_chat zq_family_peer zq_http_peer gdiplus shlwapi shell32 ws2_32
    SERIAL TIMEOUT 600)
  set_target_properties(family_chat_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FAMILY_CHAT_DIR})
  target_include_directories(family_chat_tests PRIVATE ${ZQ_ROOT}/logicbase/tests/fixtures ${ZQ_ROOT}/logicbase)
  target_compile_definitions(family_chat_tests PRIVATE ZQ_CHAT_SCREENS="${CMAKE_BINARY_DIR}/screens")
  add_custom_target(family_chat_resources ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/ClientRes ${FAMILY_CHAT_DIR}/ClientRes
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/client ${FAMILY_CHAT_DIR}/client
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ImageOleCtrl> ${FAMILY_CHAT_DIR}/)
  add_dependencies(family_chat_tests family_chat_resources ImageOleCtrl)

  # The same rig and program folder for texts that must not count or show as sent.
  zq_test(family_chat_review_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatRig.cpp ${CMAKE_CURRENT_LIST_DIR}/chat_window_review_tests.cpp
            ${ZQ_ROOT}/host/HostStartup.cpp
    LIBS zq_family_chat zq_family_peer zq_http_peer gdiplus shlwapi shell32 ws2_32
    SERIAL TIMEOUT 300)
  set_target_properties(family_chat_review_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FAMILY_CHAT_DIR})
  target_include_directories(family_chat_review_tests PRIVATE ${ZQ_ROOT}/logicbase/tests/fixtures ${ZQ_ROOT}/logicbase)
  target_compile_definitions(family_chat_review_tests PRIVATE ZQ_CHAT_SCREENS="${CMAKE_BINARY_DIR}/screens")
  add_dependencies(family_chat_review_tests family_chat_resources ImageOleCtrl)

  # Two clients: the test starts its own program again as the second client, on the same
  # stand-in server, from the same program folder.
  zq_test(family_chat_two_clients_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatRig.cpp ${CMAKE_CURRENT_LIST_DIR}/chat_two_clients_tests.cpp
            ${ZQ_ROOT}/host/HostStartup.cpp
    LIBS zq_family_chat zq_family_peer zq_http_peer gdiplus shlwapi shell32 ws2_32
    SERIAL TIMEOUT 300)
  set_target_properties(family_chat_two_clients_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FAMILY_CHAT_DIR})
  target_include_directories(family_chat_two_clients_tests PRIVATE ${ZQ_ROOT}/logicbase/tests/fixtures ${ZQ_ROOT}/logicbase)
  target_compile_definitions(family_chat_two_clients_tests PRIVATE ZQ_CHAT_SCREENS="${CMAKE_BINARY_DIR}/screens")
  add_dependencies(family_chat_two_clients_tests family_chat_resources ImageOleCtrl)
endif()

# ./run bench: the burst of 1,000 texts, painted against received only. It runs from benchbin/,
# which gets the same program-folder files.
if(TARGET ImageOleCtrl)
  zq_bench(chat_burst_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/chat_burst_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/ChatRig.cpp
            ${ZQ_ROOT}/host/HostStartup.cpp
    LIBS zq_test_main zq_family_chat zq_family_peer gdiplus shlwapi shell32 ws2_32)
  target_include_directories(chat_burst_bench PRIVATE ${ZQ_ROOT}/logicbase/tests/fixtures ${ZQ_ROOT}/logicbase)
  target_compile_definitions(chat_burst_bench PRIVATE ZQ_CHAT_SCREENS="${CMAKE_BINARY_DIR}/screens")
  add_custom_target(chat_burst_bench_resources ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/ClientRes ${ZQ_BENCH_DIR}/ClientRes
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/client ${ZQ_BENCH_DIR}/client
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ImageOleCtrl> ${ZQ_BENCH_DIR}/)
  add_dependencies(chat_burst_bench chat_burst_bench_resources ImageOleCtrl)
endif()
