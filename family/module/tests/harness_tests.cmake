# The family module against the stand-in family server and the stand-in hall, in the real start:
# the client frame, the logic base and both module libraries run from a folder of their own that
# plays the program folder (copies of the libraries the frame loads from its own folder, and the
# product's data); everything else comes from bin/ through the search path. Included by the
# stand-in family server's folder, configured after every library it needs.
if(NOT WIN32 OR NOT TARGET zqHuxFamilyLogic OR NOT TARGET zqHuxMainLogic OR NOT TARGET zqCliPFrm)
  return()
endif()

# The harness itself, for every test that runs the modules this way (testing/support/FamilyHarness.h).
add_library(zq_family_harness STATIC ${ZQ_ROOT}/testing/support/FamilyHarness.cpp)
zq_target(zq_family_harness)
target_include_directories(zq_family_harness PUBLIC ${ZQ_ROOT})
target_link_libraries(zq_family_harness PUBLIC zq_family_peer zq_hall_peer zq_test_support zq_family_store
                      zqHuxLogicBase zqWyxUILib zqCliPFrm gdiplus ole32)

# zq_family_harness_folder(<test target> <folder>): the test runs from <folder>, made a program folder.
function(zq_family_harness_folder name folder)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  add_custom_target(${name}_files ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/ClientRes ${folder}/ClientRes
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/config ${folder}/config
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/client ${folder}/client
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zqCliPFrm> $<TARGET_FILE:zqHuxLogicBase>
            $<TARGET_FILE:zqBaseIpc> $<TARGET_FILE:zqHuxMainLogic> $<TARGET_FILE:zqHuxFamilyLogic> ${folder}/
    DEPENDS zqCliPFrm zqHuxLogicBase zqBaseIpc zqHuxMainLogic zqHuxFamilyLogic)
  add_dependencies(${name} ${name}_files)
endfunction()

# SERIAL: the main window is shown and takes the activation; real clicks need the display alone.
zq_test(family_harness_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/family_harness_tests.cpp
        LIBS zq_family_harness SERIAL TIMEOUT 600)
zq_family_harness_folder(family_harness_tests ${CMAKE_BINARY_DIR}/familyharness)
target_compile_definitions(family_harness_tests PRIVATE ZQ_FAMILY_HARNESS_SCREENS="${CMAKE_BINARY_DIR}/screens")
