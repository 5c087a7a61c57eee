#include "widgets/content_unavailable_view.h"

#include "widgets/colour_scheme.h"
#include "widgets/symbol_icons.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int kSymbolSize = 44;
constexpr int kMargin = 20;
// Lines longer than this are hard to follow: however wide the view, the title and the
// description wrap within a column this wide.
constexpr int kTextColumn = 420;

// Text of the centred column: as wide as its longest line, never wider than the column, so
// the layout can centre it and measure its height at the width it will really have.
class ColumnLabel : public QLabel {
public:
    ColumnLabel(const QString &text, QWidget *parent, const char *name) : QLabel(parent)
    {
        setObjectName(QLatin1String(name));
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }

    QSize sizeHint() const override
    {
        const int width = columnWidth();
        return QSize(width, QLabel::heightForWidth(width));
    }

    int heightForWidth(int width) const override { return QLabel::heightForWidth(qMin(width, columnWidth())); }

private:
    int columnWidth() const
    {
        const QMargins margins = contentsMargins();
        const int sides = margins.left() + margins.right() + 2 * margin();
        const QRect wrapped = fontMetrics().boundingRect(QRect(0, 0, kTextColumn - sides, 1 << 20),
                                                         Qt::AlignHCenter | Qt::TextWordWrap, text());
        return wrapped.width() + sides;
    }
};

} // namespace

ContentUnavailableView::ContentUnavailableView(const QString &symbol, const QString &title, const QString &description,
                                               QWidget *parent)
    : QWidget(parent), symbol_(symbol)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(8);
    column->addStretch(1);

    symbolLabel_ = new QLabel(this);
    symbolLabel_->setObjectName(QStringLiteral("placeholderSymbol"));
    symbolLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(symbolLabel_, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    title_ = new ColumnLabel(title, this, "placeholderTitle");
    title_->setFont(uiFont(17, QFont::DemiBold));
    title_->setVisible(!title.isEmpty());
    column->addWidget(title_, 0, Qt::AlignHCenter);

    description_ = new ColumnLabel(description, this, "placeholderDescription");
    description_->setVisible(!description.isEmpty());
    column->addWidget(description_, 0, Qt::AlignHCenter);

    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("placeholderAction"));
    action_->hide();
    connect(action_, &QPushButton::clicked, this, [this] {
        // A copy: the action may set another action, or delete this view, while it runs.
        const std::function<void()> run = run_;
        if (run) run();
    });
    column->addSpacing(4);
    column->addWidget(action_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    paintSymbol();
    applySecondaryColour();
}

void ContentUnavailableView::setSymbol(const QString &symbol)
{
    if (symbol == symbol_) return;
    symbol_ = symbol;
    paintSymbol();
}

QString ContentUnavailableView::title() const
{
    return title_->text();
}

void ContentUnavailableView::setTitle(const QString &title)
{
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

QString ContentUnavailableView::description() const
{
    return description_->text();
}

void ContentUnavailableView::setDescription(const QString &description)
{
    description_->setText(description);
    description_->setVisible(!description.isEmpty());
}

void ContentUnavailableView::setAction(const QString &text, std::function<void()> action)
{
    run_ = std::move(action);
    action_->setText(text);
    action_->setVisible(!text.isEmpty());
}

void ContentUnavailableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applySecondaryColour();
        paintSymbol();
    }
}

void ContentUnavailableView::paintSymbol()
{
    // The drawings take an opaque tint; the secondary colour's transparency is applied when
    // the drawing is copied, so the symbol matches secondary text on any background.
    const QColor secondary = secondaryText(palette());
    QColor opaque = secondary;
    opaque.setAlphaF(1.0f);
    const QIcon icon = SymbolIcons::bundledIcon(symbol_, opaque);
    if (icon.isNull()) {
        symbolLabel_->clear();
        symbolLabel_->hide();
        return;
    }
    const QPixmap drawn = icon.pixmap(QSize(kSymbolSize, kSymbolSize), devicePixelRatioF());
    QPixmap faded(drawn.size());
    faded.setDevicePixelRatio(drawn.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setOpacity(secondary.alphaF());
        painter.drawPixmap(0, 0, drawn);
    }
    symbolLabel_->setPixmap(faded);
    symbolLabel_->show();
}

void ContentUnavailableView::applySecondaryColour()
{
    QPalette secondary = description_->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(palette()));
    description_->setPalette(secondary);
}

} // namespace velmora
