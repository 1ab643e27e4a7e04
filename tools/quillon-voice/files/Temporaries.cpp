#include "files/Temporaries.h"
#include "files/Failure.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace
{
constexpr int maxNameBytes = 255;
constexpr const char* suffix = ".part";
constexpr int suffixLength = 5;

juce::String hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == 0)
        return "localhost";
    return juce::String::fromUTF8(name).replaceCharacter('/', '_');
}

// ".<name>." with the name shortened as far as needed for the whole to fit a file name.
juce::String prefixFor(const juce::File& target, int tailBytes)
{
    auto name = target.getFileName();
    while (name.isNotEmpty() && (int)name.getNumBytesAsUTF8() + 2 + tailBytes > maxNameBytes)
        name = name.dropLastCharacters(1);
    return "." + name + ".";
}

// The longest tail a temporary of a host whose name has `hostBytes` can have: host, pid and 16
// hex digits.
int longestTail(int hostBytes)
{
    return hostBytes + 1 + 10 + 1 + 16 + suffixLength;
}

int longestTail()
{
    return longestTail((int)hostName().getNumBytesAsUTF8());
}
} // namespace

juce::String temporaryName(const juce::File& target, juce::uint64 random)
{
    return prefixFor(target, longestTail()) + hostName() + "." + juce::String((int)::getpid()) + "." +
           juce::String::toHexString((juce::int64)random).paddedLeft('0', 16) + suffix;
}

namespace
{
// The temporaries in each folder as this run first found them. A batch lists each output folder
// once instead of once an output: restarting a folder of a million outputs would otherwise take days.
// What others write meanwhile is not seen; what this run removes is forgotten.
class TemporaryIndex
{
public:
    static TemporaryIndex& instance()
    {
        static TemporaryIndex index;
        return index;
    }

    // The temporaries' names in `folder` that start with `prefix`.
    juce::StringArray find(const juce::File& folder, const juce::String& prefix)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto& names = listed(folder);
        juce::StringArray found;
        for (auto it = names.lower_bound(prefix); it != names.end() && it->startsWith(prefix); ++it)
            found.add(*it);
        return found;
    }

    void forget(const juce::File& folder, const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        listed(folder).erase(name);
    }

private:
    std::set<juce::String>& listed(const juce::File& folder)
    {
        const auto& key = folder.getFullPathName();
        auto found = byFolder.find(key);
        if (found == byFolder.end())
        {
            found = byFolder.emplace(key, std::set<juce::String>()).first;
            for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*" + juce::String(suffix),
                                                                   juce::File::findFiles))
                found->second.insert(entry.getFile().getFileName());
        }
        return found->second;
    }

    std::mutex mutex;
    std::map<juce::String, std::set<juce::String>> byFolder;
};
} // namespace

void removeStaleTemporaries(const juce::File& target)
{
    const auto prefix = prefixFor(target, longestTail());
    const auto host = hostName();
    const auto folder = target.getParentDirectory();
    for (const auto& name : TemporaryIndex::instance().find(folder, prefix))
    {
        // <host>.<pid>.<random>, read from the right: the host may hold dots itself.
        const auto tail = name.substring(prefix.length(), name.length() - suffixLength);
        const int randomDot = tail.lastIndexOfChar('.');
        const int pidDot = tail.substring(0, std::max(0, randomDot)).lastIndexOfChar('.');
        if (pidDot <= 0)
            continue;
        const auto pidText = tail.substring(pidDot + 1, randomDot);
        if (tail.substring(0, pidDot) != host || pidText.isEmpty() || pidText.length() > 9 ||
            !pidText.containsOnly("0123456789"))
            continue;
        const auto pid = (pid_t)pidText.getIntValue();
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
        {
            ::unlink(folder.getChildFile(name).getFullPathName().toRawUTF8());
            TemporaryIndex::instance().forget(folder, name);
        }
    }
}

juce::Array<juce::File> temporariesOf(const juce::File& target)
{
    // Shortened as for the longest host name, so that no host's temporary escapes.
    const auto prefix = prefixFor(target, longestTail(HOST_NAME_MAX));
    const auto folder = target.getParentDirectory();
    juce::Array<juce::File> found;
    for (const auto& name : TemporaryIndex::instance().find(folder, prefix))
        if (folder.getChildFile(name).existsAsFile())
            found.add(folder.getChildFile(name));
    return found;
}

int openScratchFile(const juce::File& folder)
{
    const auto& path = folder.getFullPathName();
    int fd = ::open(path.toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    {
        // File systems without unnamed files: a private name, removed at once.
        auto pattern = (path + "/.quillon-voice-scratch.XXXXXX").toStdString();
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(pattern.c_str());
    }
    if (fd < 0)
        throw Failure("cannot make a scratch file in " + path + ": " + describeErrno(errno));
    return fd;
}

juce::File scratchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return juce::File(tmp != nullptr && juce::File::isAbsolutePath(tmp) ? tmp : "/tmp");
}
