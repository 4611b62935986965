# The tutorial videos without a window: the navigation rule, the external launch's check and
# the videos' addresses read from the application's settings.
quillon_app_test_suite(quillon_app_tutorial_tests tutorial)
if(TARGET quillon_app_tutorial_tests)
  target_link_libraries(quillon_app_tutorial_tests PRIVATE quillon_tutorial)
endif()
