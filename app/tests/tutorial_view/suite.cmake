# The tutorial video as a page shows it: the poster without a video or without the web view
# module, and the module's web view against a page served on 127.0.0.1, clicked as a user
# clicks it, with the navigation rule deciding where each link goes. Skipped where Qt
# WebEngine (qt6-webengine-dev) is not installed and the module is not built.
quillon_app_test_suite(quillon_app_tutorial_view_tests tutorial_view)
if(TARGET quillon_app_tutorial_view_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_tutorial_view_tests PRIVATE quillon_app_widget_test_main
    quillon_ui_toolkit Qt6::Test)
  if(TARGET quillon_tutorial_view)
    target_compile_definitions(quillon_app_tutorial_view_tests PRIVATE
      QUILLON_TUTORIAL_VIEW_MODULE="$<TARGET_FILE:quillon_tutorial_view>")
    add_dependencies(quillon_app_tutorial_view_tests quillon_tutorial_view)
  endif()
  # A web engine on two busy cores is slow to start.
  set_tests_properties(quillon_app_tutorial_view_tests PROPERTIES TIMEOUT 600)
endif()
