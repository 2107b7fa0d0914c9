# The object model of the run time: object base, pointers, Collection, calls by name, the boundary, App.
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Collection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Boundary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/App.cpp)

if(BUILD_TESTING)
    set(objects_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
    kesmo_test(rt_object_test SOURCES ${objects_tests}/object_test.cpp LIBS platform)
    kesmo_test(rt_collection_test SOURCES ${objects_tests}/collection_test.cpp LIBS platform)
    kesmo_test(rt_dispatch_test SOURCES ${objects_tests}/dispatch_test.cpp LIBS platform)
    kesmo_test(rt_boundary_test SOURCES ${objects_tests}/boundary_test.cpp LIBS platform)
endif()
