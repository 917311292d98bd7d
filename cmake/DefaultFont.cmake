# The default font is compiled into the program so that it always loads.
# scripts/make_default_font.sh produces the subset face in assets/fonts;
# here it becomes a C++ byte array.
set(MIREL_DEFAULT_FONT_FILE ${GAME_DIR}/assets/fonts/default_ui_font.ttf)
set(MIREL_DEFAULT_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/default_font_data.cpp)
add_custom_command(
  OUTPUT ${MIREL_DEFAULT_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${MIREL_DEFAULT_FONT_FILE} -DOUTPUT=${MIREL_DEFAULT_FONT_SOURCE}
          -P ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake
  DEPENDS ${MIREL_DEFAULT_FONT_FILE} ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake
  COMMENT "Embedding the default font")
