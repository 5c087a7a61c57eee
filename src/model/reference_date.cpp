#include "model/reference_date.h"

#include <cmath>

namespace velmora {

double referenceSeconds(std::chrono::system_clock::time_point time)
{
    const std::chrono::duration<double> sinceUnixEpoch = time.time_since_epoch();
    return sinceUnixEpoch.count() - unixSecondsAtReferenceDate;
}

double referenceSecondsNow()
{
    return referenceSeconds(std::chrono::system_clock::now());
}

QDateTime dateTimeFromReferenceSeconds(double seconds)
{
    const double milliseconds = std::round((seconds + unixSecondsAtReferenceDate) * 1000.0);
    // A stored date may be any JSON number; one beyond qint64 milliseconds has no date.
    if (!(std::fabs(milliseconds) < 9.0e18)) return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds));
}

} // namespace velmora
