#pragma once

#include "schema_editor/schema_editor_target.h"
#include "wire/connection_profile.h"

#include <QDialog>

#include <optional>

namespace velmora {

// The table schema editor, shown as a sheet for one target. It works for the profile it is
// given and says so itself when there is none; its "Close" button dismisses it.
class VelmoraSchemaEditorView : public QDialog {
    Q_OBJECT

public:
    VelmoraSchemaEditorView(std::optional<ConnectionProfile> profile, SchemaEditorTarget target,
                            QWidget *parent = nullptr);

    const std::optional<ConnectionProfile> &profile() const { return profile_; }
    const SchemaEditorTarget &target() const { return target_; }

private:
    std::optional<ConnectionProfile> profile_;
    SchemaEditorTarget target_;
};

} // namespace velmora
