/*
 * Writes a file under a fresh hidden name beside its target and moves it onto the target only in
 * commit(): the stream's buffer is written and synced, every recorded write failure is checked,
 * the name is swapped in with or without replacing, and the folder is synced. A shared WriteStatus
 * lets a failed write be seen after whoever took the stream has deleted it; the destructor removes
 * the temporary unless commit() got past the rename.
 */
#include "files/AtomicOutput.h"
#include "files/Failure.h"
#include "files/Temporaries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
Failure cannotWrite(const juce::File& file, int error)
{
    return Failure("cannot write " + file.getFullPathName() + ": " + describeErrno(error));
}
} // namespace

void AtomicOutput::checkFree(const juce::File& target, bool replace)
{
    if (target.isDirectory())
        throw Failure(target.getFullPathName() + " is a folder");
    if (target.exists() && !replace)
        throw Failure(target.getFullPathName() + " exists (use --force to replace it)");
}

AtomicOutput::AtomicOutput(const juce::File& target) : destination(target)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        throw Failure("cannot write " + target.getFullPathName() + ": the folder " +
                      folder.getFullPathName() + (folder.exists() ? " is not a folder" : " does not exist"));

    removeStaleTemporaries(target);

    // Claim a fresh hidden name beside the target; O_EXCL never opens someone else's file.
    juce::Random random;
    // Random names are retried only while they collide with EEXIST, up to 102 attempts; any other
    // error is thrown at once.
    for (int attempt = 0;; ++attempt)
    {
        const auto candidate = folder.getChildFile(temporaryName(target, (juce::uint64)random.nextInt64()));
        const int fd =
            ::open(candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            temp = candidate;
            stream = std::make_unique<CheckedOutputStream>(fd, status);
            return;
        }
        const int error = errno;
        if (error != EEXIST || attempt > 100)
            throw Failure("cannot write in " + folder.getFullPathName() + ": " + describeErrno(error));
    }
}

AtomicOutput::~AtomicOutput()
{
    if (!committed)
        ::unlink(temp.getFullPathName().toRawUTF8());
}

std::unique_ptr<juce::OutputStream> AtomicOutput::takeStream()
{
    jassert(stream != nullptr);
    return std::move(stream);
}

void AtomicOutput::check() const
{
    if (status->error != 0)
        throw cannotWrite(destination, status->error);
}

void AtomicOutput::commit(bool replace)
{
    if (stream != nullptr)
        stream->close();
    jassert(status->closed);
    check();
    rename(replace);
    // Set before the folder sync, so a failed sync cannot make the destructor unlink the
    // temporary's name after the rename.
    committed = true;
    syncFolder();
}

void AtomicOutput::rename(bool replace) const
{
    const auto tempPath = temp.getFullPathName();
    const auto targetPath = destination.getFullPathName();
    int result = 0;
    if (replace)
    {
        // std::rename replaces an existing target in one step on POSIX.
        result = std::rename(tempPath.toRawUTF8(), targetPath.toRawUTF8());
    }
    else
    {
        result =
            ::renameat2(AT_FDCWD, tempPath.toRawUTF8(), AT_FDCWD, targetPath.toRawUTF8(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            // File systems without the no-replace rename: a hard link fails the same way on an existing name.
            result = ::link(tempPath.toRawUTF8(), targetPath.toRawUTF8());
            if (result == 0)
                ::unlink(tempPath.toRawUTF8());
        }
    }
    const int error = errno;
    // EEXIST means the target appeared after checkFree, whether renameat2 or link saw it.
    if (result != 0 && error == EEXIST)
        throw Failure(targetPath + " exists (use --force to replace it)");
    if (result != 0)
        throw cannotWrite(destination, error);
}

// The rename is on disk only once the folder is; a file system that cannot sync folders says EINVAL.
void AtomicOutput::syncFolder() const
{
    const auto folder = destination.getParentDirectory().getFullPathName();
    const int fd = ::open(folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0)
    {
        if (::fsync(fd) != 0 && errno != EINVAL)
            error = errno;
        ::close(fd);
    }
    if (error != 0)
        throw Failure("cannot write " + destination.getFullPathName() + ": the folder " + folder +
                      " was not flushed to disk: " + describeErrno(error));
}
