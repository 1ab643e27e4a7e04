# `cmake --install build` puts the plug-ins into the per-user folders (~/.vst3, ~/.lv2), the
# Standalone app and the quillon-voice renderer into ~/.local/bin, and the app's desktop entry,
# metainfo and icons and the renderer's man page and bash completion into ~/.local/share; with `--prefix DIR` they go to DIR/lib/vst3, DIR/lib/lv2, DIR/bin and DIR/share.
install(CODE "
    if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr/local\")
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
         DESTINATION \"\${qv_vst3}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"$<TARGET_FILE_DIR:QuillonVoice_LV2>\" DESTINATION \"\${qv_lv2}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"$<TARGET_FILE:QuillonVoice_Standalone>\" DESTINATION \"\${qv_bin}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"$<TARGET_FILE:quillon-voice>\" DESTINATION \"\${qv_bin}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"${CMAKE_BINARY_DIR}/share/man/man1/quillon-voice.1.gz\" DESTINATION \"\${qv_share}/man/man1\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/tools/quillon-voice/quillon-voice.bash\"
         DESTINATION \"\${qv_share}/bash-completion/completions\" RENAME quillon-voice)
    file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/linux/example.quillonstudios.voice.desktop\"
         DESTINATION \"\${qv_share}/applications\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/linux/example.quillonstudios.voice.metainfo.xml\"
         DESTINATION \"\${qv_share}/metainfo\")
    file(INSTALL \"${CMAKE_BINARY_DIR}/share/icons/hicolor\" DESTINATION \"\${qv_share}/icons\")
")
