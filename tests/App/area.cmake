# Every test of the program's window on the offscreen platform, off every bus, as in other areas;
# the window against a 1600 × 1000 screen at twice the scale runs in a process of its own, since the
# screen and the scale are read when the application starts.
gtest_discover_tests(${target}
    TEST_FILTER "-AppWindowAtDoubleScaleTest.*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/tolvarind-test-bus"
               TIMEOUT ${TOLVARIND_TEST_TIMEOUT})
add_test(NAME App.WindowAtDoubleScaleOnA1600x1000Screen
    COMMAND $<TARGET_FILE:${target}> --gtest_filter=AppWindowAtDoubleScaleTest.*)
set_tests_properties(App.WindowAtDoubleScaleOnA1600x1000Screen PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/fixtures/screen-1600x1000.json;QT_SCALE_FACTOR=2;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tolvarind-test-bus"
    TIMEOUT ${TOLVARIND_TEST_TIMEOUT})
