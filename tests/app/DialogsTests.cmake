# Dialogs and services of the main window; they need a QApplication, which
# WidgetTestMain.cpp makes on the offscreen platform.
add_executable(app_dialogs_tests
  ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/WidgetTestMain.cpp)
target_link_libraries(app_dialogs_tests PRIVATE tagwright_appui Qt6::Test GTest::gtest)
target_include_directories(app_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
gtest_discover_tests(app_dialogs_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60
  DISCOVERY_MODE PRE_TEST)

# The file type rules are screen-free.
add_executable(file_filters_tests ${CMAKE_CURRENT_LIST_DIR}/../common/FileFiltersTest.cpp)
target_link_libraries(file_filters_tests PRIVATE tagwright_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(file_filters_tests DISCOVERY_TIMEOUT 60)

# The find and replace dialogs with their store, worked without a screen.
add_executable(search_dialogs_tests
  ${CMAKE_CURRENT_LIST_DIR}/SearchDialogsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/WidgetTestMain.cpp)
target_link_libraries(search_dialogs_tests PRIVATE tagwright_appui Qt6::Test GTest::gtest)
target_include_directories(search_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
gtest_discover_tests(search_dialogs_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60
  DISCOVERY_MODE PRE_TEST)
