# Values of the language run time: errors, checked integers, Variant and Array, text, conversions, Format,
# Like, dates.
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Variant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Convert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Like.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DateTime.cpp)

foreach(name error int variant text convert format like datetime)
    kesmo_test(rt_${name}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${name}_test.cpp LIBS platform)
endforeach()
