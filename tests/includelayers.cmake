# Fails when a folder under src/ includes from, or links a library of, a
# folder it may not use. The editor window uses every subsystem and nothing
# uses it; features build on the document kernel, the text area and the
# platform, never on the window.
# Run as: cmake -DSOURCE_DIR=<src> -P includelayers.cmake
cmake_minimum_required(VERSION 3.25)

# Each folder's row names what it may use besides itself (README, Layout).
set(kernel document platform textfield)
set(allowed_config "")
set(allowed_platform "")
set(allowed_codeview "")
set(allowed_textview codeview)
set(allowed_textfield platform textview)
set(allowed_document platform textfield textview codeview)
set(allowed_editing ${kernel})
set(allowed_snippets ${kernel})
set(allowed_preview ${kernel})
set(allowed_about ${kernel})
set(allowed_pagecheck ${kernel} snippets)
set(allowed_textcommands ${kernel} textview codeview)
set(allowed_showpane platform)
set(allowed_editor ALL)
# The build's configuration header is a leaf every folder may read.
set(everyone config)

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(FILTER folders EXCLUDE REGEX "\\.")

# Which folder makes each of the project's libraries and programs.
foreach(folder IN LISTS folders)
    if(NOT EXISTS ${SOURCE_DIR}/${folder}/CMakeLists.txt)
        continue()
    endif()
    file(READ ${SOURCE_DIR}/${folder}/CMakeLists.txt script)
    # Comments may hold anything, parentheses too.
    string(REGEX REPLACE "#[^\n]*" "" script "${script}")
    set(script_${folder} "${script}")
    string(REGEX MATCHALL "(qt_add_library|add_library|qt_add_executable|add_executable|qt_add_plugin)\\([ \t\n]*[A-Za-z0-9_]+"
        made "${script}")
    foreach(call IN LISTS made)
        string(REGEX REPLACE ".*\\([ \t\n]*" "" target "${call}")
        set(folder_of_${target} ${folder})
    endforeach()
endforeach()

set(faults "")
foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
        continue()
    endif()
    if(NOT DEFINED allowed_${folder})
        list(APPEND faults "src/${folder}/ has no row in tests/includelayers.cmake")
        continue()
    endif()
    set(allowed ${allowed_${folder}})
    if(allowed STREQUAL "ALL")
        continue()
    endif()

    file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"]*\"([a-z]+)/.*" "\\1" used "${line}")
            if(NOT used STREQUAL folder AND NOT used IN_LIST allowed)
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
                list(APPEND faults "src/${shown} includes from ${used}/")
            endif()
        endforeach()
    endforeach()

    # A link brings the other library's headers and code along as much as an
    # include does, and passes them on to whatever links this one.
    string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" links "${script_${folder}}")
    foreach(call IN LISTS links)
        string(REGEX REPLACE "^target_link_libraries\\([ \t\n]*([A-Za-z0-9_]+)(.*)\\)$" "\\1;\\2" parts "${call}")
        list(POP_FRONT parts target)
        string(REGEX MATCHALL "[A-Za-z0-9_:]+" names "${parts}")
        foreach(name IN LISTS names)
            if(NOT DEFINED folder_of_${name})
                continue() # Qt, system libraries, keywords
            endif()
            set(used ${folder_of_${name}})
            if(NOT used STREQUAL folder AND NOT used IN_LIST allowed AND NOT used IN_LIST everyone)
                list(APPEND faults "${target} in src/${folder}/CMakeLists.txt links ${name} of ${used}/")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Uses across layers:\n  ${text}")
endif()
