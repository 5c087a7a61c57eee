#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace velmora {

// Where the results panel asks for the file a CSV export goes to. The window backs it with a
// modal save panel; tests give paths.
class ResultFileChooser {
public:
    virtual ~ResultFileChooser() = default;

    // The destination, or none when the user cancelled. The panel proposes `proposedName` and
    // offers CSV files only, adding the extension when the name has none.
    virtual std::optional<QString> chooseCSVDestination(const QString &proposedName) = 0;
};

// The save panel, shown over `parent`'s window.
std::unique_ptr<ResultFileChooser> makeSavePanelChooser(QWidget *parent);

} // namespace velmora
