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
endif()
