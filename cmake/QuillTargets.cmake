# Shared settings applied per target, so nothing is set directory-wide.
function(quill_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# quill_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Every test runs on an X server of its own (scripts/with-xvfb.sh) with the
# web engine's sandbox off, because the suite may run as root.
function(quill_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    quill_target_defaults(${name})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    quill_add_command_test(${name} COMMAND $<TARGET_FILE:${name}>)
endfunction()

# quill_add_command_test(<name> COMMAND <command> [args...])
# A test that is a command (a script, an installed program) rather than a
# QtTest binary, run the same way. Each test keeps recovery journals in a
# folder of its own, never in the user's, and so do personal word lists.
function(quill_add_command_test name)
    cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QT_LOGGING_RULES=qt.webenginecontext.debug=false;XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-state/${name};ENCHANT_CONFIG_DIR=${PROJECT_BINARY_DIR}/test-state/${name}/enchant"
        TIMEOUT 300)
endfunction()

# quill_add_wm_test(<test> <test functions...>)
# Runs the named functions of a QtTest binary again with a window manager
# (openbox) on its X server, where windows get frames and title bars as on a
# desktop: the geometry a window comes out with depends on it.
function(quill_add_wm_test name)
    add_test(NAME ${name}_openbox
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh --wm $<TARGET_FILE:${name}> ${ARGN})
    set_tests_properties(${name}_openbox PROPERTIES
        ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QT_LOGGING_RULES=qt.webenginecontext.debug=false"
        TIMEOUT 300)
endfunction()
