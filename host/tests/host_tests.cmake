# The host started as the hall starts it: from the Windows side with an exact command line, in
# program folders the tests put together under %TEMP% from bin/ and hostfx/. hostfx/ holds the
# fixtures (a sleeper that plays an older copy, a main module that quits on request), apart from
# tests/ and bin/ so that no other test ever loads them.
if(WIN32 AND TARGET zqFamilyGroupExe)
  set(HOST_FX_DIR ${ZQ_TEST_DIR}/hostfx)

  add_executable(host_fx_sleeper WIN32 ${CMAKE_CURRENT_LIST_DIR}/fixtures/Sleeper.cpp)
  zq_target(host_fx_sleeper)
  set_target_properties(host_fx_sleeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HOST_FX_DIR})

  # SERIAL: every host start ends other processes named like the host, so no other test may run
  # a host (or a stand-in copy) meanwhile.
  zq_test(host_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_tests.cpp LIBS zq_tcp_test_server
          TIMEOUT 300 SERIAL)
  add_dependencies(host_tests zqFamilyGroupExe zqCliPFrm host_fx_sleeper)

  # The fixture main module builds on the logic base tests' stub of the main module's interface.
  if(TARGET zqHuxLogicBase AND TARGET zqBaseIpc AND TARGET zqWyxUILib)
    add_library(host_fx_main SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/QuitMainModule.cpp)
    zq_target(host_fx_main)
    target_include_directories(host_fx_main PRIVATE ${ZQ_ROOT}/logicbase/tests/fixtures)
    target_link_libraries(host_fx_main PRIVATE zqHuxLogicBase zqWyxUILib)
    # Named like the real main module: its import library must not land beside the product's.
    set_target_properties(host_fx_main PROPERTIES PREFIX "" OUTPUT_NAME zqHuxMainLogic
                          RUNTIME_OUTPUT_DIRECTORY ${HOST_FX_DIR}
                          ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/host_fx_main)
    add_dependencies(host_tests host_fx_main zqHuxLogicBase zqBaseIpc)
    target_compile_definitions(host_tests PRIVATE HOST_HAS_REAL_START=1)
  endif()
endif()
