# What `cmake --install` puts where, and the Debian package CPack makes of it.
# The installed program finds its shipped data in share/tagwright through the
# XDG data folders; the desktop entry, the icon and the metainfo carry one id.
set(TAGWRIGHT_APP_ID io.github.tagwright.Tagwright)
set(tagwrightData ${PROJECT_SOURCE_DIR}/data)

# Installed as they are: the tag table is Shift-JIS with CR LF and is read as such.
install(FILES ${tagwrightData}/Html.Tag ${tagwrightData}/tagwright.ext
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tagwright)
install(FILES ${tagwrightData}/${TAGWRIGHT_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tagwrightData}/${TAGWRIGHT_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The PNGs are rendered from the SVG by scripts/render-icons.sh and kept in
# the repository, so neither building nor packaging needs an SVG renderer.
install(DIRECTORY ${tagwrightData}/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(TAGWRIGHT_PACKAGE_MAINTAINER "Tagwright developers <maintainers@tagwright.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tagwright)
set(CPACK_PACKAGE_VENDOR "Tagwright developers")
set(CPACK_PACKAGE_CONTACT "${TAGWRIGHT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for writing HTML pages by hand, for Japanese users")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian packages ship stripped binaries; the build's own stays as it is.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAGWRIGHT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tagwright edits one HTML or text file at a time, with a Japanese user
interface. A page keeps its own bytes and line ends in Shift-JIS, EUC-JP or
UTF-8; ISO-2022-JP and UTF-16 pages open too. Tag words are coloured from a
tag table the user can edit, tags are inserted around the selection from the
tag list, and the page opens in a web browser with one command. A group
viewer, a colour palette and printing with a preview complete it.")
# The libraries come from dpkg-shlibdeps; these are what it cannot see: Qt
# loads its platform plugin and its translations (the program's dialogs are
# Japanese whatever the locale) at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
# The stored Japanese font names map to Noto CJK; with no browser set the
# browser view opens the page through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")

include(CPack)
