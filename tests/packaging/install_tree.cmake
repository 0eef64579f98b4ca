# cmake -DBUILD_DIR=... -DPREFIX=... -P install_tree.cmake
# A fresh install of the build into PREFIX, as a user's `cmake --install` makes it.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed (${status}):\n${out}")
endif()
message("ok: installed into ${PREFIX}")
