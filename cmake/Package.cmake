# `cpack` in the build folder makes a Debian package of what `cmake --install` installs, under
# /usr, with the binaries stripped and the Debian files (copyright, changelog, lintian overrides)
# added by cmake/DebianFiles.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon-voice)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quillon Studios")
set(CPACK_PACKAGE_CONTACT "Quillon Studios <packages@quillonstudios.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice cleanup plug-in (VST3, LV2), application and renderer")
# Lines as they appear in the package's control file (at most 80 characters).
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon Voice cleans up recorded and live speech: it removes room echo and
steady noise, adds clarity, tames sibilance, compresses, rides the level
towards spoken-word loudness and never clips, with one control for each.

This package holds the effect as a VST3 and an LV2 plug-in for audio
workstations, as a standalone application that runs on a live input (through
ALSA or JACK), and quillon-voice, a command-line renderer that cleans files
and batches, with loudness delivery for podcasts, broadcast, streaming and
audiobooks.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision after the project's version: packaging changes alone raise it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillonstudios.example/voice")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens these X11 libraries at run time, so dpkg-shlibdeps cannot see them; libX11
# itself the Standalone links, so it finds that one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxext6, libxrandr2, libxcursor1, libxinerama1, libxss1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | jackd")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_INSTALL_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianFiles.cmake")
set(CPACK_QV_DEBIAN_DIR "${CMAKE_SOURCE_DIR}/packaging/debian")
set(CPACK_QV_FONTS_DIR "${CMAKE_SOURCE_DIR}/resources/fonts")

include(CPack)
