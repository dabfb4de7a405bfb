# The picture server under Wine: its file checks, and its objects in the toolkit's real rich
# edit. SERIAL: the tests unregister and register the class in the shared Wine prefix.
if(TARGET ImageOleCtrl AND TARGET zqWyxUILib)
  zq_test(imageole_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_file_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/picture_object_tests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ole_callback_tests.cpp ${ZQ_ROOT}/host/HostStartup.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/PictureFile.cpp
    LIBS zq_picture_header zqWyxUILib gdiplus ole32 oleaut32 uuid shlwapi shell32 psapi
    SERIAL TIMEOUT 300)
  add_dependencies(imageole_tests ImageOleCtrl zq_resources)
  target_compile_definitions(imageole_tests PRIVATE
    ZQ_IMAGEOLE_TESTDATA="${CMAKE_CURRENT_LIST_DIR}/data"
    ZQ_IMAGEOLE_BIN="${ZQ_BIN_DIR}"
    ZQ_SCREENS_DIR="${CMAKE_BINARY_DIR}/screens")
endif()
