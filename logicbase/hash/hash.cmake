# SHA1 and MD5_CTX_WYX: compiled into the logic base, and in the native tree into a small
# library of its own for the sanitizer run of their tests and for the benchmark.
set(ZQ_LB_HASH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SHA1.cpp ${CMAKE_CURRENT_LIST_DIR}/MD5_CTX_WYX.cpp)
if(WIN32)
  if(TARGET zqHuxLogicBase)
    target_sources(zqHuxLogicBase PRIVATE ${ZQ_LB_HASH_SOURCES})
    zq_test(lb_hash_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hash_tests.cpp LIBS zqHuxLogicBase)
  endif()
else()
  add_library(zq_lb_hash STATIC ${ZQ_LB_HASH_SOURCES})
  zq_target(zq_lb_hash)
  zq_test(lb_hash_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hash_tests.cpp LIBS zq_lb_hash)
  # ./run bench: SHA1 against OpenSSL's SHA-1.
  find_package(OpenSSL)
  if(OPENSSL_FOUND)
    zq_bench(lb_sha1_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/sha1_bench.cpp
             LIBS zq_lb_hash OpenSSL::Crypto)
  endif()
endif()
