#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/LatencyDelay.h"
#include "dsp/PostChain.h"
#include "dsp/ResumeFade.h"
#include "dsp/VoiceEngine.h"
#include "processor/AnalyzerRing.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <utility>

class QuillonVoiceProcessor : public juce::AudioProcessor
{
public:
    static constexpr int latencySamples = VoiceEngine::latency;

    explicit QuillonVoiceProcessor(const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo());
    ~QuillonVoiceProcessor() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // The post chain on the first numChannels channels, with the parameters as they are now.
    void processPost(juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    // The clarity equaliser's sections for an amount (0..1).
    void updateClarityCoeffs(float amount) noexcept;
    void toggleAB();
    void copyToOtherSlot();

    // The window's properties on the live tree, read and written under the lock that the host's
    // state calls and the A/B operations take. Any thread but the audio thread.
    // Several properties are read together, so that they come from one and the same state.
    juce::Array<juce::var> editorProperties(std::initializer_list<const char*> keys) const;
    void setEditorProperties(std::initializer_list<std::pair<const char*, juce::var>> properties);

    juce::AudioProcessorValueTreeState apvts;
    VoiceEngine engine;
    AnalyzerRing inRing;
    AnalyzerRing outRing;
    std::atomic<float> outRms{0.0f};
    std::atomic<float> outPeakL{0.0f};
    std::atomic<float> outPeakR{0.0f};
    std::atomic<float> deEssReduction{0.0f};
    std::atomic<float> compReduction{0.0f};
    std::atomic<float> levelerGain{0.0f};

    // Clarity equaliser, de-esser, compressor, leveler, output trim and limiter.
    PostChain postChain;

    juce::ValueTree otherSlot;
    std::atomic<bool> isB{false};
    std::atomic<double> sampleRate{44100.0};

private:
    void pushMonoMix(AnalyzerRing& ring, const juce::AudioBuffer<float>& buffer) noexcept;
    // Restarts the chain's audio path from the dry input that the latency delay holds, and fades
    // from that input into the processed output.
    void resumeFromDryInput() noexcept;

    // The parameters' live values.
    const std::atomic<float>* pEcho = nullptr;
    const std::atomic<float>* pNoise = nullptr;
    const std::atomic<float>* pClarity = nullptr;
    const std::atomic<float>* pDeess = nullptr;
    const std::atomic<float>* pPunch = nullptr;
    const std::atomic<float>* pLeveler = nullptr;
    const std::atomic<float>* pOut = nullptr;
    const std::atomic<float>* pPower = nullptr;

    // A copy of a saved slot whose parameter values the parameters can hold: a value that is not
    // finite becomes the default, others are clamped to the range.
    juce::ValueTree withParameterValuesInRange(const juce::ValueTree& slot) const;

    // The LV2 wrapper tells its host only of values that change. After loading and after a restore
    // it is told every value, so the host shows what the plug-in holds, not its own zeros.
    void announceParameterValuesToLv2Host();

    // The host's state calls, the A/B operations and the window's properties may come from
    // different threads.
    mutable juce::CriticalSection stateLock;

    // Keeps the reported latency on the paths that skip the chain (power off, host bypass).
    LatencyDelay<latencySamples> bypassDelay;
    // Set while the chain is skipped; the next processed block resumes without the past.
    bool resumePending = false;
    ResumeFade<latencySamples, VoiceEngine::maxChannels> resumeFade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillonVoiceProcessor)
};
