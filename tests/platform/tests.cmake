# The window tests drive Qt widgets with QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_platform PRIVATE Qt6::Test)
