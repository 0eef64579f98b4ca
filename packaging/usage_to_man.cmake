# cmake -DPROGRAM=... -DHELP_FLAG=... -DTEMPLATE=page.1.in -DOUTPUT=page.1 -DVERSION=...
#       -DDATE=... -DAPP_ID=... [-DKEYS_FROM=README.md] -P usage_to_man.cmake
# Runs PROGRAM HELP_FLAG and turns the option lines of its usage listing into the man page's
# OPTIONS section (@MAN_OPTIONS@ in the template), so the page says what the program says.
# Option lines begin with two blanks and a dash: "  -name kind" with the text on the lines
# below, indented further, or "  --name VALUE   text" on one line.
# With KEYS_FROM, the table under its "## Keyboard" heading becomes @MAN_KEYS@, one tagged
# paragraph per row, keys in bold, so the page and the README list the same keys.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${PROGRAM} ${HELP_FLAG} RESULT_VARIABLE status
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${HELP_FLAG} ended with ${status}: ${err}")
endif()
set(usage "${err}${out}")

# Text for roff: backslashes and dashes escaped, no line starting with a control character.
function(roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# "-ask string" or "--port N": the name in bold, the value in italics.
function(roff_option entry out)
  string(REGEX MATCH "^([^ ]+)( (.+))?$" _ "${entry}")
  roff("${CMAKE_MATCH_1}" name)
  set(value "${CMAKE_MATCH_3}")
  if(NOT value STREQUAL "")
    roff("${value}" value)
    set(${out} "\\fB${name}\\fR \\fI${value}\\fR" PARENT_SCOPE)
  else()
    set(${out} "\\fB${name}\\fR" PARENT_SCOPE)
  endif()
endfunction()

string(REPLACE ";" "\\;" usage "${usage}")
string(REPLACE "\n" ";" lines "${usage}")
set(options "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  (-[^ \t]+( [^ \t]+)?)( [ ]+(.*))?$")
    roff_option("${CMAKE_MATCH_1}" head)
    string(APPEND options ".TP\n${head}\n")
    if(NOT CMAKE_MATCH_4 STREQUAL "")
      roff("${CMAKE_MATCH_4}" text)
      string(APPEND options "${text}\n")
    endif()
    math(EXPR count "${count} + 1")
  elseif(count GREATER 0 AND line MATCHES "^[ \t][ \t]+([^ \t].*)$")
    roff("${CMAKE_MATCH_1}" text)
    string(APPEND options "${text}\n")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no options found in the usage listing of ${PROGRAM}:\n${usage}")
endif()
string(REPLACE "\\;" ";" options "${options}")

# "**Ctrl+Q** or **Ctrl+W**": roff text with the keys in bold.
function(roff_keys text out)
  roff("${text}" text)
  string(REPLACE "…" "\\[u2026]" text "${text}")
  string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "\\\\fB\\1\\\\fR" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(MAN_KEYS "")
if(KEYS_FROM)
  # Semicolons would split the lines into list items and brackets would keep them from being
  # split: they travel as placeholders.
  file(READ ${KEYS_FROM} readme)
  string(REPLACE ";" "@SEMICOLON@" readme "${readme}")
  string(REPLACE "[" "@LBRACKET@" readme "${readme}")
  string(REPLACE "]" "@RBRACKET@" readme "${readme}")
  string(REPLACE "\n" ";" readme "${readme}")
  set(in_keys FALSE)
  foreach(line IN LISTS readme)
    if(line MATCHES "^## ")
      set(in_keys FALSE)
      if(line STREQUAL "## Keyboard")
        set(in_keys TRUE)
      endif()
    elseif(in_keys AND line MATCHES "^\\| *([^|]*[^| ]) *\\| *([^|]*[^| ]) *\\|$")
      set(keys "${CMAKE_MATCH_1}")
      set(action "${CMAKE_MATCH_2}")
      if(keys STREQUAL "Keys" OR keys MATCHES "^-+$")
        continue()
      endif()
      roff_keys("${keys}" keys)
      roff_keys("${action}" action)
      string(APPEND MAN_KEYS ".TP\n${keys}\n${action}\n")
    endif()
  endforeach()
  string(REPLACE "@SEMICOLON@" ";" MAN_KEYS "${MAN_KEYS}")
  string(REPLACE "@LBRACKET@" "[" MAN_KEYS "${MAN_KEYS}")
  string(REPLACE "@RBRACKET@" "]" MAN_KEYS "${MAN_KEYS}")
  if(MAN_KEYS STREQUAL "")
    message(FATAL_ERROR "no keyboard table under \"## Keyboard\" in ${KEYS_FROM}")
  endif()
endif()

set(MAN_OPTIONS "${options}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
