# The key logic and the script engine over the library's own record handles: the simulated
# keyboards' key records, gamepad configuration and script slots.
quillon_app_sim_suite(quillon_app_keys_sim_tests keys_sim)
if(TARGET quillon_app_keys_sim_tests)
  # The sim support library's X server helper needs these (its own target does not bring them).
  target_link_libraries(quillon_app_keys_sim_tests PRIVATE quillon_keys quillon_script X11::Xtst X11::Xrandr)
endif()
