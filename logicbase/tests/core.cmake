# Tests of the module manager, the module base, the configuration singleton, the window base
# and the tips. The manager test runs from a folder of its own (coremods/) that plays the
# program folder: the fixture module libraries sit there under the names of the module table,
# apart from bin/ and tests/, so no other test ever loads them instead of the real modules.
if(WIN32 AND TARGET zqHuxLogicBase AND TARGET zqWyxUILib)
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
    target_link_libraries(${target} PRIVATE core_fxrec zqHuxLogicBase zqWyxUILib)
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
    LIBS zqHuxLogicBase zqWyxUILib core_fxrec)
  set_target_properties(core_module_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORE_MODS_DIR})
  target_include_directories(core_module_tests PRIVATE ${CORE_FX_DIR})
  add_custom_target(core_module_skins ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CORE_FX_DIR}/fxskins ${CORE_MODS_DIR}/fxskins)
  add_dependencies(core_module_tests core_module_skins)
  add_dependencies(core_module_tests core_fx_main core_fx_family core_fx_planted)
endif()

# The configuration singleton reads files beside its executable: a folder of its own.
if(WIN32 AND TARGET zqHuxLogicBase)
  zq_test(core_config_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_config/config_data_tests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/core_config/observer_tests.cpp
    LIBS zqHuxLogicBase)
  set_target_properties(core_config_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/coreconfig)
  target_include_directories(core_config_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fixtures)
endif()

# Skinned windows and tips, on the display. Their folder holds a copy of the product's
# "ClientRes" plus the test skins, as a program folder would.
if(WIN32 AND TARGET zqHuxLogicBase AND TARGET zqWyxUILib)
  set(CORE_WIN_DIR ${CMAKE_BINARY_DIR}/corewin)
  zq_test(core_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_windows/window_base_tests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/core_windows/tip_tests.cpp
    LIBS zqHuxLogicBase zqWyxUILib SERIAL)
  target_include_directories(core_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fixtures
                             ${CMAKE_CURRENT_LIST_DIR}/core_windows)
  target_compile_definitions(core_window_tests PRIVATE ZQ_CORE_SCREENS_DIR="${CMAKE_BINARY_DIR}/screens")
  set_target_properties(core_window_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORE_WIN_DIR})
  # Copied at every build, so an edited skin is what the next run shows.
  add_custom_target(core_window_skins ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQ_ROOT}/resources/ClientRes ${CORE_WIN_DIR}/ClientRes
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/core_windows/skins ${CORE_WIN_DIR}/ClientRes)
  add_dependencies(core_window_tests core_window_skins)
endif()

# The recording audio library that the window tests' sound singleton plays into.
if(WIN32 AND TARGET core_window_tests)
  add_library(core_fx_audio SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/RecordingAudio.cpp)
  zq_target(core_fx_audio)
  set_target_properties(core_fx_audio PROPERTIES PREFIX "" OUTPUT_NAME zqBaseMusic
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/corewin
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/core_fx_audio)
  add_dependencies(core_window_tests core_fx_audio)
endif()

# The delegate header has no Windows in it: tested in both trees.
zq_test(core_delegate_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_native/fast_delegate_tests.cpp)
