# The device model's plain classes: observable values and their binding, the write queue, the
# backup file's format, the option enumerations, names as shown. No library.
quillon_app_test_suite(quillon_app_model_tests model)
if(TARGET quillon_app_model_tests)
  target_link_libraries(quillon_app_model_tests PRIVATE quillon_device_model)
endif()
