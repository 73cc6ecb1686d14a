# Our programs carry a version information block (the VS_VERSIONINFO format) in an ELF section,
# so that the version reader finds the same data it finds in a Windows executable. The block is
# generated at build time from the project version by a small host tool (tools/).
#
#   pelliwick_embed_version(<target>)   adds the generated block to an executable target

set(PELLIWICK_EMBEDDED_VERSION "${PROJECT_VERSION}")

function(pelliwick_embed_version target)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_versionblock.cpp)
    add_custom_command(
        OUTPUT ${source}
        COMMAND pelliwick_versionblockgen ${source} ${PELLIWICK_EMBEDDED_VERSION} ${name}
        DEPENDS pelliwick_versionblockgen
        COMMENT "Generating the version information block of ${name}"
        VERBATIM)
    target_sources(${target} PRIVATE ${source})
endfunction()
