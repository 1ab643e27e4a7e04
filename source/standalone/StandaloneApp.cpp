// The Standalone app: the framework's plug-in window, which also quits the normal way (saving
// the plug-in's settings) on SIGTERM, SIGINT and SIGHUP, and tells the window manager the sizes
// that the editor accepts.

#include "standalone/QuitSignals.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

#if JUCE_LINUX
#include "standalone/NativeSizeLimits.h"
#endif

#if JUCE_LINUX
namespace
{
// Keeps the window manager's size limits of the window at the editor's limits plus the window's
// own decoration. The framework rewrites the window's size hints whenever it moves or sizes the
// native window, also later from its repaint timer, so they are checked again on every call.
void keepWindowLimitedToEditor(juce::StandaloneFilterWindow& window)
{
    auto* processor = window.getAudioProcessor();
    auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
    auto* limits = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (limits == nullptr || !window.isOnDesktop())
        return;

    const int extraWidth = window.getWidth() - editor->getWidth();
    const int extraHeight = window.getHeight() - editor->getHeight();
    keepNativeSizeLimits((unsigned long)(juce::pointer_sized_uint)window.getWindowHandle(),
                         limits->getMinimumWidth() + extraWidth, limits->getMinimumHeight() + extraHeight,
                         limits->getMaximumWidth() + extraWidth, limits->getMaximumHeight() + extraHeight);
}
} // namespace
#endif

class QuillonStandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    QuillonStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8(JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);
        mainWindow->setVisible(true);

        QuitSignals::install();
        startTimer(100);
    }

    void shutdown() override
    {
        stopTimer();
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // A menu or dialog still open is closed first; asking again quits.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        else
            quit();
    }

private:
    void timerCallback() override
    {
        if (QuitSignals::received() != 0)
        {
            stopTimer();
            systemRequestedQuit();
            return;
        }
#if JUCE_LINUX
        // Elsewhere the framework's windows pass the limits on themselves.
        keepWindowLimitedToEditor(*mainWindow);
#endif
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuillonStandaloneApp();
}
