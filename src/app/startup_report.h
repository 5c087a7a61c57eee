#pragma once

#include <QElapsedTimer>

class QWidget;

namespace velmora {

// When VELMORA_REPORT_STARTUP is set to 1, prints to standard error how long after `sinceLaunch`
// began the window's first frame was painted:
//   velmora: first frame after 412 ms
// Start-up measurements and the end-to-end test read this line; nothing is printed otherwise.
void reportFirstFrameIfAsked(QWidget *window, const QElapsedTimer &sinceLaunch);

} // namespace velmora
