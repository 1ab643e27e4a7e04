# `cmake --install build` puts the plug-ins into the per-user folders (~/.vst3, ~/.lv2) and the
# Standalone app into ~/.local/bin; with `--prefix DIR` they go to DIR/lib/vst3, DIR/lib/lv2 and DIR/bin.
get_target_property(QV_ARTEFACTS QuillonVoice JUCE_ARTEFACTS_DIRECTORY)
set(QV_ARTEFACTS_DIR "${QV_ARTEFACTS}/$<CONFIG>")

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(QV_CONFIGURED_PREFIX "")
else()
    set(QV_CONFIGURED_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()

install(CODE "
    set(qv_default_prefix \"${CMAKE_INSTALL_PREFIX}\")
    if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL qv_default_prefix AND \"${QV_CONFIGURED_PREFIX}\" STREQUAL \"\")
        set(qv_vst3 \"\$ENV{HOME}/.vst3\")
        set(qv_lv2 \"\$ENV{HOME}/.lv2\")
        set(qv_bin \"\$ENV{HOME}/.local/bin\")
    else()
        set(qv_vst3 \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
        set(qv_lv2 \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
        set(qv_bin \"\${CMAKE_INSTALL_PREFIX}/bin\")
    endif()
    file(INSTALL \"${QV_ARTEFACTS_DIR}/VST3/QuillonVoice.vst3\" DESTINATION \"\${qv_vst3}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"${QV_ARTEFACTS_DIR}/LV2/QuillonVoice.lv2\" DESTINATION \"\${qv_lv2}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"${QV_ARTEFACTS_DIR}/Standalone/QuillonVoice\" DESTINATION \"\${qv_bin}\" USE_SOURCE_PERMISSIONS)
")
