# The platform layer presents and draws text through Qt 6 and picks fonts with fontconfig.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLAYER_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(player_platform PUBLIC Qt6::Widgets Qt6::Gui PkgConfig::PLAYER_FONTCONFIG)
# The pixel loops of the software device are the frame's hot path: let the compiler vectorise them.
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/display_device.cpp ${CMAKE_SOURCE_DIR}/platform/pixel_rows.cpp ${CMAKE_SOURCE_DIR}/platform/display_raster.cpp ${CMAKE_SOURCE_DIR}/platform/qt_display.cpp
                            PROPERTIES COMPILE_OPTIONS "-O3")
# Sound: SDL 2 audio for the device, libavcodec and libswresample for compressed waves, FluidSynth
# for MIDI and libcdio for CD audio.
pkg_check_modules(PLAYER_SOUND REQUIRED IMPORTED_TARGET sdl2 libavcodec libavutil libswresample fluidsynth libcdio)
target_link_libraries(player_platform PUBLIC PkgConfig::PLAYER_SOUND)
# Movies: libavformat for the containers, libswscale for the frames' pixel format.
pkg_check_modules(PLAYER_MOVIE REQUIRED IMPORTED_TARGET libavformat libswscale)
target_link_libraries(player_platform PUBLIC PkgConfig::PLAYER_MOVIE)
