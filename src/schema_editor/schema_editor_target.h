#pragma once

#include "wire/uuid.h"

#include <QString>

#include <optional>

namespace velmora {

// What the schema editor is asked to open: a table of a database, or a new table when `table`
// is empty. Every target made from names gets a fresh identity, so asking twice for the same
// table opens a fresh editor each time.
struct SchemaEditorTarget {
    Uuid id;
    QString database;
    std::optional<QString> table;

    SchemaEditorTarget(QString database, std::optional<QString> table)
        : id(Uuid::random()), database(std::move(database)), table(std::move(table))
    {
    }
    SchemaEditorTarget(Uuid id, QString database, std::optional<QString> table)
        : id(id), database(std::move(database)), table(std::move(table))
    {
    }

    bool operator==(const SchemaEditorTarget &) const = default;
};

} // namespace velmora
