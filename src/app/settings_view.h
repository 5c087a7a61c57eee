#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QTabWidget;

namespace velmora {

// The settings window: nine of the ten preferences on four tabbed pages. Every control shows
// its key's current value (the key's default while it is absent) and stores a change at once;
// there is no apply, cancel or reset step, and showing the window writes nothing. It takes no
// model: the preferences are all it touches. A change that cannot be written shows
// "Settings not saved: <reason>" under the pages (settingsWriteError) until one is stored.
//
// The controls carry the preference names as object names (editorFontSize, tabWidth, …;
// the row limit's stepper is defaultRowLimitStepper), which is how tests find them.
class VelmoraSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraSettingsView(QWidget *parent = nullptr);

    QTabWidget *tabs() const { return tabs_; }
    QLabel *writeError() const { return writeError_; }

private:
    // Stores one preference and shows or clears the failure line.
    void store(const QString &key, const QVariant &value);
    std::function<void(const QString &, const QVariant &)> storer();

    QWidget *editorSettings();
    QWidget *executionSettings();
    QWidget *resultSettings();
    QWidget *generalSettings();

    QTabWidget *tabs_;
    QLabel *writeError_ = nullptr;
};

} // namespace velmora
