#pragma once

#include <functional>

class QAbstractItemView;
class QContextMenuEvent;
class QMenu;
class QModelIndex;

namespace velmora {

// Shows an item view's context menu for a row: from the keyboard's menu key the current row's,
// at the row's centre; from the mouse the row's under the pointer, at the pointer. `menuFor`
// makes the menu of a row, or null when the row has none; the event is accepted only when a
// menu shows.
void popUpRowContextMenu(QAbstractItemView &view, QContextMenuEvent *event,
                         const std::function<QMenu *(const QModelIndex &)> &menuFor);

} // namespace velmora
