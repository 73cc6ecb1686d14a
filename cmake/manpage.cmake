# Manual pages are installed compressed, as man-db reads them and Debian requires.
#
#   pelliwick_install_man_page(<page>)   <page> is a source file such as pelliwick.1; it is
#                                        installed as man<section>/<page>.gz

function(pelliwick_install_man_page page)
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[0-9]$" section "${name}")
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    # gzip -n leaves out the name and time, so the same page always packs to the same bytes.
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${compressed}
        DEPENDS ${page}
        VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
