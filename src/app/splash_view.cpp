/*
 * Builds the launch splash: an optional brand image loaded and scaled for the screen, the name, a
 * subtitle, four feature tiles, a busy progress bar and a caption, all painted over a diagonal
 * light-blue gradient. The layout centres the upper content between two stretches and keeps the
 * progress bar and caption at the bottom. The application's compiled resources are registered the
 * first time the default image path is asked for, so that ":/" path can be read.
 */
#include "app/splash_view.h"

#include "app/app_style.h"
#include "widgets/symbol_icons.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

// The resources sit in a static library: nothing refers to them, so the linker would leave them
// out unless they are registered by hand.
static void registerAppResources()
{
    // A function-local static runs its initializer once, so the resources are registered once
    // however often the path is asked for; Q_INIT_RESOURCE may not be used inside a namespace,
    // which is why this function sits outside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    // The flag exists only to run the initializer once; this keeps the unused-variable warning
    // away.
    Q_UNUSED(registered);
}

namespace velmora {
namespace {

const QColor systemBlue(0, 122, 255);

QPixmap loadBrandImage(const QString &path, int side, qreal devicePixelRatio)
{
    // An empty path or an unreadable image gives a null pixmap, which the constructor treats as no
    // image.
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    // Scaled in device pixels and then tagged with the ratio: with side 160 at ratio 2 the image
    // fits 320 by 320 device pixels but takes 160 by 160 on screen.
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(QSize(side, side) * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

QString VelmoraSplashView::defaultBrandImagePath()
{
    registerAppResources();
    return QStringLiteral(":/velmora/VelmoraBrand.png");
}

VelmoraSplashView::VelmoraSplashView(QWidget *parent, const QString &brandImagePath) : QWidget(parent)
{
    setPalette(lightPalette());
    setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one after the tiles share the spare height equally, centring the
    // content above the progress bar.
    layout->addStretch(1);

    constexpr int brandSide = 160;
    const QPixmap brand = loadBrandImage(brandImagePath, brandSide, devicePixelRatioF());
    // With no image no label is added, so the title moves up and no blank square is left.
    showsBrandImage_ = !brand.isNull();
    if (showsBrandImage_) {
        auto *image = new QLabel;
        image->setObjectName(QStringLiteral("brandImage"));
        image->setFixedSize(brandSide, brandSide);
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(brand);
        layout->addWidget(image, 0, Qt::AlignHCenter);
    }

    auto *title = new QLabel(tr("Velmora"));
    title->setObjectName(QStringLiteral("splashTitle"));
    title->setFont(appFont(30, QFont::Bold));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto *subtitle = new QLabel(tr("Modern MySQL Client for Linux"));
    subtitle->setObjectName(QStringLiteral("splashSubtitle"));
    subtitle->setFont(appFont(15));
    setSecondaryText(subtitle);
    layout->addWidget(subtitle, 0, Qt::AlignHCenter);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(30);
    tiles->setContentsMargins(0, 20, 0, 0);
    // The stretches on both sides centre the row of tiles.
    tiles->addStretch(1);
    tiles->addWidget(feature("cylinder.split.1x2", tr("Schemas")));
    tiles->addWidget(feature("chevron.left.forwardslash.chevron.right", tr("SQL Editor")));
    tiles->addWidget(feature("tablecells", tr("Result Grid")));
    tiles->addWidget(feature("server.rack", tr("Connections")));
    tiles->addStretch(1);
    layout->addLayout(tiles);

    layout->addStretch(1);

    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("splashProgress"));
    progress->setRange(0, 0); // busy: no amount of work is known
    progress->setTextVisible(false);
    progress->setFixedWidth(260);
    layout->addWidget(progress, 0, Qt::AlignHCenter);

    auto *caption = new QLabel(tr("Starting Velmora…"));
    caption->setObjectName(QStringLiteral("splashCaption"));
    caption->setFont(appFont(10));
    setSecondaryText(caption);
    // The bottom margin keeps the caption clear of the window's lower edge.
    caption->setContentsMargins(0, 0, 0, 30);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
}

QWidget *VelmoraSplashView::feature(const char *symbolName, const QString &title)
{
    constexpr int symbolSize = 24;
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("featureTile"));
    tile->setFixedWidth(90);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *symbol = new QLabel;
    // Drawn in the fixed blue at 24 logical pixels, rendered at the widget's device pixel ratio so
    // it stays sharp.
    symbol->setPixmap(SymbolIcons::bundledIcon(QLatin1String(symbolName), systemBlue)
                          .pixmap(QSize(symbolSize, symbolSize), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);

    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("featureTitle"));
    label->setFont(appFont(12));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return tile;
}

void VelmoraSplashView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // From the top of the leading edge to the bottom of the trailing one, whichever side leads.
    const bool leftToRight = layoutDirection() == Qt::LeftToRight;
    QLinearGradient gradient(leftToRight ? rect().topLeft() : rect().topRight(),
                             leftToRight ? rect().bottomRight() : rect().bottomLeft());
    // The gradient runs from an almost white blue at the start to a deeper light blue at the end.
    gradient.setColorAt(0, QColor::fromRgbF(0.96f, 0.98f, 1.0f));
    gradient.setColorAt(1, QColor::fromRgbF(0.88f, 0.93f, 1.0f));
    painter.fillRect(rect(), gradient);
}

} // namespace velmora
