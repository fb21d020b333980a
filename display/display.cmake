# The game folders depend on each other in a cycle of static libraries; repeat the cycle on the link
# line often enough that an object pulled in late (the display reaching the foundation's error
# texts) still finds its definitions.
set_property(TARGET player_display PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
