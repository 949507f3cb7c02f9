# The catalog tests as everywhere else, but for ImportInterruptionChild: the half of the
# interruption test that the test starts in a child process of its own and kills there.
gtest_discover_tests(${target}
    TEST_FILTER "-ImportInterruptionChild.*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/tolvarind-test-bus"
               TIMEOUT ${TOLVARIND_TEST_TIMEOUT})
