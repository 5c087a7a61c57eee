#pragma once

#include "model/file_chooser.h"

#include <memory>

class QWidget;

namespace velmora {

// How much of the program waits while a panel is up.
enum class PanelModality {
    application, // every window
    window,      // only the window the panel is over, as for a sheet
};

// The standard open and save panels behind the file chooser: over `parent`'s window, or over
// the window active at the time of asking when there is no parent. Each panel starts in the
// folder this chooser last used (the home folder at first).
std::unique_ptr<FileChooser> makeFilePanelChooser(QWidget *parent, PanelModality modality = PanelModality::application);

} // namespace velmora
