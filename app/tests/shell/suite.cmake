# The shell's logic: start-up order, the device list and the welcome page's routing, both
# frames' decisions over the simulated keyboards (TKL keyboard 0, 60% keyboard 1), and the
# self-update client against a loopback feed.
quillon_app_sim_suite(quillon_app_shell_tests shell)
if(TARGET quillon_app_shell_tests)
  target_link_libraries(quillon_app_shell_tests PRIVATE quillon_shell)
endif()
