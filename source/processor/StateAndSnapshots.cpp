#include "processor/PluginProcessor.h"
#include "processor/TreeStreamCheck.h"

namespace
{
const juce::Identifier rootType{"ECRoot"};
const juce::Identifier liveType{"QuillonVoice"};
const juce::Identifier isBKey{"isB"};
} // namespace

void QuillonVoiceProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(slotLock);
    juce::ValueTree root(rootType);
    root.setProperty(isBKey, isB.load(), nullptr);
    root.appendChild(apvts.copyState(), nullptr);
    if (otherSlot.isValid())
        root.appendChild(otherSlot.createCopy(), nullptr);

    juce::MemoryOutputStream stream(destData, true);
    root.writeToStream(stream);
}

void QuillonVoiceProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || !isWellFormedTreeStream(data, (size_t)sizeInBytes))
        return;

    const juce::ScopedLock lock(slotLock);

    try
    {
        const auto tree = juce::ValueTree::readFromData(data, (size_t)sizeInBytes);
        if (tree.hasType(liveType))
        {
            apvts.replaceState(tree);
        }
        else if (tree.hasType(rootType))
        {
            if (tree.getNumChildren() >= 1)
                apvts.replaceState(tree.getChild(0).createCopy());
            otherSlot = tree.getNumChildren() >= 2 ? tree.getChild(1).createCopy() : juce::ValueTree();
            isB.store((bool)tree.getProperty(isBKey, false));
        }
    }
    catch (const std::exception&)
    {
        // A state that cannot be built is ignored like any other unreadable one.
    }
}

void QuillonVoiceProcessor::toggleAB()
{
    const juce::ScopedLock lock(slotLock);
    auto live = apvts.copyState();
    if (otherSlot.isValid())
        apvts.replaceState(otherSlot);
    otherSlot = live;
    isB.store(!isB.load());
}

void QuillonVoiceProcessor::copyToOtherSlot()
{
    const juce::ScopedLock lock(slotLock);
    otherSlot = apvts.copyState();
}
