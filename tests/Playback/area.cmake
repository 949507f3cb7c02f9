# Tests that talk to a session bus run inside a private one (dbus-run-session); the rest are
# discovered one by one as usual.
gtest_discover_tests(${target}
    TEST_FILTER "-SessionBus*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
add_test(NAME Playback.SessionBus
    COMMAND dbus-run-session -- $<TARGET_FILE:${target}> --gtest_filter=SessionBus*)
set_tests_properties(Playback.SessionBus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
