# Installs Valix where a Debian system looks for a program, its manual, its menu entry and its
# icon, and packs the same tree into a .deb with `cpack -G DEB`.
include(GNUInstallDirs)

install(TARGETS valix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Valix speaks only French, so its French manual is the manual: installed under man1 rather
# than man/fr, `man valix` finds it whatever the locale.
install(FILES ${CMAKE_SOURCE_DIR}/dist/valix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads a command's completion on demand from this folder, by the command's name.
install(FILES ${CMAKE_SOURCE_DIR}/dist/valix.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME valix)
install(FILES ${CMAKE_SOURCE_DIR}/dist/valix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/valix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME valix)
set(CPACK_PACKAGE_VENDOR "Valix")
set(CPACK_PACKAGE_CONTACT "Valix <valix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rendu 3D et 8D de morceaux de musique pour le casque")
# The long description under the summary line (CPack indents it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Valix transforme un fichier WAV, MP3 ou FLAC en une version faite pour le casque :
deux haut-parleurs virtuels dans une pièce (3D) ou des sources qui tournent autour
de la tête (8D). Avec des fichiers il les rend en console ; sans argument il ouvre
sa fenêtre dans le navigateur.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY valix)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# dpkg-shlibdeps reads the executable's dynamic section, so the dependencies are exactly the
# packages of the libraries it links, with the versions their symbols need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window road opens a browser; the console road needs none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium | xdg-utils")
include(CPack)
