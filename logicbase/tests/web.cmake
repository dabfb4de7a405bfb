# Product texts, area switches, opening pages, and the helpers the main module and the chat
# window call. The files they read lie beside the executable: a folder of its own.
if(WIN32 AND TARGET zqHuxLogicBase)
  zq_test(base_web_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/web_tests.cpp LIBS zqHuxLogicBase)
  set_target_properties(base_web_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lbweb)
endif()
