# The start-up report names the versions of the PNG and zlib libraries that are linked.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(player_shell PUBLIC PNG::PNG ZLIB::ZLIB)

