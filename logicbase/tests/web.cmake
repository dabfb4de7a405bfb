# Product texts, area switches, opening pages, and the helpers the main module and the chat
# window call. The files they read lie beside the executable: a folder of its own.
if(WIN32 AND TARGET zqHuxLogicBase AND TARGET zqWyxUILib)
  # The browser of a page is a toolkit ActiveX control holding a fake browser object.
  zq_test(base_web_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/web_tests.cpp
          LIBS zqHuxLogicBase zqWyxUILib ole32 oleaut32 uuid)
  target_include_directories(base_web_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/web)
  set_target_properties(base_web_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lbweb)
endif()
