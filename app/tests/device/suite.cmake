# The device model over the real bridge client and the simulated build of the library, with
# a simulated TKL (keyboard 0) and 60% keyboard (keyboard 1).
quillon_app_sim_suite(quillon_app_device_tests device)
if(TARGET quillon_app_device_tests)
  target_link_libraries(quillon_app_device_tests PRIVATE quillon_device_model)
endif()
