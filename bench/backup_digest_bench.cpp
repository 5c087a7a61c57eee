// The checksum of a dump is computed when an export finishes and again on every verification,
// import and restore check, so hashing a large dump must keep up with coreutils' sha256sum.
// Writes a 1 GiB file of pseudo-random bytes into a scratch folder (removed at the end), reads it
// once so both sides find it in the page cache, then hashes it alternately through Velmora and
// through `sha256sum`, and prints each round, the fastest of each and their ratio (Velmora over
// sha256sum; at most 1.1 is the goal).
//
// Usage: backup_digest_bench [size in MiB, default 1024] [scratch folder's parent, default $TMPDIR]
#include "transfer/backup/velmora_backup_integrity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool writeFile(const QString &path, std::int64_t mebibytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    std::vector<std::uint64_t> block(1024 * 1024 / sizeof(std::uint64_t));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::int64_t i = 0; i < mebibytes; ++i) {
        for (std::uint64_t &word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const auto bytes = qint64(block.size() * sizeof(std::uint64_t));
        if (file.write(reinterpret_cast<const char *>(block.data()), bytes) != bytes) return false;
    }
    return file.flush();
}

void warmCache(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    std::vector<char> buffer(4 * 1024 * 1024);
    while (file.read(buffer.data(), qint64(buffer.size())) > 0) {
    }
}

std::string coreutilsDigest(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {path});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return "<sha256sum failed>";
    return process.readAllStandardOutput().left(64).toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::int64_t mebibytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    if (mebibytes <= 0) {
        std::fprintf(stderr, "size must be a positive number of MiB\n");
        return 2;
    }

    QTemporaryDir scratch(parent + QStringLiteral("/backup_digest_bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder in %s\n", qPrintable(parent));
        return 1;
    }
    const QString dump = scratch.filePath(QStringLiteral("dump.sql"));
    std::printf("writing %lld MiB to %s\n", static_cast<long long>(mebibytes), qPrintable(dump));
    if (!writeFile(dump, mebibytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(dump));
        return 1;
    }
    warmCache(dump);

    std::vector<double> velmora;
    std::vector<double> coreutils;
    for (int round = 1; round <= kRounds; ++round) {
        Clock::time_point start = Clock::now();
        const std::string ours = velmora::VelmoraBackupIntegrity::digest(dump);
        velmora.push_back(secondsSince(start));

        start = Clock::now();
        const std::string theirs = coreutilsDigest(dump);
        coreutils.push_back(secondsSince(start));

        std::printf("round %d: Velmora %.3f s, sha256sum %.3f s\n", round, velmora.back(), coreutils.back());
        if (ours != theirs) {
            std::fprintf(stderr, "digests differ: %s vs %s\n", ours.c_str(), theirs.c_str());
            return 1;
        }
    }

    const double best = *std::min_element(velmora.begin(), velmora.end());
    const double peer = *std::min_element(coreutils.begin(), coreutils.end());
    const double mib = double(mebibytes);
    std::printf("fastest: Velmora %.3f s (%.0f MiB/s), sha256sum %.3f s (%.0f MiB/s)\n", best, mib / best, peer,
                mib / peer);
    std::printf("ratio Velmora / sha256sum: %.3f (goal: at most 1.1)\n", best / peer);
    return 0;
}
