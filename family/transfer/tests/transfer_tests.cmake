# The transfer tests under Wine, in a folder of their own that plays the program folder (the
# product's "config" beside them, for the packet key), with the stand-in family server on a
# thread of the test process.
if(NOT TARGET zq_mainlogic OR NOT TARGET zq_socket_service)
  return()
endif()
set(XFER_TEST_DIR ${CMAKE_BINARY_DIR}/transfertests)
add_custom_target(transfer_test_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/config ${XFER_TEST_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/ClientRes ${XFER_TEST_DIR}/ClientRes)
zq_test(transfer_tests SOURCES tests/transfer_tests.cpp tests/recv_rules_tests.cpp
        LIBS zq_transfer zq_mainlogic zq_socket_service zq_family_peer TIMEOUT 300)
set_target_properties(transfer_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${XFER_TEST_DIR})
add_dependencies(transfer_tests transfer_test_files)
