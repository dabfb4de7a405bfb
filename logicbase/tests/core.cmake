# Tests of the module manager, the module base, the configuration singleton, the window base
# and the tips. The manager test runs from a folder of its own (coremods/) that plays the
# program folder: the fixture module libraries sit there under the names of the module table,
# apart from bin/ and tests/, so no other test ever loads them instead of the real modules.
if(WIN32 AND TARGET zqHuxLogicBase)
  set(CORE_FX_DIR ${CMAKE_CURRENT_LIST_DIR}/fixtures)
  set(CORE_MODS_DIR ${CMAKE_BINARY_DIR}/coremods)
  file(MAKE_DIRECTORY ${CORE_MODS_DIR}/planted)

  add_library(core_fxrec SHARED ${CORE_FX_DIR}/FixtureRecorder.cpp)
  zq_target(core_fxrec)
  target_compile_definitions(core_fxrec PRIVATE CORE_FXREC_EXPORTS)
  target_include_directories(core_fxrec PUBLIC ${CORE_FX_DIR})
  set_target_properties(core_fxrec PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CORE_MODS_DIR})

  function(core_fixture_module target output define dir)
    add_library(${target} SHARED ${CORE_FX_DIR}/FixtureModules.cpp)
    zq_target(${target})
    target_compile_definitions(${target} PRIVATE ${define})
    target_link_libraries(${target} PRIVATE core_fxrec zqHuxLogicBase)
    # Named like product libraries: their import libraries must not land beside the real ones.
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output}
                          RUNTIME_OUTPUT_DIRECTORY ${dir}
                          ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/core_${target})
  endfunction()
  core_fixture_module(core_fx_main zqHuxMainLogic FX_MAIN_LIBRARY ${CORE_MODS_DIR})
  core_fixture_module(core_fx_family zqHuxFamilyLogic FX_FAMILY_LIBRARY ${CORE_MODS_DIR})
  core_fixture_module(core_fx_planted zqHuxVipLogic FX_PLANTED_LIBRARY ${CORE_MODS_DIR}/planted)

  zq_test(core_module_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_modules/module_manager_tests.cpp
    LIBS zqHuxLogicBase core_fxrec)
  set_target_properties(core_module_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORE_MODS_DIR})
  add_dependencies(core_module_tests core_fx_main core_fx_family core_fx_planted)
endif()

# The configuration singleton reads files beside its executable: a folder of its own.
if(WIN32 AND TARGET zqHuxLogicBase)
  zq_test(core_config_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_config/config_data_tests.cpp
    LIBS zqHuxLogicBase)
  set_target_properties(core_config_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/coreconfig)
endif()
