# Values of the language run time: errors, checked integers, Variant and Array, text, conversions, Format,
# Like, dates.
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Variant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Convert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DateTime.cpp)

kesmo_test(rt_variant_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/variant_test.cpp LIBS platform)
