#pragma once

#include <QString>

#include <utility>

namespace velmora {

// What became of writing something to disk: a script, a CSV export, a settings value. A failure
// carries the system's reason as it stands ("No space left on device", "Not a directory"), for
// the caller to put after its own prefix through failureText(); a success carries nothing.
//
// It tests true when the write succeeded, so the steps of one write chain with ||.
struct WriteResult {
    bool ok = true;
    QString reason; // empty when ok

    static WriteResult success() { return {}; }
    static WriteResult failure(QString reason) { return {false, std::move(reason)}; }

    explicit operator bool() const { return ok; }
    friend bool operator==(const WriteResult &, const WriteResult &) = default;
};

} // namespace velmora
