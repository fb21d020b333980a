# The start-up report names the versions of the PNG and zlib libraries that are linked.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(player_shell PUBLIC PNG::PNG ZLIB::ZLIB)

# The command-line fuzz target reads the shell's scan; fuzz targets are made after this folder.
function(player_shell_link_fuzzers)
  if(TARGET fuzz_command_line)
    target_link_libraries(fuzz_command_line PRIVATE player_shell)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL player_shell_link_fuzzers)
