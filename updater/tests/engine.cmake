# The downloader and the worker under Wine, against the local HTTP server.
if(WIN32)
  zq_test(update_engine_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/log_tests.cpp
    LIBS zq_update_engine zq_http_peer)
endif()
