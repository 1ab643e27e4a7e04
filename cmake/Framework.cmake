# The framework's modules, compiled once, with the plug-in's own settings (its definitions, code
# generation and sanitizers), into one static library. The framework's module targets add their
# sources to whatever links them, so nothing else links them: the DSP library and the plug-in's
# library link this one, and see the modules' headers and definitions through it.
add_library(QuillonFramework STATIC)

target_link_libraries(QuillonFramework
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        PkgConfig::FFTW3F
        fftw3f_threads
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
# Debian's package links the system's image and codec libraries; a JUCE source folder brings its own.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(QuillonFramework PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
if(TARGET PkgConfig::AUDIO_CODECS)
    target_link_libraries(QuillonFramework PUBLIC PkgConfig::AUDIO_CODECS)
endif()

# The plug-in's definitions as they stand here (the framework's helper and the project have set
# them by now); taken as a list, so that the plug-in's library, which links this one, is no cycle.
get_target_property(QV_PLUGIN_DEFINITIONS QuillonVoice COMPILE_DEFINITIONS)
target_compile_definitions(QuillonFramework
    PRIVATE ${QV_PLUGIN_DEFINITIONS}
    INTERFACE $<FILTER:$<TARGET_PROPERTY:QuillonFramework,COMPILE_DEFINITIONS>,EXCLUDE,^JucePlugin_|^JUCE_SHARED_CODE>)
target_include_directories(QuillonFramework INTERFACE $<TARGET_PROPERTY:QuillonFramework,INCLUDE_DIRECTORIES>)

# JACK among the Standalone app's audio systems; the framework loads libjack only when it looks for a
# server. Set on the one source that reads the switch, so that nothing else is compiled anew.
get_target_property(QV_DEVICE_SOURCES juce::juce_audio_devices INTERFACE_SOURCES)
list(FILTER QV_DEVICE_SOURCES INCLUDE REGEX "juce_audio_devices\\.cpp$")
set_property(SOURCE ${QV_DEVICE_SOURCES} TARGET_DIRECTORY QuillonFramework APPEND PROPERTY COMPILE_DEFINITIONS JUCE_JACK=1)

target_compile_options(QuillonFramework PRIVATE ${QV_CODE_GENERATION}
    # g++ 12 reports a false dangling-pointer warning inside the framework's ListenerList.
    PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
if(QV_SANITIZER_FLAGS)
    target_compile_options(QuillonFramework PUBLIC ${QV_SANITIZER_FLAGS})
    target_link_options(QuillonFramework PUBLIC ${QV_SANITIZER_FLAGS})
endif()

set_target_properties(QuillonFramework PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
