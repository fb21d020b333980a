# Extra settings of the foundation library.

# The colour conversions truncate float results; a fused multiply-add would round differently.
set_source_files_properties(${CMAKE_SOURCE_DIR}/foundation/colour.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
