# cmake -DDESKTOP=... -DMETAINFO=... [-DVALIDATOR=desktop-file-validate] -DAPP_NAME=...
#       -DAPP_ID=... -DVERSION=... -P check_linux_desktop.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")
function(expect_line file_text what pattern)
  string(REGEX MATCH "${pattern}" found "${file_text}")
  if(NOT found)
    set(failures "${failures}\n  missing: ${what}" PARENT_SCOPE)
  endif()
endfunction()

file(READ ${DESKTOP} desktop)
string(REGEX MATCH "^\\[Desktop Entry\\]\n" group "${desktop}")
if(NOT group)
  set(failures "${failures}\n  ${DESKTOP} does not begin with [Desktop Entry]")
endif()
foreach(line IN ITEMS "Type=Application" "Name=Vellmore" "Exec=${APP_NAME}" "Icon=${APP_ID}"
    "Terminal=false" "StartupWMClass=${APP_NAME}")
  expect_line("${desktop}" "${line}" "\n${line}\n")
endforeach()
expect_line("${desktop}" "Categories ending in ;" "\nCategories=([A-Za-z]+;)+\n")
string(REGEX MATCH "@[A-Za-z_]+@" placeholder "${desktop}")
if(placeholder OR desktop MATCHES "=\n")
  set(failures "${failures}\n  ${DESKTOP} has an empty or unfilled value")
endif()

file(READ ${METAINFO} metainfo)
expect_line("${metainfo}" "component id" "<id>${APP_ID}</id>")
expect_line("${metainfo}" "launchable" "<launchable type=\"desktop-id\">${APP_ID}\\.desktop</launchable>")
expect_line("${metainfo}" "binary" "<binary>${APP_NAME}</binary>")
expect_line("${metainfo}" "release" "<release version=\"${VERSION}\"")
get_filename_component(desktop_name ${DESKTOP} NAME)
if(NOT desktop_name STREQUAL "${APP_ID}.desktop")
  set(failures "${failures}\n  the desktop file must be named after the identifier")
endif()

if(VALIDATOR)
  execute_process(COMMAND ${VALIDATOR} ${DESKTOP} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    set(failures "${failures}\n  desktop-file-validate: ${out}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "packaging check failed:${failures}")
endif()
message("ok: ${DESKTOP}, ${METAINFO}")
