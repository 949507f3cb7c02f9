# The catalog model's tests as everywhere else, but for DiskFullChild: the half of the full-disk
# test that the test starts in a child process of its own, on a disk it has made full.
gtest_discover_tests(${target}
    TEST_FILTER "-DiskFullChild.*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/tolvarind-test-bus"
               TIMEOUT ${TOLVARIND_TEST_TIMEOUT})
