/*
 * Converts between the bytes a host saves for the plug-in and the plug-in's own state bytes, for
 * VST3 and LV2. For VST3 the host state is the framework's binary XML: its IComponent child holds
 * base64 of the plug-in's bytes, followed by the wrapper's private trailer. For LV2 it is Turtle
 * text with a base64 literal after the state key. Extraction strips the container. Replacement
 * takes a saved host state as a template and swaps only the plug-in's bytes; for LV2 it also
 * rewrites the control-port values to match the new state. The ValueTree helpers read and write
 * the plug-in's tree and read or replace PARAM values within one slot.
 */
#include "StateCodec.h"

#include <cstring>

namespace
{
const char* vst3ComponentTag = "IComponent";
const juce::String vst3TrailerMagic = "JUCEPrivateData";
const juce::String lv2StateKey = "StateString";

// Where the VST3 wrapper's private trailer begins: plug-in bytes, then an 8-byte zero, the private
// data, its size as 8 bytes and the magic text.
size_t vst3PluginStateSize(const juce::MemoryBlock& component)
{
    // With the 15-character magic, a blob shorter than 31 bytes cannot carry a trailer and is
    // returned whole. A blob whose last 15 bytes are not the magic is also returned whole.
    const size_t magicSize = (size_t)vst3TrailerMagic.length();
    const auto size = component.getSize();
    if (size < magicSize + 16 ||
        juce::String::fromUTF8(static_cast<const char*>(component.getData()) + size - magicSize,
                               (int)magicSize) != vst3TrailerMagic)
        return size;
    juce::uint64 privateSize = 0;
    // The private data's size is copied in host byte order from the 8 bytes just before the magic.
    std::memcpy(&privateSize, static_cast<const char*>(component.getData()) + size - magicSize - 8, 8);
    // Example: a 1000-byte blob with a private size of 40 has a trailer of 15 + 16 + 40 = 71
    // bytes, which leaves 929 bytes of plug-in state. A size larger than the blob leaves the blob
    // whole.
    const auto trailer = magicSize + 16 + privateSize;
    return trailer <= size ? size - trailer : size;
}

// The character range of the base64 literal after the LV2 state key, or an empty range.
juce::Range<int> lv2StateLiteral(const juce::String& text)
{
    const int key = text.indexOf(lv2StateKey);
    if (key < 0)
        return {};
    // The first quote after the key opens the literal; a key with no quote after it gives an empty
    // range.
    const int open = text.indexOfChar(key, '"');
    if (open < 0)
        return {};
    // Turtle strings come in a short "..." form and a long """...""" form. The long form's content
    // starts three characters on and ends at the next triple quote.
    const bool longForm = text.substring(open, open + 3) == "\"\"\"";
    const int start = open + (longForm ? 3 : 1);
    const int end = longForm ? text.indexOf(start, "\"\"\"") : text.indexOfChar(start, '"');
    // An unterminated literal gives an empty range, which callers treat the same as a missing key.
    return end < 0 ? juce::Range<int>() : juce::Range<int>(start, end);
}
// The saved Turtle with the control port `symbol`'s value replaced, where it has one.
juce::String withPortValue(const juce::String& text, const juce::String& symbol, float value)
{
    // The port is found by its symbol statement, and its value as the first pset:value after it;
    // if either is missing, the text comes back unchanged.
    const int at = text.indexOf("lv2:symbol \"" + symbol + "\" ;");
    const int key = at < 0 ? -1 : text.indexOf(at, "pset:value ");
    if (key < 0)
        return text;
    const int start = key + (int)std::strlen("pset:value ");
    int end = start;
    // The old number spans every character that can appear in a decimal or exponent literal, such
    // as -3.5e-2, and stops at the first other character.
    while (end < text.length() && juce::String("-+.0123456789eE").containsChar(text[end]))
        ++end;
    // The new value is written with six decimal places in place of the old number.
    return text.replaceSection(start, end - start, juce::String(value, 6));
}
} // namespace

std::optional<juce::MemoryBlock> pluginStateFromHostState(Format format, const juce::MemoryBlock& hostState)
{
    if (format == Format::vst3)
    {
        // Bytes that are not the framework's binary XML, or XML without the component child, give
        // nullopt.
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
        auto* component = xml != nullptr ? xml->getChildByName(vst3ComponentTag) : nullptr;
        if (component == nullptr)
            return std::nullopt;
        juce::MemoryBlock bytes;
        if (!bytes.fromBase64Encoding(component->getAllSubText().trim()))
            return std::nullopt;
        // Only the plug-in's own bytes are returned; the wrapper's trailer is cut off.
        bytes.setSize(vst3PluginStateSize(bytes));
        return bytes;
    }

    // Any format other than VST3 takes this LV2 path, which reads the whole host state as text.
    const auto text = hostState.toString();
    const auto literal = lv2StateLiteral(text);
    if (literal.isEmpty())
        return std::nullopt;
    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding(text.substring(literal.getStart(), literal.getEnd())))
        return std::nullopt;
    return bytes;
}

std::optional<juce::MemoryBlock> hostStateWithPluginState(Format format,
                                                          const juce::MemoryBlock& templateState,
                                                          const juce::MemoryBlock& pluginState)
{
    if (format == Format::vst3)
    {
        auto xml =
            juce::AudioProcessor::getXmlFromBinary(templateState.getData(), (int)templateState.getSize());
        auto* component = xml != nullptr ? xml->getChildByName(vst3ComponentTag) : nullptr;
        juce::MemoryBlock old;
        if (component == nullptr || !old.fromBase64Encoding(component->getAllSubText().trim()))
            return std::nullopt;
        // The template's trailer is carried over unchanged after the new plug-in bytes, so the
        // wrapper still finds its private data.
        const auto keep = vst3PluginStateSize(old);
        juce::MemoryBlock bytes(pluginState);
        bytes.append(static_cast<const char*>(old.getData()) + keep, old.getSize() - keep);
        // The old base64 text is removed before the new text is added, so the element holds a
        // single blob.
        component->deleteAllTextElements();
        component->addTextElement(bytes.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary(*xml, result);
        return result;
    }

    const auto text = templateState.toString();
    const auto literal = lv2StateLiteral(text);
    if (literal.isEmpty())
        return std::nullopt;
    // Only the literal's characters are replaced; its quotes and the rest of the Turtle stay as in
    // the template.
    auto replaced =
        text.replaceSection(literal.getStart(), literal.getLength(), pluginState.toBase64Encoding());
    // A host saves its control ports' values beside the plug-in's state, and they agree.
    for (const auto& [id, value] : slotValues(readPluginTree(pluginState).getChild(0)))
        replaced = withPortValue(replaced, id, value);
    // The result is the Turtle's UTF-8 bytes, without a terminating zero.
    return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
}

juce::ValueTree readPluginTree(const juce::MemoryBlock& pluginState)
{
    return juce::ValueTree::readFromData(pluginState.getData(), pluginState.getSize());
}

juce::MemoryBlock writePluginTree(const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream stream(bytes, false);
    tree.writeToStream(stream);
    // Flushing before the return makes the stream settle the block to exactly the bytes written,
    // because the stream is destroyed only after the block has been copied out.
    stream.flush();
    return bytes;
}

std::map<juce::String, float> slotValues(const juce::ValueTree& slot)
{
    std::map<juce::String, float> values;
    // Only PARAM children count, and a repeated ID keeps the last value seen.
    for (const auto& child : slot)
        if (child.hasType("PARAM"))
            values[child["id"].toString()] = (float)child["value"];
    return values;
}

juce::ValueTree withValues(const juce::ValueTree& slot, const std::map<juce::String, float>& values)
{
    // The slot is deep-copied, so the caller's tree is untouched. A ValueTree shares its data, so
    // each child handle in the loop changes the copy.
    auto copy = slot.createCopy();
    for (auto child : copy)
    {
        const auto found = values.find(child["id"].toString());
        // IDs in the map with no PARAM child are ignored, and PARAMs missing from the map keep
        // their values.
        if (child.hasType("PARAM") && found != values.end())
            child.setProperty("value", found->second, nullptr);
    }
    return copy;
}
