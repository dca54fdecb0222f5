# The version table file: CVersion and CConfFile.
add_library(kqconf STATIC ${CMAKE_CURRENT_LIST_DIR}/ConfFile.cpp)
target_include_directories(kqconf PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kqconf PUBLIC kqframework_base)
