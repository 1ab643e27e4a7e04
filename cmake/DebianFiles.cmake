# Run by CPack beside the project's install, into the same staging DESTDIR: adds the Debian package's own files under
# share/doc/quillon-voice and share/lintian/overrides.
set(qv_root "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(qv_doc "${qv_root}/share/doc/${CPACK_PACKAGE_NAME}")
set(qv_overrides "${qv_root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${qv_doc}" "${qv_overrides}")

# The copyright file: the project's paragraphs, with the embedded fonts' own Files paragraphs
# (from their licence files) put in before the stand-alone licence texts.
file(READ "${CPACK_QV_DEBIAN_DIR}/copyright" qv_copyright)
string(FIND "${qv_copyright}" "\n\nLicense: " qv_licences_start)
string(SUBSTRING "${qv_copyright}" 0 ${qv_licences_start} qv_files_part)
string(SUBSTRING "${qv_copyright}" ${qv_licences_start} -1 qv_licences_part)
foreach(qv_font "DejaVu;DejaVuSansMono.ttf" "Manrope;Manrope-*.ttf")
    list(GET qv_font 0 qv_font_licence)
    list(GET qv_font 1 qv_font_files)
    file(READ "${CPACK_QV_FONTS_DIR}/${qv_font_licence}-LICENSE.txt" qv_text)
    # Its second paragraph is the one for the font itself.
    string(REGEX MATCH "\n\nFiles: \\*\n[^\n]*(\n[^\n]+)*" qv_paragraph "${qv_text}")
    string(REPLACE "Files: *" "Files: resources/fonts/${qv_font_files}" qv_paragraph "${qv_paragraph}")
    string(REGEX REPLACE " +\n" "\n" qv_paragraph "${qv_paragraph}")
    string(APPEND qv_files_part "${qv_paragraph}")
endforeach()
file(WRITE "${qv_doc}/copyright" "${qv_files_part}${qv_licences_part}")

# The Debian changelog: one entry for the version in VERSION.
string(TIMESTAMP qv_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${qv_doc}/changelog.Debian"
     "${CPACK_PACKAGE_NAME} (${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
     "  * Quillon Voice ${CPACK_PACKAGE_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${qv_date}\n")
execute_process(COMMAND gzip -9 -n -f "${qv_doc}/changelog.Debian" COMMAND_ERROR_IS_FATAL ANY)

file(COPY_FILE "${CPACK_QV_DEBIAN_DIR}/lintian-overrides" "${qv_overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${qv_doc}/copyright" "${qv_doc}/changelog.Debian.gz" "${qv_overrides}/${CPACK_PACKAGE_NAME}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
