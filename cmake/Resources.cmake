# kesmo_resources(<target> [BITMAP <id> <file>]... [ICON <id> <file>]... [CURSOR <id> <file>]...
#     [STRING <number> <text>]... [STRINGS <file>])
# Embeds a resource block in the target's ELF file, in the section ".kesmo_resources": rescompile writes a
# C++ source at build time that the target compiles. An id of digits is a number, anything else a name.
# Works for programs and shared libraries alike: each reads its own block (forms/Resources.h).
function(kesmo_resources target)
    set(args)
    set(depends rescompile)
    set(rest ${ARGN})
    while(rest)
        list(POP_FRONT rest kind)
        if(kind MATCHES "^(BITMAP|ICON|CURSOR)$")
            list(POP_FRONT rest id file)
            get_filename_component(file ${file} ABSOLUTE)
            string(TOLOWER ${kind} flag)
            list(APPEND args --${flag} ${id} ${file})
            list(APPEND depends ${file})
        elseif(kind STREQUAL "STRING")
            list(POP_FRONT rest id text)
            list(APPEND args --string ${id} ${text})
        elseif(kind STREQUAL "STRINGS")
            list(POP_FRONT rest file)
            get_filename_component(file ${file} ABSOLUTE)
            list(APPEND args --strings ${file})
            list(APPEND depends ${file})
        else()
            message(FATAL_ERROR "kesmo_resources(${target}): unknown entry kind '${kind}'")
        endif()
    endwhile()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resource_block.cpp)
    add_custom_command(
        OUTPUT ${out}
        COMMAND rescompile --cpp ${out} ${args}
        DEPENDS ${depends}
        COMMENT "Resource block of ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out})
endfunction()
