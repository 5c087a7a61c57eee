#pragma once

#include "model/atomic_file_writer.h"

#include <QString>

namespace velmora::test {

// Makes the atomic writer's folder sync, the step after the rename, fail for the object's
// lifetime, and counts the attempts. Tests run as root, who opens any folder, so nothing on
// disk can make that step fail.
class FolderSyncFailure {
public:
    FolderSyncFailure() : previous_(AtomicFileWriter::syncFolder)
    {
        attempts() = 0;
        AtomicFileWriter::syncFolder = [](const QString &) {
            ++attempts();
            return false;
        };
    }
    ~FolderSyncFailure() { AtomicFileWriter::syncFolder = previous_; }
    FolderSyncFailure(const FolderSyncFailure &) = delete;
    FolderSyncFailure &operator=(const FolderSyncFailure &) = delete;

    static int &attempts()
    {
        static int count = 0;
        return count;
    }

private:
    bool (*previous_)(const QString &);
};

} // namespace velmora::test
