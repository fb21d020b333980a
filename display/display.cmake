# The picture readers decode through Debian's libpng, libjpeg-turbo and zlib.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(player_display PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
# The AVX2 rows of the pixel effects: only this file is compiled for AVX2, and it is called only when
# the processor reports it.
set_source_files_properties(${CMAKE_SOURCE_DIR}/display/effects_rows_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
