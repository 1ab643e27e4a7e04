#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Biquad.h"
#include "dsp/LatencyDelay.h"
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

    QuillonVoiceProcessor();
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

    void processPost(juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void updateClarityCoeffs(float amount) noexcept;
    void toggleAB();
    void copyToOtherSlot();

    // The window's properties on the live tree, read and written under the lock that the host's
    // state calls and the A/B operations take. Any thread but the audio thread.
    juce::var editorProperty(const char* key) const;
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

    std::atomic<float>* pEcho = nullptr;
    std::atomic<float>* pNoise = nullptr;
    std::atomic<float>* pClarity = nullptr;
    std::atomic<float>* pDeess = nullptr;
    std::atomic<float>* pPunch = nullptr;
    std::atomic<float>* pLeveler = nullptr;
    std::atomic<float>* pOut = nullptr;
    std::atomic<float>* pPower = nullptr;

    // Post chain: clarity equaliser, de-esser, compressor, leveler and output trim.
    std::array<std::array<Biquad, 2>, 4> clarityEq{};
    float lastClarity = -1.0f;
    Biquad sibilanceDetector;
    std::array<Biquad, 2> deEssShelf{};
    double bandEnv = 1.0e-5;
    double fullEnv = 1.0e-4;
    double deEssDb = 0.0;
    double compEnv = 1.0e-5;
    double compDb = 0.0;
    double levelEnv = 1.0e-4;
    double levelDb = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outGain;

    juce::ValueTree otherSlot;
    std::atomic<bool> isB{false};
    std::atomic<double> sampleRate{44100.0};

private:
    void pushMonoMix(AnalyzerRing& ring, const juce::AudioBuffer<float>& buffer) noexcept;
    void resetPostChain() noexcept;
    void clearPostChainFilters() noexcept;
    // Restarts the chain's audio path from the dry input that the latency delay holds, and fades
    // from that input into the processed output.
    void resumeFromDryInput() noexcept;
    // The de-esser shelf's corner as computed once per block.
    struct ShelfConstants
    {
        bool realisable;
        double cosW0;
        double alpha;
    };

    void updateDeEsser(double rmsBand, double rmsFull, double dt, float amount,
                       const ShelfConstants& shelf) noexcept;
    float updateCompressor(double rmsFull, double dt, float amount, double slope) noexcept;
    float updateLeveler(double rmsFull, double dt, bool on) noexcept;

    // A copy of a saved slot whose parameter values the parameters can hold: a value that is not
    // finite becomes the default, others are clamped to the range.
    juce::ValueTree withParameterValuesInRange(const juce::ValueTree& slot) const;

    // The host's state calls, the A/B operations and the window's properties may come from
    // different threads.
    mutable juce::CriticalSection stateLock;

    // Keeps the reported latency on the paths that skip the chain (power off, host bypass).
    LatencyDelay<latencySamples> bypassDelay;
    // Set while the chain is skipped; the next processed block resumes without the past.
    bool resumePending = false;
    std::array<std::array<float, latencySamples>, VoiceEngine::maxChannels> dryAtResume{};
    ResumeFade<latencySamples, VoiceEngine::maxChannels> resumeFade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillonVoiceProcessor)
};
