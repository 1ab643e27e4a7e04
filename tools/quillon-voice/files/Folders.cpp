/*
 * Creates each missing ancestor first by recursion, then this folder with mkdir; losing a race to
 * another creator of the same folder still succeeds.
 */
#include "files/Folders.h"
#include "files/Failure.h"

#include <cerrno>
#include <sys/stat.h>

void makeFolders(const juce::File& folder)
{
    if (folder.isDirectory())
        return;
    const auto parent = folder.getParentDirectory();
    // The root is its own parent, which ends the recursion.
    if (parent != folder)
        makeFolders(parent);
    const auto& path = folder.getFullPathName();
    if (::mkdir(path.toRawUTF8(), 0777) == 0)
        return;
    const int error = errno;
    if (error == EEXIST && folder.isDirectory())
        return;
    throw Failure("cannot create folder " + path + ": " +
                  (folder.existsAsFile() ? juce::String("a file has that name") : describeErrno(error)));
}
