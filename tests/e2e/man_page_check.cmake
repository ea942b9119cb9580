# cmake -DPROGRAM=... -DPAGE=... [-DGROFF=...] -P man_page_check.cmake
# The manual page renders without a warning, and names every option (and, for a program with
# commands, every command) that the program's --help lists.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}")
endif()
get_filename_component(name ${PROGRAM} NAME)

# Every --option, /letter and -letter the help shows, and the commands of "NAME COMMAND" lines.
# Brackets would group list items in CMake, so they go first.
string(REGEX REPLACE "[][]" " " help "${help}")
string(REGEX MATCHALL "(^|[ ,])(--[a-z][a-z0-9-]*|/[A-Z]|-[a-z])([ ,=\n]|$)" raw "${help}")
set(wanted)
foreach(item ${raw})
  string(REGEX REPLACE "[^-/a-zA-Z0-9]" "" item "${item}")
  list(APPEND wanted "${item}")
endforeach()
string(REGEX MATCHALL "\n  ${name} [a-z]+" commands "${help}")
foreach(item ${commands})
  string(REGEX REPLACE ".* " "" item "${item}")
  list(APPEND wanted "${item}")
endforeach()
list(REMOVE_DUPLICATES wanted)
if(NOT wanted)
  message(FATAL_ERROR "no options found in the output of ${name} --help")
endif()

# The page's text with roff's escapes taken out: \- is a hyphen, font changes are no text.
file(READ ${PAGE} page)
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f(\\[[A-Z]*\\]|[A-Z])" "" page "${page}")
set(missing)
foreach(item ${wanted})
  string(FIND "${page}" "${item}" at)
  if(at EQUAL -1)
    list(APPEND missing "${item}")
  endif()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "${PAGE} does not name what ${name} --help lists: ${missing}")
endif()

if(NOT GROFF)
  message("groff is not installed: the page's rendering was not checked")
  return()
endif()
execute_process(COMMAND ${GROFF} -ww -z -man -Tutf8 ${PAGE} ERROR_VARIABLE warnings
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render cleanly:\n${warnings}")
endif()
