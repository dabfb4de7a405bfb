# Tests of the sound singleton. They run from a program folder of their own (musictest/), whose
# client\Audio folder the tests fill, with the real audio library and the sound-system stand-in.
if(WIN32 AND TARGET zqHuxLogicBase AND TARGET zqBaseMusic AND TARGET fmodex)
  zq_test(music_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/music/music_tests.cpp
          LIBS zqHuxLogicBase zqBaseMusic fmodex)
  set_target_properties(music_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/musictest)
endif()
