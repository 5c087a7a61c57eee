#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace velmora {

// Whom a file lets in besides its owner: its group, its permission bits and its own access ACL
// (the system.posix_acl_access attribute), read from a file that is about to be replaced, so
// that the file replacing it lets in the same people.
//
// The new file's owner can usually give it those, but not always: a user may only give a file a
// group they belong to, and a file system may refuse an ACL. Then the replacement lets in fewer
// people, never one the old file kept out, and the write still succeeds: without the old group,
// the new file's group gets no more than everyone else and every named group got from the old
// file, and everyone else no more than the old group got; without the old ACL (or when it could
// not be read), the file is the owner's alone.
class FileAccess {
public:
    // What the file at `path`, whose status is `status`, gives.
    static FileAccess of(const QByteArray &path, const struct stat &status);

    // Gives the open file the same access. The file is expected to be the owner's alone until
    // now (an ACL it got from its folder's default ACL included); at no step of the way does it
    // let in someone the old file kept out.
    void giveTo(int descriptor) const;

    // One entry of an ACL, as the kernel keeps it in the attribute.
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions; // 4 read, 2 write, 1 execute
        std::uint32_t id;          // a user's or group's number, for a named entry
    };

private:
    enum class Acl { none, own, unknown };

    std::vector<Entry> entries() const;
    static void narrowForAnotherGroup(std::vector<Entry> &acl);

    mode_t mode_ = 0;
    gid_t group_ = 0;
    Acl acl_ = Acl::none;
    QByteArray aclValue_; // the attribute as read, when acl_ is own
};

} // namespace velmora
