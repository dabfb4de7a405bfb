# CDownLoad (Windows only). Its tests download from the local HTTP server and run from a folder
# of their own, whose Log folder holds the lines they check.
if(WIN32 AND TARGET zqHuxLogicBase)
  target_sources(zqHuxLogicBase PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DownLoad.cpp)
  zq_test(lb_download_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/download_tests.cpp
          LIBS zqHuxLogicBase zq_http_peer)
  set_target_properties(lb_download_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lbdownload)
endif()
