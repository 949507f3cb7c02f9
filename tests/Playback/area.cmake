# Tests that talk to a session bus run inside a private one (dbus-run-session); the rest are
# discovered one by one as usual, pointed at a bus that does not exist so they never reach the
# desktop's own (no screen-saver inhibition, no media player showing up) and prove the layers
# degrade quietly without one.
gtest_discover_tests(${target}
    TEST_FILTER "-SessionBus*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/tolvarind-test-bus"
               TIMEOUT ${TOLVARIND_TEST_TIMEOUT})
add_test(NAME Playback.SessionBus
    COMMAND dbus-run-session -- $<TARGET_FILE:${target}> --gtest_filter=SessionBus*)
set_tests_properties(Playback.SessionBus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${TOLVARIND_TEST_TIMEOUT})
