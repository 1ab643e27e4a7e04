#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <stdexcept>

// A file that could not be processed; the message names the file and says why.
struct Failure : std::runtime_error
{
    explicit Failure(const juce::String& message) : std::runtime_error(message.toStdString()) {}
};

// A command line that cannot be carried out; the message is for the user.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The cause of a failed call as the system words it ("No space left on device").
inline juce::String describeErrno(int errnoValue)
{
    return std::strerror(errnoValue);
}
