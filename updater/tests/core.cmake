# Windows-free parts of the updater: run natively under the sanitizers and under Wine.
zq_test(update_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cipher_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/pack_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/path_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/list_tests.cpp
  LIBS zq_make_update zq_update_core)
