# The firmware module: documents, packets and the update procedure against a scripted
# keyboard, and end to end against the simulated build's keyboards and a loopback store.
quillon_app_sim_suite(quillon_app_firmware_tests firmware)
if(TARGET quillon_app_firmware_tests)
  # The simulated build's fixture brings the private X server's client along.
  target_link_libraries(quillon_app_firmware_tests PRIVATE quillon_firmware X11::Xtst X11::Xrandr)
endif()
