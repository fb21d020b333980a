# The game folders depend on each other in a cycle of static libraries; repeat the cycle on the link
# line often enough that an object pulled in late (the display reaching the foundation's error
# texts) still finds its definitions.
set_property(TARGET player_display PROPERTY LINK_INTERFACE_MULTIPLICITY 3)

# The picture readers decode through Debian's libpng, libjpeg-turbo and zlib.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(player_display PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
