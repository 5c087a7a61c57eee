/*
 * Lists the model's saved connection profiles through a private list model and a painting
 * delegate, and turns clicks, keys and the context menu into model calls and an edit request. The
 * list model reads DatabaseModel's profiles live on every call. It resets on profilesChanged and
 * re-reports every row's selected flag on selectedIDChanged. The view keeps no selection of its
 * own, so the tint follows the model's selected ID alone.
 */
#include "main_window/connection_list.h"

#include "model/database_model.h"
#include "widgets/colour_scheme.h"
#include "widgets/plain_tool_tip.h"
#include "widgets/row_context_menu.h"
#include "widgets/symbol_icons.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace velmora {
namespace {

constexpr int kPadding = 6;
constexpr int kIconSize = 14;
constexpr int kIconGap = 6;
constexpr int kRowGap = 4;
constexpr int kListPadding = 8;

// Carries whether a row's profile is the model's selected one; it sits above Qt::UserRole so it
// cannot clash with Qt's own roles.
enum Role { SelectedRole = Qt::UserRole + 1 };

// The model's profiles as rows, rebuilt when the list changes and repainted when the selection
// moves; rows are identified by profile identifier.
class ConnectionListModel : public QAbstractListModel {
public:
    explicit ConnectionListModel(DatabaseModel &model, QObject *parent) : QAbstractListModel(parent), model_(model)
    {
        connect(&model_, &DatabaseModel::profilesChanged, this, [this] {
            // The rows are read from the model on demand, so an empty reset is enough to make
            // views fetch the new list.
            beginResetModel();
            endResetModel();
        });
        connect(&model_, &DatabaseModel::selectedIDChanged, this, [this] {
            // Every row is re-reported, since the row that lost the selection is not known; with
            // no rows there is no valid last index to report.
            if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
        });
    }

    const ConnectionProfile *profile(int row) const
    {
        const auto &profiles = model_.profiles();
        // Null for a row outside the current list, for example a stale index after the profiles
        // shrank.
        return row >= 0 && std::size_t(row) < profiles.size() ? &profiles[std::size_t(row)] : nullptr;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(model_.profiles().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const ConnectionProfile *p = profile(index.row());
        if (!p || index.parent().isValid()) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return QString::fromStdString(p->name);
        case Qt::ToolTipRole: return plainToolTip(QString::fromStdString(p->name));
        case SelectedRole: return model_.selectedID() == p->id;
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Without ItemIsSelectable the view cannot select rows; the selected look comes from
        // SelectedRole alone.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    DatabaseModel &model_;
};

// A row: the "server.rack" symbol and the profile's name, the selected row filled with a light
// tint of the accent blue.
class ConnectionRowDelegate : public QStyledItemDelegate {
public:
    explicit ConnectionRowDelegate(const QPalette &palette, QObject *parent)
        : QStyledItemDelegate(parent), font_(uiFont(13)),
          icon_(SymbolIcons::bundledIcon(QStringLiteral("server.rack"), palette.color(QPalette::Text)))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // A width of 0 leaves the width to the view. The height is the taller of the icon and a
        // line of text, plus padding: a 16 px line gives 16 + 12 = 28 px. The hint ignores the
        // index, which setUniformItemSizes relies on.
        return QSize(0, qMax(kIconSize, QFontMetrics(font_).height()) + 2 * kPadding);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        if (index.data(SelectedRole).toBool()) {
            QColor fill = systemBlue();
            // A light tint: 14 % of the accent blue over the row.
            fill.setAlphaF(0.14f);
            painter->fillRect(option.rect, fill);
        }
        const QRect inner = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        icon_.paint(painter, QRect(inner.left(), inner.center().y() - kIconSize / 2, kIconSize, kIconSize));
        const QRect text = inner.adjusted(kIconSize + kIconGap, 0, 0, 0);
        QString name = index.data(Qt::DisplayRole).toString();
        // A profile name with line breaks is drawn on one line, elided at the right edge when too
        // wide.
        name.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->setFont(font_);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font_).elidedText(name, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    QFont font_;
    QIcon icon_;
};

} // namespace

ConnectionList::ConnectionList(DatabaseModel &model, QWidget *parent) : QListView(parent), model_(model)
{
    setObjectName(QStringLiteral("connectionList"));
    setFixedHeight(listHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view selects nothing; the model's selected ID is the only selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // Spacing goes on both sides of every row: half the gap each, the rest from the margins.
    setSpacing(kRowGap / 2);
    // 8 − 2 = 6 px of margin; together with the 2 px of spacing around each row, that gives the
    // full 8 px at the edges and 4 px between rows.
    const int margin = kListPadding - kRowGap / 2;
    setViewportMargins(margin, margin, margin, margin);
    QPalette shade = palette();
    // Base is set to the window colour so the list takes the surrounding panel's shade; the
    // viewport does not fill its own background.
    shade.setColor(QPalette::Base, shade.color(QPalette::Window));
    setPalette(shade);
    viewport()->setAutoFillBackground(false);

    setModel(new ConnectionListModel(model_, this));
    // The delegate takes the palette after the change above, so the row icon is drawn in that
    // palette's text colour.
    setItemDelegate(new ConnectionRowDelegate(palette(), this));

    connect(this, &QAbstractItemView::clicked, this, &ConnectionList::pick);
}

std::optional<ConnectionProfile> ConnectionList::profileAt(const QModelIndex &index) const
{
    // An index of another model is refused, since the static_cast below assumes this list's own
    // model.
    if (!index.isValid() || index.model() != model()) return std::nullopt;
    const ConnectionProfile *p = static_cast<const ConnectionListModel *>(model())->profile(index.row());
    if (!p) return std::nullopt;
    return *p;
}

QModelIndex ConnectionList::indexOf(const Uuid &id) const
{
    const auto &profiles = model_.profiles();
    // A linear search in stored order; an invalid index when no profile has the identifier.
    for (std::size_t row = 0; row < profiles.size(); ++row)
        if (profiles[row].id == id) return model()->index(int(row), 0);
    return {};
}

void ConnectionList::pick(const QModelIndex &index)
{
    const std::optional<ConnectionProfile> profile = profileAt(index);
    if (!profile) return;
    // Every time, also for the selected profile: picking it again lists its databases again.
    model_.setSelectedID(profile->id);
    model_.loadDatabases();
}

QMenu *ConnectionList::contextMenu(const QModelIndex &index)
{
    const std::optional<ConnectionProfile> profile = profileAt(index);
    if (!profile) return nullptr;
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, so menus opened again and again do not pile up under
    // the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The profile as it is now: the editor works on a copy, whatever happens to the list.
    connect(menu->addAction(tr("Edit Connection")), &QAction::triggered, this,
            [this, p = *profile] { emit editRequested(p); });
    return menu;
}

void ConnectionList::contextMenuEvent(QContextMenuEvent *event)
{
    popUpRowContextMenu(*this, event, [this](const QModelIndex &index) { return contextMenu(index); });
}

void ConnectionList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // The keypad modifier is ignored, so keypad Enter counts as plain Enter; any other modifier
    // lets the key through to the view.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (current.isValid() && plain &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        pick(current);
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace velmora
