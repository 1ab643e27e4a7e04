#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

// A file that could not be processed; the message names the file and says why.
struct Failure : std::runtime_error
{
    explicit Failure(const juce::String& message) : std::runtime_error(message.toStdString()) {}
};
