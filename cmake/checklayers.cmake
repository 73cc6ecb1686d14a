# Checks the include rules of the layers: each folder includes only itself and the folders below
# it, and only gui/ includes Qt. Run as a test:
#   cmake -DSOURCE_DIR=<checkout> -P cmake/checklayers.cmake
cmake_minimum_required(VERSION 3.25)

# below_<folder>: the folders that <folder> may include besides itself. The four families of file
# formats share a floor: none uses another.
set(below_base "")
set(below_os base)
set(below_ini base os)
set(below_wine base os)
set(below_launchers base os)
set(below_executables base os)
set(below_choices base)
set(below_convert base os choices)
set(below_settings base os ini wine choices)
set(below_discovery base os wine launchers choices)
set(below_version base os executables)
set(below_startup base os wine choices settings discovery)
set(below_watch base os choices convert settings)
set(below_tools base os executables)
set(below_cli base os wine choices convert settings discovery version startup watch)
set(below_gui base os wine choices convert settings discovery version startup watch)
set(layers base os ini wine launchers executables choices convert settings discovery version startup
    watch tools cli gui)

set(faults "")
foreach(folder IN LISTS layers)
    file(GLOB sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
            if(line MATCHES "[<\"](Q[A-Za-z]*|Qt[A-Za-z]*/[^>\"]*)[>\"]" AND NOT folder STREQUAL "gui")
                string(APPEND faults "  ${where}: Qt outside gui/: ${line}\n")
            elseif(line MATCHES "\"([a-z]+)/[^\"]+\"")
                set(target "${CMAKE_MATCH_1}")
                if(target IN_LIST layers AND NOT target STREQUAL folder
                   AND NOT target IN_LIST below_${folder})
                    string(APPEND faults "  ${where}: ${folder}/ may not include ${target}/: ${line}\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes that break the layers:\n${faults}")
endif()
message(STATUS "Every include keeps to its layer")
