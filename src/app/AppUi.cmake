# The main window's dialogs, services and pictures, in a library of their own
# so that widget tests link them without the main window.
add_library(tagwright_appui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AboutBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AboutBox.h
  ${CMAKE_CURRENT_LIST_DIR}/Icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Icons.h
  ${CMAKE_CURRENT_LIST_DIR}/QtUiServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtUiServices.h
  ${CMAKE_CURRENT_LIST_DIR}/TextFileDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileDialogs.h
)
target_link_libraries(tagwright_appui PUBLIC tagwright_widgets tagwright_print tagwright_ui)
target_include_directories(tagwright_appui PUBLIC ${CMAKE_SOURCE_DIR}/src)
