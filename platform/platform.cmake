# The platform layer stands on Qt 6 Widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(player_platform PUBLIC Qt6::Widgets)
