# The kinds of shared object that the project builds.

# Everything that ships: the module, the platform library, the machine registry and "Common".
set(QZ_DIST_DIR ${PROJECT_BINARY_DIR}/dist)

# qz_add_loadable(<name> DIRECTORY <folder> EXPORTS <symbol>... [SOURCES <file>...])
# Builds <folder>/<name>.so, which is loaded at run time and exports the given C names and nothing else.
function(qz_add_loadable name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" DIRECTORY "EXPORTS;SOURCES")
    add_library(${name} MODULE ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE QZPlatform)

    list(JOIN arg_EXPORTS "; " exports)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    file(CONFIGURE OUTPUT ${script} CONTENT "{ global: ${exports}; local: *; };\n")
    target_link_options(${name} PRIVATE LINKER:--version-script=${script})
    if(NOT QZ_SANITIZE)
        target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()

    # The platform library is found by a relative path, so the output folder can be moved.
    file(RELATIVE_PATH to_platform ${arg_DIRECTORY} ${QZ_DIST_DIR})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${arg_DIRECTORY}
        LINK_DEPENDS ${script}
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "$ORIGIN/${to_platform}")
endfunction()

# qz_add_common_library(<name> EXPORTS <symbol>... SOURCES <file>...): a library of the folder "Common".
function(qz_add_common_library name)
    qz_add_loadable(${name} DIRECTORY ${QZ_DIST_DIR}/Common ${ARGN})
    add_dependencies(dist ${name})
endfunction()

add_custom_target(dist ALL COMMENT "Built ${QZ_DIST_DIR}")
