# The standard picture and font objects, read by name like the original's picture and font objects.
target_sources(platform-ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/StdPicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StdFont.cpp)

kesmo_test(objects_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/objects_test.cpp LIBS platform-ui)
