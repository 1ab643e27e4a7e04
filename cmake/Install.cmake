# The Standalone app's man page, gzipped beside the renderer's.
set(QV_APP_MAN_PAGE "${CMAKE_BINARY_DIR}/share/man/man1/QuillonVoice.1")
add_custom_command(
    OUTPUT "${QV_APP_MAN_PAGE}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/QuillonVoice.1" "${QV_APP_MAN_PAGE}"
    COMMAND gzip -9 -n -f "${QV_APP_MAN_PAGE}"
    DEPENDS resources/linux/QuillonVoice.1
    COMMENT "Compressing the QuillonVoice man page"
    VERBATIM)
add_custom_target(quillon-app-man ALL DEPENDS "${QV_APP_MAN_PAGE}.gz")

# `cmake --install build` puts the plug-ins into the per-user folders (~/.vst3, ~/.lv2), the
# Standalone app and the quillon-voice renderer into ~/.local/bin, and the app's desktop entry,
# metainfo and icons, both man pages, the renderer's bash completion and the PipeWire microphone's
# configuration into ~/.local/share;
# with `--prefix DIR`, or into a staging DESTDIR (as CPack does), they go to DIR/lib/vst3,
# DIR/lib/lv2, DIR/bin and DIR/share. `--strip` strips the plug-ins and programs.
# Modes set here, not taken from the build tree: programs and folders 0755, everything else,
# the plug-ins' shared libraries too, 0644.
set(QV_DIR_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(QV_DATA_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(CODE "
    if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr/local\" AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
        set(qv_vst3 \"\$ENV{HOME}/.vst3\")
        set(qv_lv2 \"\$ENV{HOME}/.lv2\")
        set(qv_bin \"\$ENV{HOME}/.local/bin\")
        set(qv_share \"\$ENV{HOME}/.local/share\")
    else()
        set(qv_vst3 \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
        set(qv_lv2 \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
        set(qv_bin \"\${CMAKE_INSTALL_PREFIX}/bin\")
        set(qv_share \"\${CMAKE_INSTALL_PREFIX}/share\")
    endif()
    file(INSTALL \"$<GENEX_EVAL:$<TARGET_PROPERTY:QuillonVoice_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\"
         DESTINATION \"\${qv_vst3}\" FILE_PERMISSIONS ${QV_DATA_MODE} DIRECTORY_PERMISSIONS ${QV_DIR_MODE})
    file(INSTALL \"$<TARGET_FILE_DIR:QuillonVoice_LV2>\" DESTINATION \"\${qv_lv2}\"
         FILE_PERMISSIONS ${QV_DATA_MODE} DIRECTORY_PERMISSIONS ${QV_DIR_MODE})
    file(INSTALL \"$<TARGET_FILE:QuillonVoice_Standalone>\" \"$<TARGET_FILE:quillon-voice>\"
         DESTINATION \"\${qv_bin}\" FILE_PERMISSIONS ${QV_DIR_MODE})
    file(INSTALL \"${CMAKE_BINARY_DIR}/share/man/man1/quillon-voice.1.gz\" \"${QV_APP_MAN_PAGE}.gz\"
         DESTINATION \"\${qv_share}/man/man1\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/tools/quillon-voice/quillon-voice.bash\"
         DESTINATION \"\${qv_share}/bash-completion/completions\" RENAME quillon-voice)
    file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/linux/example.quillonstudios.voice.desktop\"
         DESTINATION \"\${qv_share}/applications\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/linux/example.quillonstudios.voice.metainfo.xml\"
         DESTINATION \"\${qv_share}/metainfo\")
    file(INSTALL \"${CMAKE_BINARY_DIR}/share/icons/hicolor\" DESTINATION \"\${qv_share}/icons\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/linux/pipewire/quillon-voice-microphone.conf\"
         DESTINATION \"\${qv_share}/quillon-voice/pipewire\")
    if(CMAKE_INSTALL_DO_STRIP)
        file(RELATIVE_PATH qv_vst3_library \"$<GENEX_EVAL:$<TARGET_PROPERTY:QuillonVoice_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>/..\"
             \"$<TARGET_FILE:QuillonVoice_VST3>\")
        foreach(qv_binary
                \"\${qv_vst3}/\${qv_vst3_library}\"
                \"\${qv_lv2}/QuillonVoice.lv2/$<TARGET_FILE_NAME:QuillonVoice_LV2>\"
                \"\${qv_bin}/$<TARGET_FILE_NAME:QuillonVoice_Standalone>\"
                \"\${qv_bin}/$<TARGET_FILE_NAME:quillon-voice>\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                    --remove-section=.note \"\$ENV{DESTDIR}\${qv_binary}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
")
