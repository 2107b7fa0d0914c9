# kesmo_component(<target> SOURCES <files...> [LIBS <targets...>])
# An in-process component server: a MODULE library lib<target>.so in bin/ that exports only the four server
# entry points. Hidden visibility plus a version script, and the static libraries' symbols excluded, so one
# component's copy of a shared static library never binds to another's.
set(KESMO_COMPONENT_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/component.map CACHE INTERNAL "Export list of components")

function(kesmo_component name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${KESMO_COMPONENT_EXPORTS})
    target_link_libraries(${name} PRIVATE platform ${ARG_LIBS})
    target_link_options(${name} PRIVATE
        "LINKER:--version-script=${KESMO_COMPONENT_EXPORTS}"
        "LINKER:--exclude-libs,ALL")
    # Sanitizer and fuzzer runtimes live in the program, so a server can only be checked for
    # undefined symbols in a plain build.
    if(NOT KESMO_SANITIZE AND NOT KESMO_FUZZ)
        target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    endif()
endfunction()
