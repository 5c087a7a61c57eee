#pragma once

#include "wire/query_result.h"
#include "wire/uuid.h"

#include <QDateTime>

#include <string>
#include <vector>

namespace velmora {

// One snapshot of a trend page's result, taken at a successful refresh. It lives only in
// memory: the dashboard and the trends sheet turn a series of them into rates and charts. It
// does not record which page produced it.
struct DiagnosticSample {
    Uuid id = Uuid::random();
    QDateTime at;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;

    // A new sample (with a fresh id) of the result's columns and rows.
    static DiagnosticSample make(const QDateTime &at, const QueryResult &result);
};

} // namespace velmora
