# The performance pages' rules: the change rules of both models to the micrometre, the switch
# table and switch-type change, the rapid-trigger indicator's next-switch marker, and the
# simulated keyboard's Hall travel, calibration and key-status replies through the bridge, and
# the calibration beside each frame's logic (the profile it holds and follows).
quillon_app_sim_suite(quillon_app_performance_tests performance)
if(TARGET quillon_app_performance_tests)
  target_link_libraries(quillon_app_performance_tests PRIVATE quillon_performance quillon_shell X11::Xtst
    X11::Xrandr)
endif()
