# cmake -DWINDRES=... -DPREPROCESSOR=... -DRC=... -DOUTPUT=... -DAPP_NAME=... -DAPP_ID=...
#       -DVERSION=x.y.z -DBUILD_NUMBER=n -P check_windows_resource.cmake
# Compiles the resource script to a .res file and looks inside it.
cmake_minimum_required(VERSION 3.25)

if(NOT WINDRES)
  message("SKIPPED: x86_64-w64-mingw32-windres not found")
  return()
endif()

set(args -O res -i ${RC} -o ${OUTPUT})
if(PREPROCESSOR)
  list(PREPEND args --preprocessor=${PREPROCESSOR})
endif()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${WINDRES} ${args} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres failed (${status}): ${errors}")
endif()
file(READ ${OUTPUT} res HEX)

set(failures "")
# Whether `hex` occurs in the file at a byte boundary (the hex text has two digits per byte).
function(find_aligned hex out)
  set(rest "${res}")
  set(${out} FALSE PARENT_SCOPE)
  while(TRUE)
    string(FIND "${rest}" "${hex}" at)
    if(at EQUAL -1)
      return()
    endif()
    math(EXPR odd "${at} % 2")
    if(NOT odd)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endwhile()
endfunction()

# Passes when any of the hex texts after `what` is found.
function(expect_hex what)
  foreach(hex IN LISTS ARGN)
    find_aligned("${hex}" found)
    if(found)
      return()
    endif()
  endforeach()
  set(failures "${failures}\n  missing: ${what}" PARENT_SCOPE)
endfunction()

function(utf16le text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

function(le16 value out)
  math(EXPR lo "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR hi "${value} >> 8" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${lo}" 2 -1 lo)
  string(SUBSTRING "${hi}" 2 -1 hi)
  string(LENGTH "${lo}" n)
  if(n EQUAL 1)
    set(lo "0${lo}")
  endif()
  string(LENGTH "${hi}" n)
  if(n EQUAL 1)
    set(hi "0${hi}")
  endif()
  set(${out} "${lo}${hi}" PARENT_SCOPE)
endfunction()

# Resource headers: type and name as ordinals (0xFFFF then the number, little-endian).
expect_hex("RT_VERSION resource 1" "ffff1000ffff0100")
expect_hex("RT_MANIFEST resource 1" "ffff1800ffff0100")
expect_hex("RT_GROUP_ICON resource 1" "ffff0e00ffff0100")
expect_hex("RT_ICON resource" "ffff0300ffff0100")

# VS_FIXEDFILEINFO: signature, structure version, then file and product version as
# (major << 16 | minor, patch << 16 | build).
string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
le16(${major} major)
le16(${minor} minor)
le16(${patch} patch)
le16(${BUILD_NUMBER} build)
set(quad "${minor}${major}${build}${patch}")
expect_hex("fixed file and product version ${VERSION}.${BUILD_NUMBER}"
  "bd04effe00000100${quad}${quad}")

# StringFileInfo entries: key, NUL, padding, value, NUL; all UTF-16LE.
set(full_version "${VERSION}.${BUILD_NUMBER}")
foreach(entry IN ITEMS "FileDescription=${APP_NAME}" "ProductName=${APP_NAME}"
    "FileVersion=${full_version}" "ProductVersion=${full_version}"
    "OriginalFilename=${APP_NAME}.exe")
  string(REPLACE "=" ";" kv "${entry}")
  list(GET kv 0 key)
  list(GET kv 1 value)
  utf16le("${key}" key_hex)
  utf16le("${value}" value_hex)
  # The value starts at a 32-bit boundary, so one or two NUL characters follow the key.
  expect_hex("string ${key} = ${value}" "${key_hex}0000${value_hex}0000"
    "${key_hex}00000000${value_hex}0000")
endforeach()

# The manifest travels as its bytes.
foreach(text IN ITEMS "name=\"${APP_ID}\"" "version=\"${full_version}\"" "type=\"win32\""
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" ">PerMonitorV2</dpiAwareness>"
    ">UTF-8</activeCodePage>" ">true</longPathAware>")
  string(HEX "${text}" text_hex)
  expect_hex("manifest text ${text}" "${text_hex}")
endforeach()

if(failures)
  message(FATAL_ERROR "${OUTPUT}:${failures}")
endif()
message("ok: ${OUTPUT}")
