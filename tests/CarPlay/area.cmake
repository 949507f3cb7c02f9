# The car player publishes system media controls; point the tests at a bus that does not exist so
# they never reach the desktop's own, and prove the layers degrade quietly without one.
gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/tolvarind-test-bus"
               TIMEOUT 300)
