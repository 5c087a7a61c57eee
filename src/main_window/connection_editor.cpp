/*
 * Edits one connection profile and its password through two bindings, writing every user keystroke
 * straight back. The fields are filled once from the bindings' current values. After that, each
 * field's textEdited signal goes through edit, which reads the whole profile, changes one member
 * and sets it back; the password goes to its own binding. Save only runs the handed callback and
 * Cancel rejects, so closing the sheet after a save is left to that callback.
 */
#include "main_window/connection_editor.h"

#include "widgets/colour_scheme.h"
#include "widgets/sheet_text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace velmora {
namespace {

// Makes a named line edit holding the starting text; the name lets the field be found by object
// name.
QLineEdit *field(QWidget *parent, const char *name, const QString &text)
{
    auto *line = new QLineEdit(text, parent);
    line->setObjectName(QLatin1String(name));
    return line;
}

// The port as the user's number format reads it (group separators included), else as plain
// digits; nothing for text that is not a whole number.
std::optional<std::int64_t> parsePort(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are ignored, and the user's default locale is asked first.
    const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
    if (ok) return value;
    // Plain digits such as "5432", the form the Port field starts with, are read by the C locale
    // when the user's locale rejects them.
    const qlonglong plain = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (ok) return plain;
    return std::nullopt;
}

} // namespace

ConnectionEditor::ConnectionEditor(Binding<ConnectionProfile> profile, Binding<QString> password,
                                   std::function<void()> save, QWidget *parent)
    : QDialog(parent), profile_(std::move(profile)), passwordBinding_(std::move(password)), save_(std::move(save))
{
    setObjectName(QStringLiteral("connectionEditor"));
    setWindowTitle(tr("Connection Settings"));
    setFixedWidth(sheetWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto *title = new QLabel(tr("Connection Settings"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(uiFont(17, QFont::Bold));
    layout->addWidget(title);

    const ConnectionProfile current = profile_.get();
    name_ = field(this, "nameField", QString::fromStdString(current.name));
    host_ = field(this, "hostField", QString::fromStdString(current.host));
    // The port is shown without group separators, which parsePort's C-locale fallback reads back.
    port_ = field(this, "portField", QString::number(current.port));
    username_ = field(this, "usernameField", QString::fromStdString(current.username));
    password_ = field(this, "passwordField", passwordBinding_.get());
    password_->setEchoMode(QLineEdit::Password);
    database_ = field(this, "databaseField", QString::fromStdString(current.database));

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(tr("Connection Name"), name_);
    form->addRow(tr("Hostname"), host_);
    form->addRow(tr("Port"), port_);
    form->addRow(tr("Username"), username_);
    form->addRow(tr("Password (System Keyring)"), password_);
    form->addRow(tr("Default Schema"), database_);
    layout->addLayout(form);

    // textEdited fires only for the user's typing, not for setText, so filling the fields above
    // writes nothing back.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&](ConnectionProfile &p) { p.name = text.toStdString(); }); });
    connect(host_, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&](ConnectionProfile &p) { p.host = text.toStdString(); }); });
    connect(port_, &QLineEdit::textEdited, this, [this](const QString &text) {
        // On text that does not parse, the field keeps showing the typed text while the profile
        // keeps its previous port.
        if (const auto port = parsePort(text)) edit([&](ConnectionProfile &p) { p.port = *port; });
    });
    connect(username_, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&](ConnectionProfile &p) { p.username = text.toStdString(); }); });
    connect(password_, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Typing puts a new password into the binding, so the hint from setPasswordUnreadable no
        // longer applies and is cleared.
        password_->setPlaceholderText(QString());
        passwordBinding_.set(text);
    });
    connect(database_, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&](ConnectionProfile &p) { p.database = text.toStdString(); }); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Without auto-default, a focused Cancel does not become the default button, so Return still
    // goes to Save.
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancelButton_);
    saveButton_ = new QPushButton(tr("Save"), this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    // The prominent button of the sheet, filled with the accent colour, and its default one:
    // Return or Enter in any field saves.
    saveButton_->setDefault(true);
    makeProminent(saveButton_);
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        // With an empty callback Save does nothing; either way the dialog is not accepted here.
        if (save_) save_();
    });
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);
}

void ConnectionEditor::setPasswordUnreadable(bool unreadable)
{
    // A placeholder shows only while the field is empty.
    password_->setPlaceholderText(unreadable ? tr("Unchanged: the stored password cannot be shown") : QString());
}

void ConnectionEditor::edit(const std::function<void(ConnectionProfile &)> &change)
{
    // Read, change, write: each edit sets a complete profile, so changes other fields made through
    // the binding are kept.
    ConnectionProfile profile = profile_.get();
    change(profile);
    profile_.set(profile);
}

} // namespace velmora
