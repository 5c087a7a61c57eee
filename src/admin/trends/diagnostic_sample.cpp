/*
 * Copies a result's column names and rows into plain vectors, stamped with the given time and a
 * new random id.
 */
#include "admin/trends/diagnostic_sample.h"

namespace velmora {

DiagnosticSample DiagnosticSample::make(const QDateTime &at, const QueryResult &result)
{
    DiagnosticSample sample;
    sample.at = at;
    sample.columns = result.columns;
    sample.rows = result.rows.toVectors();
    return sample;
}

} // namespace velmora
