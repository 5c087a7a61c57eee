#pragma once

#include "wire/connection_profile.h"

#include <QListView>

#include <optional>

class QMenu;

namespace velmora {

class DatabaseModel;

// The saved connection profiles under the navigator's schema tree, in stored order, the
// selected one tinted. A click selects a profile and lists its databases, also when it is
// already selected; the context menu offers "Edit Connection", which asks the navigator to open
// the editor on that profile and changes nothing else.
class ConnectionList : public QListView {
    Q_OBJECT

public:
    static constexpr int listHeight = 125;

    explicit ConnectionList(DatabaseModel &model, QWidget *parent = nullptr);

    // The profile a row shows; none for an index that is not a row.
    std::optional<ConnectionProfile> profileAt(const QModelIndex &index) const;
    QModelIndex indexOf(const Uuid &id) const;

    void pick(const QModelIndex &index);
    // The row's menu, parented to the list; null outside the rows.
    QMenu *contextMenu(const QModelIndex &index);

signals:
    void editRequested(const velmora::ConnectionProfile &profile);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:

    DatabaseModel &model_;
};

} // namespace velmora
