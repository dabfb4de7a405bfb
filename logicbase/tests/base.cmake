# Tests of the logic base's foundation: the logic-mode interfaces, paths, logs, charset and INI.
if(WIN32)
  set(ZQ_BASE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/base)
  zq_test(base_interfaces_tests SOURCES ${ZQ_BASE_TEST_DIR}/interfaces_tests.cpp)
  if(TARGET zqHuxLogicBase)
    zq_test(base_common_tests
      SOURCES ${ZQ_BASE_TEST_DIR}/common_tests.cpp ${ZQ_BASE_TEST_DIR}/exports_tests.cpp
              ${ZQ_BASE_TEST_DIR}/private_folder.cpp
      LIBS zqHuxLogicBase zq_test_support)
    if(TARGET zqIniEncryptFile)
      zq_test(base_ini_tests
        SOURCES ${ZQ_BASE_TEST_DIR}/ini_tests.cpp ${ZQ_BASE_TEST_DIR}/private_folder.cpp
        LIBS zqHuxLogicBase)
      # The stand-in is copied by the test into a private program folder, never loaded here.
      add_dependencies(base_ini_tests zqIniEncryptFile)
    endif()
  endif()
endif()
