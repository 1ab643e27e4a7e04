/*
 * Writes a file onto its target without ever exposing a partial file. The constructor claims a
 * new, empty, hidden file beside the target, and the caller writes into that temporary file.
 * commit then flushes it to disk and renames it onto the target. The destructor removes the
 * temporary file unless commit succeeded, so a throw at any point leaves nothing behind. checkFree
 * is a separate early check, and commit checks for an existing target again at rename time when
 * not replacing.
 */
#include "AtomicOutput.h"
#include "Failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::String describeErrno(int error)
{
    return std::strerror(error);
}
} // namespace

void AtomicOutput::checkFree(const juce::File& target, bool replace)
{
    if (target.isDirectory())
        throw Failure(target.getFullPathName() + " is a folder");
    // This is only an early refusal; a target that appears later is caught again by commit.
    if (target.exists() && !replace)
        throw Failure(target.getFullPathName() + " exists (use --force to replace it)");
}

AtomicOutput::AtomicOutput(const juce::File& target) : destination(target)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        throw Failure("cannot write " + target.getFullPathName() + ": the folder " +
                      folder.getFullPathName() + (folder.exists() ? " is not a folder" : " does not exist"));

    // Claim a fresh hidden name beside the target; O_EXCL never opens someone else's file.
    juce::Random random;
    for (int attempt = 0;; ++attempt)
    {
        // Example: target take.wav gives a name like .take.wav.<hex>.part. The name is hidden and
        // sits in the same folder, so the final rename stays within one file system.
        const auto name =
            "." + target.getFileName() + "." + juce::String::toHexString(random.nextInt64()) + ".part";
        temp = folder.getChildFile(name);
        // The file is created empty and closed at once; the content is written later through the
        // temporary file's path.
        const int fd =
            ::open(temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            ::close(fd);
            return;
        }
        // A name collision just tries another random name, for up to 102 attempts; any other error
        // fails at once.
        if (errno != EEXIST || attempt > 100)
        {
            const int error = errno;
            temp = juce::File();
            throw Failure("cannot write in " + folder.getFullPathName() + ": " + describeErrno(error));
        }
    }
}

AtomicOutput::~AtomicOutput()
{
    if (!committed && temp != juce::File())
        ::unlink(temp.getFullPathName().toRawUTF8());
}

void AtomicOutput::commit(bool replace)
{
    const auto tempPath = temp.getFullPathName();
    const auto targetPath = destination.getFullPathName();

    // The temporary file is reopened only to fsync it, so its data is on disk before the rename
    // makes it visible.
    const int fd = ::open(tempPath.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
    {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw Failure("cannot write " + targetPath + ": " + describeErrno(error));
    }
    ::close(fd);

    int result = 0;
    if (replace)
    {
        result = std::rename(tempPath.toRawUTF8(), targetPath.toRawUTF8());
    }
    else
    {
        // RENAME_NOREPLACE makes the existence check and the rename a single step, which fails
        // with EEXIST when the target exists.
        result =
            ::renameat2(AT_FDCWD, tempPath.toRawUTF8(), AT_FDCWD, targetPath.toRawUTF8(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            // File systems without the no-replace rename: a hard link fails the same way on an existing name.
            result = ::link(tempPath.toRawUTF8(), targetPath.toRawUTF8());
            // After a successful link, the target and the temporary name point at the same file,
            // and removing the temporary name completes the move.
            if (result == 0)
                ::unlink(tempPath.toRawUTF8());
        }
    }
    if (result != 0)
    {
        const int error = errno;
        if (error == EEXIST)
            throw Failure(targetPath + " exists (use --force to replace it)");
        throw Failure("cannot write " + targetPath + ": " + describeErrno(error));
    }
    // The destructor leaves the temporary name alone only after a successful rename or link.
    committed = true;
}
