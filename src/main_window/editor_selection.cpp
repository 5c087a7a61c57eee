/*
 * Blankness is asked of the editor's source when there is one, else tested on the held text.
 */
#include "main_window/editor_selection.h"

#include "model/statement_text.h"

namespace velmora {

bool EditorSelection::isBlank() const
{
    return source_ ? source_->isBlank() : isBlankStatement(text_);
}

} // namespace velmora
