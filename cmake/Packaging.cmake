# Installation layout on Linux (a desktop program under the FHS prefix) and the Debian package built by CPack.
include(GNUInstallDirs)

set(RIVANOME_APP_ID it.lumetra.Rivanome)
set(RIVANOME_MAINTAINER "Rivanome team <rivanome@lumetra.it>" CACHE STRING "Maintainer named in the Debian package")
set(RIVANOME_DEB_RELEASE 1)
set(RIVANOME_DEB_VERSION ${PROJECT_VERSION}-${RIVANOME_DEB_RELEASE})
set(data_dir ${PROJECT_SOURCE_DIR}/data)
set(out_dir ${PROJECT_BINARY_DIR}/data)

# Settings go to the user's configuration folder when the program runs from here.
target_compile_definitions(rivanome_form PRIVATE RIVANOME_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")

# rivanome_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian wants it (-9, no name or time stamp).
set(gzipped_files)
function(rivanome_gzip source output)
    add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
    set(gzipped_files ${gzipped_files} ${output} PARENT_SCOPE)
endfunction()

configure_file(${data_dir}/rivanome-cli.1 ${out_dir}/rivanome-cli.1 @ONLY)
configure_file(${data_dir}/rivanome.1 ${out_dir}/rivanome.1 @ONLY)
configure_file(${data_dir}/${RIVANOME_APP_ID}.metainfo.xml ${out_dir}/${RIVANOME_APP_ID}.metainfo.xml @ONLY)
configure_file(${data_dir}/debian/changelog.in ${out_dir}/changelog.Debian @ONLY)
rivanome_gzip(${out_dir}/rivanome-cli.1 ${out_dir}/rivanome-cli.1.gz)
rivanome_gzip(${out_dir}/rivanome.1 ${out_dir}/rivanome.1.gz)
rivanome_gzip(${out_dir}/changelog.Debian ${out_dir}/changelog.Debian.gz)
add_custom_target(rivanome_data ALL DEPENDS ${gzipped_files})

install(TARGETS rivanome-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${out_dir}/rivanome-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${data_dir}/completion/rivanome-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET rivanome)
    install(TARGETS rivanome RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${out_dir}/rivanome.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${data_dir}/${RIVANOME_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${out_dir}/${RIVANOME_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(DIRECTORY ${data_dir}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
# Named after the package, not the project.
install(FILES ${data_dir}/debian/copyright ${out_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rivanome)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rivanome)
set(CPACK_PACKAGE_VENDOR Lumetra)
set(CPACK_PACKAGE_CONTACT "${RIVANOME_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renames Italian e-invoices after their content")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RIVANOME_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${RIVANOME_WEBSITE}")
# The extended description; CPack indents it under the summary and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Rivanome renames Italian electronic invoices (FatturaPA XML and signed .p7m
files) after their content: document type, date, number, VAT id and company
name of the supplier or of the customer. It renames in place, never
overwrites a file, and reports every file in Italian.

The package holds the window (rivanome) and its command-line twin
(rivanome-cli).")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library dependency names them: the X11 platform plugin and the Italian texts of
# the standard dialogs.
if(TARGET rivanome)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
