#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

// One checklist of the transfer dialog's export options: a heading ("Tables (3 selected)") with
// "All", "None" and optionally "Refresh", then one checkbox per name. The rows are plain
// checkboxes in the dialog's own scroll area: no list control and no scrolling of their own.
// Names show exactly as the server listed them.
class TransferChecklist : public QWidget {
    Q_OBJECT

public:
    // `prefix` names the child widgets: "tables" gives "tablesHeading", "tablesAllButton" …
    TransferChecklist(const QString &prefix, bool withRefresh, QWidget *parent = nullptr);

    void setHeading(const QString &text);
    // Rebuilds the rows only when the names differ from those shown.
    void setNames(const QStringList &names);
    void setSelected(const QSet<QString> &selected);
    // Widgets shown between the heading and the rows (the loading indicator, the empty message).
    void addBelowHeading(QWidget *widget);

    QLabel *heading() const { return heading_; }
    QPushButton *refreshButton() const { return refresh_; }
    const std::vector<QCheckBox *> &rows() const { return rows_; }

    // A checkbox's text reads "&" as the start of a shortcut; doubled, it shows as itself.
    static QString checkboxText(const QString &name);

signals:
    void rowToggled(const QString &name, bool on);
    void allClicked();
    void noneClicked();
    void refreshClicked();

private:
    QString prefix_;
    QLabel *heading_ = nullptr;
    QPushButton *refresh_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
    int extras_ = 0;
    QWidget *rowBox_ = nullptr;
    QVBoxLayout *rowLayout_ = nullptr;
    QStringList names_;
    std::vector<QCheckBox *> rows_;
};

} // namespace velmora
