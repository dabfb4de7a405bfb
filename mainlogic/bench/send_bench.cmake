# The send path's benchmark under Wine. It loads zqHuxMainLogic.dll of bin/ at run time (found
# through WINEPATH) and links the loopback server of testing/peers: the stand-in hall's folder,
# configured after the libraries, includes this file.
if(WIN32 AND TARGET zq_socket_service AND TARGET zqHuxLogicBase)
  zq_bench(send_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_bench.cpp
           LIBS zq_socket_service zq_tcp_test_server zq_packet_cipher zqHuxLogicBase)
endif()
