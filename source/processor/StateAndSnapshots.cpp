/*
 * Saves and restores the state as a value tree: a root holding the A/B flag, the live parameter
 * tree and, when there is one, the other slot. Bytes to restore are checked as a stream before
 * they are parsed, and every restored slot is brought into parameter range. A/B switching, slot
 * copying and the window's properties take the same lock as saving and loading.
 */
#include "compat/FrameworkCompat.h"
#include "processor/PluginProcessor.h"
#include "processor/StateKeys.h"
#include "processor/TreeStreamCheck.h"

#include <cmath>

void QuillonVoiceProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateLock);
    juce::ValueTree root(StateKeys::rootType);
    root.setProperty(StateKeys::isB, isB.load(), nullptr);
    root.appendChild(apvts.copyState(), nullptr);
    // With no other slot yet, the root has only the live child, which a restore reads as having no
    // other slot.
    if (otherSlot.isValid())
        root.appendChild(otherSlot.createCopy(), nullptr);

    juce::MemoryOutputStream stream(destData, true);
    root.writeToStream(stream);
}

void QuillonVoiceProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Bytes that fail the stream check are dropped before the framework's reader sees them, and
    // the current state stays.
    if (sizeInBytes <= 0 || !isWellFormedTreeStream(data, (size_t)sizeInBytes))
        return;

    {
        const juce::ScopedLock lock(stateLock);
        try
        {
            const auto tree = juce::ValueTree::readFromData(data, (size_t)sizeInBytes);
            // A bare live tree without a root replaces only the parameters; the other slot and the
            // A/B flag are kept.
            if (tree.hasType(StateKeys::liveType))
            {
                apvts.replaceState(withParameterValuesInRange(tree));
            }
            else if (tree.hasType(StateKeys::rootType))
            {
                // A root with no children keeps the live parameters but still clears the other
                // slot and sets the flag.
                if (tree.getNumChildren() >= 1)
                    apvts.replaceState(withParameterValuesInRange(tree.getChild(0)));
                otherSlot = tree.getNumChildren() >= 2 ? withParameterValuesInRange(tree.getChild(1))
                                                       : juce::ValueTree();
                isB.store((bool)tree.getProperty(StateKeys::isB, false));
            }
        }
        catch (const std::exception&)
        {
            // A state that cannot be built is ignored like any other unreadable one.
            return;
        }
    }
    // Runs outside the lock, and also when the tree matched neither type.
    announceParameterValuesToLv2Host();
}

juce::ValueTree QuillonVoiceProcessor::withParameterValuesInRange(const juce::ValueTree& slot) const
{
    static const juce::Identifier parameterType{"PARAM"}, idKey{"id"}, valueKey{"value"};
    auto copy = slot.createCopy();
    // Only PARAM children that name a known parameter and hold a value are touched; all other
    // children pass through unchanged.
    for (auto child : copy)
    {
        auto* parameter =
            child.hasType(parameterType) ? apvts.getParameter(child[idKey].toString()) : nullptr;
        if (parameter == nullptr || !child.hasProperty(valueKey))
            continue;

        const auto value = (double)child[valueKey];
        const auto& range = parameter->getNormalisableRange();
        // Stored values are in the parameter's own units, so the normalised default is converted
        // first: an infinite output level becomes 0 dB, and 30 is clamped to 24.
        const double inRange = std::isfinite(value)
                                   ? juce::jlimit((double)range.start, (double)range.end, value)
                                   : (double)parameter->convertFrom0to1(parameter->getDefaultValue());
        // A property is rewritten only when clamping changed it.
        if (!compat::exactlyEqual(inRange, value))
            child.setProperty(valueKey, inRange, nullptr);
    }
    return copy;
}

void QuillonVoiceProcessor::toggleAB()
{
    const juce::ScopedLock lock(stateLock);
    auto live = apvts.copyState();
    // With no other slot yet, the live state stays and is also copied into the other slot, so both
    // hold the same values while the flag still flips.
    if (otherSlot.isValid())
        apvts.replaceState(otherSlot);
    otherSlot = live;
    isB.store(!isB.load());
}

void QuillonVoiceProcessor::copyToOtherSlot()
{
    const juce::ScopedLock lock(stateLock);
    otherSlot = apvts.copyState();
}

juce::Array<juce::var> QuillonVoiceProcessor::editorProperties(std::initializer_list<const char*> keys) const
{
    juce::Array<juce::var> values;
    const juce::ScopedLock lock(stateLock);
    // A key the tree does not hold yields a void var.
    for (const char* key : keys)
        values.add(apvts.state.getProperty(key));
    return values;
}

void QuillonVoiceProcessor::setEditorProperties(
    std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    const juce::ScopedLock lock(stateLock);
    for (const auto& [key, value] : properties)
        apvts.state.setProperty(key, value, nullptr);
}
