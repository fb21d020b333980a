# The picture tests build a software display as the display tests do.
target_sources(test_presentation PRIVATE ${CMAKE_SOURCE_DIR}/tests/display/display_fixture.cpp)
