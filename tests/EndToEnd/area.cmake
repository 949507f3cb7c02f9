# The built program itself, started by the test on a private X display and session bus and driven
# through the accessibility bus as a screen reader drives it, and installed with cmake --install. The
# test needs the program built and talks to the display with xcb to close the window as a window
# manager does.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(${target} PRIVATE PkgConfig::XCB)
add_dependencies(${target} tolvarind)
target_compile_definitions(${target} PRIVATE TOLVARIND_PROGRAM="$<TARGET_FILE:tolvarind>"
                                              TOLVARIND_CMAKE="${CMAKE_COMMAND}")
# The test process itself stays offscreen and off every bus but the ones it starts.
gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/tolvarind-test-bus"
               TIMEOUT ${TOLVARIND_TEST_TIMEOUT})
