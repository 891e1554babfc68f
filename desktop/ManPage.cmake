# Writes a manual page from what a program's --help and --version print, so
# the two never tell different things.
#   cmake -DPROGRAM=<built program> -DNAME=<installed name> -DOUTPUT=<file> -P ManPage.cmake
cmake_policy(VERSION 3.25)
foreach(var PROGRAM NAME OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ManPage.cmake needs -D${var}=")
    endif()
endforeach()

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE help_result)
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE version RESULT_VARIABLE version_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT help_result EQUAL 0 OR NOT version_result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help or --version failed")
endif()

# roff reads a leading dot or quote as a request, and "-" as a hyphen.
function(roff_escape out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" title)
string(REGEX REPLACE "^[^ ]+ " "" version_number "${version}")
# One list item per line; semicolons, CMake's list separator, travel hidden.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(section "")
set(synopsis "")
set(description "")
set(entries "")
foreach(line IN LISTS lines)
    string(REPLACE "${semicolon}" ";" line "${line}")
    if(line MATCHES "^Usage: [^ ]+ *(.*)$")
        set(synopsis "${CMAKE_MATCH_1}")
        set(section description)
    elseif(line MATCHES "^([A-Z][A-Za-z ]*):$")
        # A heading of its own (Options:, Keyboard shortcuts:, Files:...)
        # begins a section of the same name.
        string(TOUPPER "${CMAKE_MATCH_1}" heading)
        set(section entries)
        string(APPEND entries ".SH ${heading}\n")
    elseif(line STREQUAL "")
    elseif(section STREQUAL "description")
        roff_escape(escaped "${line}")
        string(APPEND description "${escaped}\n")
    elseif(line MATCHES "^  ([^ ]([^ ]| [^ ])*)  +([^ ].*)$")
        # A term (single blanks inside) and its explanation, two blanks apart.
        roff_escape(term "${CMAKE_MATCH_1}")
        roff_escape(text "${CMAKE_MATCH_3}")
        string(APPEND entries ".TP\n.B ${term}\n${text}\n")
    elseif(line MATCHES "^ +([^ ].*)$")
        # A long explanation wrapped onto the next line.
        roff_escape(text "${CMAKE_MATCH_1}")
        string(APPEND entries "${text}\n")
    endif()
endforeach()

string(REGEX REPLACE "\n$" "" first_line "${description}")
string(REGEX REPLACE "\n.*" "" first_line "${first_line}")
roff_escape(name_escaped "${NAME}")
roff_escape(synopsis_escaped "${synopsis}")
file(WRITE ${OUTPUT}
".TH ${title} 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
${name_escaped} \\- ${first_line}
.SH SYNOPSIS
.B ${name_escaped}
${synopsis_escaped}
.SH DESCRIPTION
${description}${entries}")
