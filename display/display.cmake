# The picture readers decode through Debian's libpng, libjpeg-turbo and zlib.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(player_display PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
