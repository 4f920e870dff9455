# lumelo_header_root(TARGET PREFIX folder [HEADERS header...]): TARGET's users
# include its headers as "PREFIX/..." from a folder of the build tree that
# holds links to those headers alone: the HEADERS named (relative to the
# current source folder), or else the whole current source folder. So a
# target whose sources sit inside another's folder shares its include
# spelling without exposing the folders around it.
function(lumelo_header_root target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "HEADERS")
  set(root ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers)
  if(arg_HEADERS)
    foreach(header ${arg_HEADERS})
      set(link ${root}/${arg_PREFIX}/${header})
      get_filename_component(folder ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${link} SYMBOLIC)
    endforeach()
  else()
    set(link ${root}/${arg_PREFIX})
    get_filename_component(folder ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
