# The Debian package: CPack over the install rules, installed under /usr.
# Depends: the Debian packages of the libraries the programs link (kept in
# step by the install test, which checks every NEEDED library against this
# list), the ones opened at run time (libcurl, libcrypto, libsecret through
# QtKeychain), and what Qt loads by itself: QML modules, GStreamer's MP3
# decoder and audio sinks, the fonts and the symbol icons.
set(VESH_DEB_DEPENDS
  libc6 libstdc++6 libgcc-s1
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6qml6 libqt6quick6 libqt6svg6 libqt6multimedia6
  libqt6dbus6 libqt6network6 libqt6keychain1 libsecret-1-0
  libqt6concurrent6 libqt6qmlmodels6 libqt6opengl6 libopengl0 libglx0
  libxcb1 libxcb-keysyms1 libxcb-xinput0 libxcb-shape0 libicu72 libsimdjson14 libsodium23 libcurl4 libssl3
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtqml-workerscript
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-inter fonts-dejavu-core fonts-noto-color-emoji bootstrap-icons)
list(JOIN VESH_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, desktop-file-utils")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesh-agent)
set(CPACK_PACKAGE_VENDOR "The Vesh Agent developers")
set(CPACK_PACKAGE_CONTACT "The Vesh Agent developers <vesh-agent@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion for AI coding agents run in terminals")
set(CPACK_PACKAGE_DESCRIPTION "Vesh Agent keeps a live board of the sessions of Claude Code and Codex, \
speaks short updates, lets you answer their permission requests from a panel at the top of the screen \
or by hot key, reports token use and limit windows, lists local dev servers, and connects its own hook \
program to the agents.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VESH_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
