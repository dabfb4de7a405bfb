# Product texts, switches, opening pages, Flash, downloads and machine queries, and the helpers
# the main module and the chat window call. The files they read lie beside the executable: a
# folder of its own.
if(WIN32 AND TARGET zqHuxLogicBase AND TARGET zqWyxUILib)
  # The browser of a page is a toolkit ActiveX control holding a fake browser object; downloads
  # come from the local HTTP server.
  zq_test(base_web_tests
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/web_tests.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/web/page_tests.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/web/flash_tests.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/web/download_tests.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/web/machine_tests.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/web/md5_tests.cpp
          LIBS zqHuxLogicBase zqWyxUILib zq_http_peer ole32 oleaut32 uuid iphlpapi)
  target_include_directories(base_web_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/web)
  set_target_properties(base_web_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lbweb)
  # A library with a known version resource, beside the test.
  add_library(lbweb_version_fixture SHARED ${CMAKE_CURRENT_LIST_DIR}/web/version_fixture.cpp
              ${CMAKE_CURRENT_LIST_DIR}/web/version_fixture.rc)
  set_target_properties(lbweb_version_fixture PROPERTIES PREFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lbweb)
  add_dependencies(base_web_tests lbweb_version_fixture)
endif()
