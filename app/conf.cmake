# The version table file: CVersion, CConfFile and the code page of tables from Windows.
add_library(kqconf STATIC ${CMAKE_CURRENT_LIST_DIR}/ConfFile.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/DataEncoding.cpp)
target_include_directories(kqconf PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kqconf PUBLIC kqframework_base kqrecord)
