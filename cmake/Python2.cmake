# Finds Python 2.7: sets QZ_PYTHON and defines the target Python2::Headers.
# Nothing links against libpython; the interpreter that imports the module supplies its symbols.

if(NOT QZ_PYTHON)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/find-python2
        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(QZ_PYTHON ${found} CACHE FILEPATH "The Python 2.7 interpreter" FORCE)
endif()
execute_process(COMMAND ${QZ_PYTHON} -c "import sysconfig; print(sysconfig.get_path('include'))"
    OUTPUT_VARIABLE headers OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

add_library(Python2::Headers INTERFACE IMPORTED GLOBAL)
target_include_directories(Python2::Headers INTERFACE ${headers})
