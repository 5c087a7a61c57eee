/*
 * Builds one export checklist: the constructor lays out a heading row with "All", "None" and an
 * optional "Refresh" button, then an empty container for the rows. setNames fills that container
 * with one checkbox per name, and setSelected sets their checked state from a set kept elsewhere.
 * The buttons and checkboxes only re-emit signals, so the owner decides what a click does to the
 * selection and pushes the result back through setSelected. addBelowHeading places extra widgets
 * between the heading row and the rows.
 */
#include "transfer/dialog/transfer_checklist.h"

#include "widgets/sheet_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

TransferChecklist::TransferChecklist(const QString &prefix, bool withRefresh, QWidget *parent)
    : QWidget(parent), prefix_(prefix)
{
    setObjectName(prefix + QStringLiteral("Checklist"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);

    auto *headingRow = new QHBoxLayout;
    // The byte array is held in a local so the pointer from constData() stays valid for the whole
    // call that names the label.
    const QByteArray headingName = (prefix + QStringLiteral("Heading")).toLatin1();
    heading_ = plainLabel(QString(), this, headingName.constData());
    headingRow->addWidget(heading_);
    headingRow->addStretch(1);
    const QByteArray allName = (prefix + QStringLiteral("AllButton")).toLatin1();
    QPushButton *all = sheetButton(tr("All"), this, allName.constData());
    connect(all, &QPushButton::clicked, this, &TransferChecklist::allClicked);
    headingRow->addWidget(all);
    const QByteArray noneName = (prefix + QStringLiteral("NoneButton")).toLatin1();
    QPushButton *none = sheetButton(tr("None"), this, noneName.constData());
    connect(none, &QPushButton::clicked, this, &TransferChecklist::noneClicked);
    headingRow->addWidget(none);
    if (withRefresh) {
        const QByteArray refreshName = (prefix + QStringLiteral("RefreshButton")).toLatin1();
        refresh_ = sheetButton(tr("Refresh"), this, refreshName.constData());
        connect(refresh_, &QPushButton::clicked, this, &TransferChecklist::refreshClicked);
        headingRow->addWidget(refresh_);
    }
    layout_->addLayout(headingRow);

    rowBox_ = new QWidget(this);
    rowBox_->setObjectName(prefix + QStringLiteral("Rows"));
    rowLayout_ = new QVBoxLayout(rowBox_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(6);
    layout_->addWidget(rowBox_);
}

QString TransferChecklist::checkboxText(const QString &name)
{
    QString text = name;
    // The argument is const, so a copy is edited in place: "R&D" becomes "R&&D", which the
    // checkbox shows as "R&D".
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void TransferChecklist::setHeading(const QString &text)
{
    heading_->setText(text);
}

void TransferChecklist::addBelowHeading(QWidget *widget)
{
    widget->setParent(this);
    // Index 0 is the heading row, so the first extra goes to 1 and the next to 2. Extras keep the
    // order they were added in and stay above the row box, which moves down each time.
    layout_->insertWidget(1 + extras_++, widget);
}

void TransferChecklist::setNames(const QStringList &names)
{
    // The size check also forces a rebuild when the stored names match but the rows no longer do.
    if (names == names_ && std::size_t(names.size()) == rows_.size()) return;
    names_ = names;
    // Deleting a widget also takes it out of the row layout, so no empty slots are left behind.
    for (QCheckBox *row : rows_) delete row;
    rows_.clear();
    rows_.reserve(std::size_t(names.size()));
    for (const QString &name : names) {
        auto *row = new QCheckBox(checkboxText(name), rowBox_);
        row->setObjectName(prefix_ + QStringLiteral("Row"));
        // The raw name is kept separately because the text may hold doubled ampersands;
        // setSelected matches on this property.
        row->setProperty("name", name);
        // Only the user's clicks: the state set from the selection must not echo back.
        connect(row, &QCheckBox::clicked, this, [this, name](bool on) { emit rowToggled(name, on); });
        rowLayout_->addWidget(row);
        rows_.push_back(row);
    }
    // A hidden box takes no room in the layout, so an empty list adds no gap below the heading.
    rowBox_->setVisible(!rows_.empty());
}

void TransferChecklist::setSelected(const QSet<QString> &selected)
{
    // setChecked does not emit clicked, so this never raises rowToggled. Rows whose names are
    // missing from the set are unchecked, and names in the set without a row are ignored.
    for (QCheckBox *row : rows_) row->setChecked(selected.contains(row->property("name").toString()));
}

} // namespace velmora
