/*
 * Runs the plug-in's audio. Each block goes through the voice engine, then the post chain, then a
 * resume fade, while input and output are mirrored into analyzer rings and levels are published as
 * atomics for the window. With power off or host bypass, a latency delay passes the input through
 * with the same delay, and the next powered block restarts the engine from the dry input the delay
 * holds. Parameters are read on every block through atomic pointers cached at construction, and
 * prepareToPlay must come before processing because it sets up the engine and post chain for the
 * sample rate.
 */
#include "processor/PluginProcessor.h"
#include "dsp/InputRange.h"
#include "editor/PluginEditor.h"
#include "processor/MonoLayoutRequest.h"
#include "processor/Parameters.h"
#include "processor/StateKeys.h"

QuillonVoiceProcessor::QuillonVoiceProcessor(const juce::AudioChannelSet& channels)
    : AudioProcessor(
          BusesProperties().withInput("Input", channels, true).withOutput("Output", channels, true)),
      apvts(*this, nullptr, StateKeys::liveType, createLayout())
{
    // Looked up once here by ID, so that processBlock reads each value without a search.
    pEcho = apvts.getRawParameterValue(ParamIDs::echo);
    pNoise = apvts.getRawParameterValue(ParamIDs::noise);
    pClarity = apvts.getRawParameterValue(ParamIDs::clarity);
    pDeess = apvts.getRawParameterValue(ParamIDs::deess);
    pPunch = apvts.getRawParameterValue(ParamIDs::punch);
    pLeveler = apvts.getRawParameterValue(ParamIDs::leveler);
    pOut = apvts.getRawParameterValue(ParamIDs::out);
    pPower = apvts.getRawParameterValue(ParamIDs::power);

    // Hosts may ask for the latency before they prepare the processor.
    setLatencySamples(latencySamples);
}

QuillonVoiceProcessor::~QuillonVoiceProcessor() = default;

const juce::String QuillonVoiceProcessor::getName() const
{
    return "Quillon Voice";
}

void QuillonVoiceProcessor::prepareToPlay(double newSampleRate, int)
{
    sampleRate.store(newSampleRate, std::memory_order_relaxed);
    engine.prepare(newSampleRate, getTotalNumOutputChannels());
    setLatencySamples(latencySamples);
    // The chain is given the output level in force now.
    postChain.prepare(newSampleRate, pOut->load(std::memory_order_relaxed));
    // Clearing the delay and stopping the fade drops what a previous run left, and no resume is
    // pending because the engine was just prepared.
    bypassDelay.clear();
    resumePending = false;
    resumeFade.stop();
    announceParameterValuesToLv2Host();
}

void QuillonVoiceProcessor::announceParameterValuesToLv2Host()
{
    // Only the LV2 wrapper needs the announcement; every other format returns here.
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

void QuillonVoiceProcessor::releaseResources() {}

void QuillonVoiceProcessor::pushMonoMix(AnalyzerRing& ring, const juce::AudioBuffer<float>& buffer) noexcept
{
    // Channel 0 must exist, which processBlock ensures by returning on a buffer with no channels.
    // Two or more channels are averaged from the first two, so 0.2 and 0.6 give 0.4; mono is
    // copied as it is.
    const float* left = buffer.getReadPointer(0);
    if (buffer.getNumChannels() >= 2)
    {
        const float* right = buffer.getReadPointer(1);
        ring.push(buffer.getNumSamples(), [&](int i) { return 0.5f * (left[i] + right[i]); });
    }
    else
    {
        ring.push(buffer.getNumSamples(), [&](int i) { return left[i]; });
    }
}

void QuillonVoiceProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // An empty block changes nothing, not even the analyzer rings.
    if (numSamples == 0 || numChannels == 0)
        return;

    pushMonoMix(inRing, buffer);

    // Power is a switch stored as 0 or 1, so a value below 0.5 means off.
    if (pPower->load(std::memory_order_relaxed) < 0.5f)
    {
        // Off: the delayed dry input goes out with the reported latency, and the next powered
        // block must resume. The peak meters keep their last values.
        bypassDelay.process(buffer);
        resumePending = true;
        pushMonoMix(outRing, buffer);
        outRms.store(buffer.getRMSLevel(0, 0, numSamples), std::memory_order_relaxed);
        return;
    }

    // Resuming before this block is written into the delay lets the engine restart from the input
    // held before it.
    if (resumePending)
        resumeFromDryInput();
    bypassDelay.write(buffer);
    // The echo and noise percentages are scaled to 0..1, so 40 % gives 0.4.
    engine.process(buffer, pEcho->load(std::memory_order_relaxed) * 0.01f,
                   pNoise->load(std::memory_order_relaxed) * 0.01f);
    // Only the first two channels, at most, go through the post chain.
    processPost(buffer, std::min(numChannels, 2));
    resumeFade.apply(buffer);

    pushMonoMix(outRing, buffer);
    outRms.store(buffer.getRMSLevel(0, 0, numSamples), std::memory_order_relaxed);
    outPeakL.store(buffer.getMagnitude(0, 0, numSamples), std::memory_order_relaxed);
    // Mono output reports 0 for the right peak.
    outPeakR.store(numChannels >= 2 ? buffer.getMagnitude(1, 0, numSamples) : 0.0f,
                   std::memory_order_relaxed);
}

void QuillonVoiceProcessor::processPost(juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    PostChainSettings settings;
    // The percentages become 0..1 and the leveler switch a bool, while the output level stays in
    // decibels.
    settings.clarity = pClarity->load(std::memory_order_relaxed) * 0.01f;
    settings.deess = pDeess->load(std::memory_order_relaxed) * 0.01f;
    settings.punch = pPunch->load(std::memory_order_relaxed) * 0.01f;
    settings.leveler = pLeveler->load(std::memory_order_relaxed) > 0.5f;
    settings.outDb = pOut->load(std::memory_order_relaxed);
    postChain.process(buffer, numChannels, settings);

    // The chain's gain readings from this block are republished for the window.
    const auto& readings = postChain.readings();
    deEssReduction.store(readings.deEssReduction, std::memory_order_relaxed);
    compReduction.store(readings.compReduction, std::memory_order_relaxed);
    levelerGain.store(readings.levelerGain, std::memory_order_relaxed);
}

void QuillonVoiceProcessor::updateClarityCoeffs(float amount) noexcept
{
    postChain.clarity.setAmount(amount);
}

void QuillonVoiceProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Host bypass takes the same delayed path as power off, so the latency does not change.
    bypassDelay.process(buffer);
    resumePending = true;
}

void QuillonVoiceProcessor::resumeFromDryInput() noexcept
{
    static_assert(latencySamples == VoiceEngine::frameSize, "the delay holds one frame of input");
    std::array<const float*, VoiceEngine::maxChannels> channels{};
    // For each channel slot up to maxChannels, the held dry input is copied into the fade's own
    // buffer and passed sample by sample through inRangeOrSilence, and that same buffer seeds the
    // engine, so the engine and the fade start from identical input.
    for (size_t c = 0; c < channels.size(); ++c)
    {
        float* dry = resumeFade.dry(c);
        bypassDelay.copyRecent((int)c, dry);
        std::transform(dry, dry + latencySamples, dry, inRangeOrSilence);
        channels[c] = dry;
    }
    // Restarting the engine, clearing the post chain's filters and starting the fade together drop
    // the state from before the pause.
    engine.restart(channels);
    postChain.clearFilters();
    resumeFade.start();
    // Cleared last, so a pause leads to only one resume.
    resumePending = false;
}

double QuillonVoiceProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QuillonVoiceProcessor::acceptsMidi() const
{
    return false;
}

bool QuillonVoiceProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* QuillonVoiceProcessor::createEditor()
{
    return new QuillonVoiceEditor(*this);
}

bool QuillonVoiceProcessor::hasEditor() const
{
    return true;
}

int QuillonVoiceProcessor::getNumPrograms()
{
    return 1;
}

int QuillonVoiceProcessor::getCurrentProgram()
{
    return 0;
}

void QuillonVoiceProcessor::setCurrentProgram(int) {}

const juce::String QuillonVoiceProcessor::getProgramName(int)
{
    return {};
}

void QuillonVoiceProcessor::changeProgramName(int, const juce::String&) {}

bool QuillonVoiceProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    // Input and output must match and be mono or stereo, so mono in with stereo out is refused.
    return input == output &&
           (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // A MonoLayoutRequest alive on this thread makes the processor start mono; otherwise it starts
    // stereo.
    return new QuillonVoiceProcessor(MonoLayoutRequest::isActive() ? juce::AudioChannelSet::mono()
                                                                   : juce::AudioChannelSet::stereo());
}
