# kesmo_version_resource(<target> MAJOR m MINOR n [BUILD b] REVISION r
#     [COMPANY text] [DESCRIPTION text] [PRODUCT text] [ORIGINAL_FILENAME name] [COMMENTS text]
#     [COPYRIGHT text] [FLAGS n])
# Embeds a version block (the same one GetFileVersionInfoA reads) in the target's ELF file, in the
# section ".kesmo_version": verfixture writes a C++ source at build time that the target compiles.
# The file and product version are MAJOR.MINOR.BUILD.REVISION; the file type follows the target type.
function(kesmo_version_resource target)
    cmake_parse_arguments(ARG ""
        "MAJOR;MINOR;BUILD;REVISION;COMPANY;DESCRIPTION;PRODUCT;ORIGINAL_FILENAME;COMMENTS;COPYRIGHT;FLAGS" ""
        ${ARGN})
    foreach(required MAJOR MINOR REVISION)
        if(NOT DEFINED ARG_${required})
            message(FATAL_ERROR "kesmo_version_resource(${target}): ${required} is required")
        endif()
    endforeach()
    if(NOT DEFINED ARG_BUILD)
        set(ARG_BUILD 0)
    endif()
    if(NOT DEFINED ARG_COMPANY)
        set(ARG_COMPANY "Kesmo Software")
    endif()
    if(NOT DEFINED ARG_ORIGINAL_FILENAME)
        set(ARG_ORIGINAL_FILENAME "$<TARGET_FILE_NAME:${target}>")
    endif()
    if(NOT DEFINED ARG_FLAGS)
        set(ARG_FLAGS 0)
    endif()
    get_target_property(kind ${target} TYPE)
    # The linker drops an unreferenced object of a static library, and the block with it.
    if(NOT kind MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        message(FATAL_ERROR "kesmo_version_resource(${target}): only executables and shared libraries")
    endif()
    if(kind STREQUAL "EXECUTABLE")
        set(file_type app)
    else()
        set(file_type dll)
    endif()
    set(version "${ARG_MAJOR}.${ARG_MINOR}.${ARG_BUILD}.${ARG_REVISION}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
    add_custom_command(
        OUTPUT ${out}
        COMMAND verfixture --cpp ${out} --version ${version} --type ${file_type} --flags ${ARG_FLAGS}
            --string "CompanyName=${ARG_COMPANY}"
            --string "FileDescription=${ARG_DESCRIPTION}"
            --string "FileVersion=${version}"
            --string "LegalCopyright=${ARG_COPYRIGHT}"
            --string "OriginalFilename=${ARG_ORIGINAL_FILENAME}"
            --string "ProductName=${ARG_PRODUCT}"
            --string "ProductVersion=${version}"
            --string "Comments=${ARG_COMMENTS}"
        DEPENDS verfixture
        COMMENT "Version block of ${target} (${version})"
        VERBATIM)
    target_sources(${target} PRIVATE ${out})
endfunction()
