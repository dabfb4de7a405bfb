# The parent link end to end under Wine: the real host, frame, logic base and main module of bin/,
# started by the stand-in hall, with a recording module 12 from tests/linkfx/ (apart from bin/, so
# nothing else loads it). Included by the stand-in hall's folder, which is configured after every
# library it needs.
if(WIN32 AND TARGET zqFamilyGroupExe AND TARGET zqHuxLogicBase AND TARGET zqCliPFrm AND TARGET zq_hall_peer)
  set(LINK_FX_DIR ${ZQ_TEST_DIR}/linkfx)
  add_library(link_fx_family SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/FamilyRecorder.cpp)
  zq_target(link_fx_family)
  target_link_libraries(link_fx_family PRIVATE zqHuxLogicBase)
  # Named like the family module: its import library must not land beside the product's.
  set_target_properties(link_fx_family PROPERTIES PREFIX "" OUTPUT_NAME zqHuxFamilyLogic
                        RUNTIME_OUTPUT_DIRECTORY ${LINK_FX_DIR}
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/link_fx_family)

  # SERIAL: a host start ends every other process named like the host.
  zq_test(parent_link_e2e_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_tests.cpp
          LIBS zq_hall_peer zq_tcp_test_server TIMEOUT 600 SERIAL)
  add_dependencies(parent_link_e2e_tests link_fx_family zqFamilyGroupExe zqCliPFrm zqHuxLogicBase zqHallPeer)
  if(TARGET zqHuxMainLogic)
    add_dependencies(parent_link_e2e_tests zqHuxMainLogic)
  endif()
  if(TARGET zq_resources)
    add_dependencies(parent_link_e2e_tests zq_resources)
  endif()
endif()
