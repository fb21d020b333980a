# The codec tests check the packer's bit stream with an outside decoder of the LZH archive format.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LHASA REQUIRED IMPORTED_TARGET liblhasa)
target_link_libraries(test_foundation PRIVATE PkgConfig::LHASA)

# The sample corpus of tests/support reads the package pictures with libpng.
find_package(PNG REQUIRED)
target_link_libraries(player_testsupport PUBLIC PNG::PNG)
