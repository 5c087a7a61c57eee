/*
 * Pops up the menu a caller builds for the item under a context-menu request: the clicked item for
 * a mouse, or the current item for the keyboard.
 */
#include "widgets/row_context_menu.h"



#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>

namespace velmora {

void popUpRowContextMenu(QAbstractItemView &view, QContextMenuEvent *event,
                         const std::function<QMenu *(const QModelIndex &)> &menuFor)
{
    // The event's position is in viewport coordinates.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = keyboard ? view.currentIndex() : view.indexAt(event->pos());
    QMenu *menu = menuFor(index);
    // A null menu means there is nothing to show; the event is then left unaccepted.
    if (!menu) return;
    // From the keyboard, the menu opens at the centre of the current item's cell.
    const QPoint at = keyboard ? view.visualRect(index).center() : event->pos();
    menu->popup(view.viewport()->mapToGlobal(at));
    event->accept();
}

} // namespace velmora
