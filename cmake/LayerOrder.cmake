# The layers of src/, from the highest to the lowest. A file may include its own folder's headers
# and those of any folder below it, never one above it: the pages never reach into the window,
# the core never into a page, the reporting never into the schedule. platform/ includes nothing
# of the program and nothing of Qt, so that its Windows half compiles on its own; qtcompat/,
# the headers that hide the differences between the Qt versions, includes Qt only and sits
# lowest, below runtime/, though platform/ does not use it.
#
# Included by src/CMakeLists.txt, which checks the sources at every build; run on its own as
#   cmake -DTEVROK_SOURCE_DIR=<repository> -P cmake/LayerOrder.cmake
# it checks them once and exits 1 naming each include that breaks the order.
set(tevrok_layers app pages cli core schedule withdrawal access maintenance reporting export widgets data log net config
                  runtime platform qtcompat)

# tevrok_check_layers(source_dir): every #include "folder/..." of every file under
# source_dir/src against the order above; FATAL_ERROR listing the breaches.
function(tevrok_check_layers source_dir)
  file(GLOB_RECURSE sources RELATIVE ${source_dir}/src ${source_dir}/src/*.cpp ${source_dir}/src/*.h
       ${source_dir}/src/*.h.in)
  set(breaches)
  foreach(source ${sources})
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT source MATCHES "/")
      continue() # src/ itself holds no sources
    endif()
    list(FIND tevrok_layers ${folder} rank)
    if(rank EQUAL -1)
      list(APPEND breaches "src/${folder}/ is not in the layer order (cmake/LayerOrder.cmake)")
      continue()
    endif()
    file(STRINGS ${source_dir}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*$" "\\1" included "${line}")
      if(folder STREQUAL "platform" AND included MATCHES "^<Q")
        list(APPEND breaches "src/${source}: ${included}: platform/ uses no Qt")
        continue()
      endif()
      if(NOT included MATCHES "^\"([^/\"]+)/")
        continue() # a system header, or one beside the file (a form's ui_ header)
      endif()
      set(included_folder ${CMAKE_MATCH_1})
      list(FIND tevrok_layers ${included_folder} included_rank)
      if(included_rank EQUAL -1)
        list(APPEND breaches "src/${source}: ${included}: ${included_folder}/ is not in the layer order")
      elseif(included_rank LESS rank)
        list(APPEND breaches "src/${source}: ${included}: ${folder}/ may not include the higher ${included_folder}/")
      elseif(folder STREQUAL "platform" AND included_folder STREQUAL "qtcompat")
        list(APPEND breaches "src/${source}: ${included}: platform/ uses no Qt")
      endif()
    endforeach()
  endforeach()
  if(breaches)
    list(JOIN breaches "\n  " text)
    message(FATAL_ERROR "Includes against the layer order (cmake/LayerOrder.cmake):\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT TEVROK_SOURCE_DIR)
    message(FATAL_ERROR "cmake -DTEVROK_SOURCE_DIR=<repository> -P cmake/LayerOrder.cmake")
  endif()
  tevrok_check_layers(${TEVROK_SOURCE_DIR})
  if(TEVROK_STAMP)
    file(TOUCH ${TEVROK_STAMP})
  endif()
endif()
