# Test registration. Every test runs through tests/run_test.sh, which gives it private HOME, XDG_* and
# TMPDIR folders made fresh for each run, the offscreen platform and a clean locale.
set(TOMLIVAR_TEST_LAUNCHER ${CMAKE_SOURCE_DIR}/tests/run_test.sh)

# tomlivar_register_test(NAME name COMMAND cmd... [ENV VAR=value...] [LOCK resource] [TIMEOUT s])
function(tomlivar_register_test)
    cmake_parse_arguments(T "" "NAME;LOCK;TIMEOUT" "COMMAND;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${TOMLIVAR_TEST_LAUNCHER} ${T_ENV} -- ${T_COMMAND})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(T_LOCK)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK ${T_LOCK})
    endif()
endfunction()

# tomlivar_add_test(NAME name SOURCES files... [LIBS libs...] [ENV VAR=value...] [LOCK resource]
#                   [TIMEOUT s] [NO_CODEC])
# Builds the Qt Test executable tst_<name> and registers it. NO_CODEC puts it in a folder without
# the codec library beside it.
function(tomlivar_add_test)
    cmake_parse_arguments(T "NO_CODEC" "NAME;LOCK;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    set(target tst_${T_NAME})
    add_executable(${target} ${T_SOURCES})
    target_link_libraries(${target} PRIVATE ${T_LIBS} Qt5::Test Qt5::Core)
    target_compile_definitions(${target} PRIVATE
        TOMLIVAR_BIN_DIR="${TOMLIVAR_BIN_DIR}"
        TOMLIVAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TOMLIVAR_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
    if(T_NO_CODEC)
        set(outdir ${TOMLIVAR_TEST_NOCODEC_DIR})
    else()
        set(outdir ${TOMLIVAR_TEST_BIN_DIR})
    endif()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${outdir})
    tomlivar_register_test(NAME ${T_NAME} COMMAND $<TARGET_FILE:${target}>
        ENV ${T_ENV} LOCK ${T_LOCK} TIMEOUT ${T_TIMEOUT})
endfunction()
