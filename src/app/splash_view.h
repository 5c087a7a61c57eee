#pragma once

#include <QString>
#include <QWidget>

namespace velmora {

// The launch splash: brand image (when there is one), name, subtitle, four feature tiles, a
// busy indicator and "Starting Velmora…" over a light blue gradient. Decoration only: it has
// no controls and reads no model state, and it is drawn light whatever the desktop's scheme.
class VelmoraSplashView : public QWidget {
    Q_OBJECT

public:
    // The image shipped with the program.
    static QString defaultBrandImagePath();

    // `brandImagePath` names the image to show; when it cannot be read the splash shows none and
    // keeps no room for it.
    explicit VelmoraSplashView(QWidget *parent = nullptr, const QString &brandImagePath = defaultBrandImagePath());

    bool showsBrandImage() const { return showsBrandImage_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *feature(const char *symbolName, const QString &title);

    bool showsBrandImage_ = false;
};

} // namespace velmora
