# Every test of the screens on the offscreen platform, off every bus; the player in full screen runs in
# a process of its own against a 1920 × 1080 screen, since the screen is read when the application
# starts.
gtest_discover_tests(${target}
    TEST_FILTER "-PlayerFullScreenTest.*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/tolvarind-test-bus"
               TIMEOUT 300)
add_test(NAME Screens.PlayerFullScreenOnA1920x1080Screen
    COMMAND $<TARGET_FILE:${target}> --gtest_filter=PlayerFullScreenTest.*)
set_tests_properties(Screens.PlayerFullScreenOnA1920x1080Screen PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/fixtures/screen-1920x1080.json;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tolvarind-test-bus"
    TIMEOUT 300)
