#pragma once

#include <QDateTime>

#include <chrono>

namespace velmora {

// Stored dates are seconds since 2001-01-01 00:00:00 UTC as a double, fractional part
// included. Records keep that double itself rather than a time_point, so that a date reads
// back from the store bit for bit (nanosecond clock values do not survive a double of this
// size) and two copies of a loaded list compare equal.
inline constexpr double unixSecondsAtReferenceDate = 978307200.0;

double referenceSecondsNow();
double referenceSeconds(std::chrono::system_clock::time_point time);
// In local time, for display; milliseconds are kept, finer parts dropped. An invalid
// QDateTime for a value that names no representable time.
QDateTime dateTimeFromReferenceSeconds(double seconds);

} // namespace velmora
