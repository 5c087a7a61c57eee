#include "model/file_access.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace velmora {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr std::uint32_t kAclVersion = 2;
constexpr qsizetype kHeaderBytes = 4;
constexpr qsizetype kEntryBytes = 8;

enum Tag : std::uint16_t { owner = 0x01, user = 0x02, owningGroup = 0x04, group = 0x08, mask = 0x10, other = 0x20 };

// The attribute is little-endian whatever the machine.
std::uint32_t readLittleEndian(const char *bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

void appendLittleEndian(QByteArray &out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// What the first entry with `tag` grants; nothing when there is none.
std::uint16_t permissionsOf(const std::vector<FileAccess::Entry> &entries, std::uint16_t tag)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto &entry) { return entry.tag == tag; });
    return found == entries.end() ? 0 : found->permissions;
}

bool isExtended(const std::vector<FileAccess::Entry> &entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const auto &entry) { return entry.tag == user || entry.tag == group || entry.tag == mask; });
}

// The permission bits the kernel shows for an ACL: under a mask, the group's bits are the mask.
mode_t permissionBits(const std::vector<FileAccess::Entry> &entries)
{
    const std::uint16_t groupBits = isExtended(entries) ? permissionsOf(entries, mask)
                                                        : permissionsOf(entries, owningGroup);
    return mode_t((permissionsOf(entries, owner) & 7) << 6 | (groupBits & 7) << 3
                  | (permissionsOf(entries, other) & 7));
}

QByteArray encoded(const std::vector<FileAccess::Entry> &entries)
{
    QByteArray out;
    appendLittleEndian(out, kAclVersion, 4);
    for (const FileAccess::Entry &entry : entries) {
        appendLittleEndian(out, entry.tag, 2);
        appendLittleEndian(out, entry.permissions, 2);
        appendLittleEndian(out, entry.id, 4);
    }
    return out;
}

// Only the owner's bits: with an ACL in place this also sets its mask to nothing, so that no
// named entry reaches the file either.
void keepOwnerOnly(int descriptor, mode_t mode)
{
    (void)::fchmod(descriptor, mode & S_IRWXU);
}

} // namespace

FileAccess FileAccess::of(const QByteArray &path, const struct stat &status)
{
    FileAccess access;
    access.mode_ = status.st_mode & 07777;
    access.group_ = status.st_gid;
    for (;;) {
        const ssize_t size = ::getxattr(path.constData(), kAccessAcl, nullptr, 0);
        if (size < 0) {
            // No ACL beyond the mode, or a file system that keeps none.
            access.acl_ = errno == ENODATA || errno == ENOTSUP ? Acl::none : Acl::unknown;
            return access;
        }
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = ::getxattr(path.constData(), kAccessAcl, value.data(), std::size_t(value.size()));
        if (read < 0 && errno == ERANGE) continue; // it grew meanwhile
        if (read < 0) {
            access.acl_ = errno == ENODATA ? Acl::none : Acl::unknown;
            return access;
        }
        value.truncate(read);
        access.aclValue_ = value;
        access.acl_ = Acl::own;
        return access;
    }
}

std::vector<FileAccess::Entry> FileAccess::entries() const
{
    if (acl_ == Acl::unknown) return {};
    if (acl_ == Acl::none)
        return {{owner, std::uint16_t((mode_ >> 6) & 7), std::uint32_t(-1)},
                {owningGroup, std::uint16_t((mode_ >> 3) & 7), std::uint32_t(-1)},
                {other, std::uint16_t(mode_ & 7), std::uint32_t(-1)}};
    const qsizetype size = aclValue_.size();
    if (size < kHeaderBytes || (size - kHeaderBytes) % kEntryBytes != 0
        || readLittleEndian(aclValue_.constData(), 4) != kAclVersion)
        return {};
    std::vector<Entry> decoded;
    for (qsizetype at = kHeaderBytes; at < size; at += kEntryBytes) {
        const char *bytes = aclValue_.constData() + at;
        decoded.push_back({std::uint16_t(readLittleEndian(bytes, 2)), std::uint16_t(readLittleEndian(bytes + 2, 2)),
                           readLittleEndian(bytes + 4, 4)});
    }
    const auto count = [&](std::uint16_t tag) {
        return std::count_if(decoded.begin(), decoded.end(), [&](const Entry &entry) { return entry.tag == tag; });
    };
    if (count(owner) != 1 || count(owningGroup) != 1 || count(other) != 1) return {};
    return decoded;
}

// Whoever belongs to the new group got, from the old file, what its group, a named group of
// theirs or everyone else got; whoever belonged to the old group and to no named group now gets
// what everyone else gets. So the new group gets no more than any of those, and everyone else
// no more than the old group reached. Named users keep their entries, which the kernel
// matches before any group.
void FileAccess::narrowForAnotherGroup(std::vector<Entry> &acl)
{
    const std::uint16_t everyone = permissionsOf(acl, other);
    const std::uint16_t oldGroup = permissionsOf(acl, owningGroup);
    std::uint16_t newGroup = oldGroup & everyone;
    for (const Entry &entry : acl)
        if (entry.tag == group) newGroup &= entry.permissions;
    std::uint16_t reach = oldGroup;
    if (isExtended(acl)) reach &= permissionsOf(acl, mask);
    for (Entry &entry : acl) {
        if (entry.tag == owningGroup) entry.permissions = newGroup;
        if (entry.tag == other) entry.permissions = everyone & reach;
    }
}

void FileAccess::giveTo(int descriptor) const
{
    // The group first, while the file is still the owner's alone: permissions given before it
    // would reach whatever group the file was made with.
    struct stat now {};
    const bool sameGroup = ::fstat(descriptor, &now) == 0 && now.st_gid == group_;
    const bool groupKept = sameGroup || ::fchown(descriptor, uid_t(-1), group_) == 0;

    std::vector<Entry> acl = entries();
    if (acl.empty()) {
        keepOwnerOnly(descriptor, mode_);
        return;
    }
    if (!groupKept) narrowForAnotherGroup(acl);
    // Setting the ACL sets the permission bits with it in one step. A file that had none must
    // lose the one its folder's default ACL gave it before its bits widen: they would widen its
    // named entries too.
    bool placed;
    if (isExtended(acl)) {
        const QByteArray value = encoded(acl);
        placed = ::fsetxattr(descriptor, kAccessAcl, value.constData(), std::size_t(value.size()), 0) == 0;
    } else {
        placed = ::fremovexattr(descriptor, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
    }
    if (!placed) {
        keepOwnerOnly(descriptor, mode_);
        return;
    }
    // The same permission bits again, with the set-user-ID, set-group-ID and sticky bits; the
    // set-group-ID bit only with the old group.
    const mode_t special = mode_ & (S_ISUID | S_ISVTX | (groupKept ? S_ISGID : 0));
    (void)::fchmod(descriptor, permissionBits(acl) | special);
}

} // namespace velmora
