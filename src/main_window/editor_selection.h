#pragma once

#include <QString>

#include <memory>

namespace velmora {

// What the SQL editor has selected, as the main window holds it. The characters are read when
// something needs them (Run Selection, Explain), not built on every change of the selection:
// Shift+arrow on a whole-script selection of 20 MiB would otherwise build 20 MiB at every key.
class EditorSelection {
public:
    // How an editor answers for its selection: what it selects now, or what it selected last once
    // it has gone.
    class Source {
    public:
        virtual ~Source() = default;
        virtual QString text() const = 0;
        virtual bool isBlank() const = 0;
    };

    // Nothing selected.
    EditorSelection() = default;
    // A selection of these characters.
    explicit EditorSelection(QString text) : text_(std::move(text)) {}
    explicit EditorSelection(std::shared_ptr<const Source> source) : source_(std::move(source)) {}

    QString text() const { return source_ ? source_->text() : text_; }
    // The editor this selection reads from; null for a selection of fixed characters.
    const Source *source() const { return source_.get(); }
    // Nothing, or only white space and line breaks as the server reads them: nothing to run.
    bool isBlank() const;

private:
    QString text_;
    std::shared_ptr<const Source> source_;
};

} // namespace velmora
