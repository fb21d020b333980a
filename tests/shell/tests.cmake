# The whole-program tests start the player itself; the sample-game writer is built beside them.
add_dependencies(test_shell player)
target_compile_definitions(test_shell PRIVATE PLAYER_BINARY="$<TARGET_FILE:player>")
# Each capability's share of the sample game (its events and resource files) is a tools/sample_*.cpp.
file(GLOB sample_parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/sample_*.cpp)
add_executable(make_sample_game ${CMAKE_SOURCE_DIR}/tools/make_sample_game.cpp ${sample_parts})
target_link_libraries(make_sample_game PRIVATE player_testsupport)
target_compile_definitions(test_shell PRIVATE SAMPLE_WRITER="$<TARGET_FILE:make_sample_game>")
add_dependencies(test_shell make_sample_game)
