#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace velmora {

// The settings file's text, read and edited the way QSettings reads and writes an INI file on
// Linux, so that anything reading the file with QSettings (an older version of the program, or
// another instance of this one) finds exactly what it would find had QSettings written it.
//
// QSettings itself is never used on the settings file: it keeps every file it has opened in a
// cache of its own for the life of the process, and a change whose write failed (a full disk)
// stays pending there, to be read back as if the disk held it and written out by the next
// QSettings on that path, over whatever another instance stored meanwhile. Here a change is made
// to the bytes just read from the disk, and a failed write leaves nothing behind.
//
// An edit touches only the lines of its key: other keys, sections, comments and lines QSettings
// cannot read stay as they were. A last line a hand edit left open (a quote never closed, a
// backslash that carries it on) is ended, its value unchanged, before a key is added after it.
// On a file QSettings wrote (sections and keys in its order, no comments) the result is, byte for
// byte, what QSettings writes for the same change.
class IniDocument {
public:
    explicit IniDocument(QByteArray text);

    const QByteArray &text() const { return text_; }

    // A key's value as QSettings reads it (a QString, a QStringList, a QByteArray, …), or an
    // invalid QVariant when the key is absent. Keys outside the top level ([General]) are named
    // "section/key".
    QVariant value(const QString &key) const;
    // The bytes after '=' on the key's line, as the file holds them, escapes and quotes included.
    std::optional<QByteArray> spelling(const QString &key) const;
    bool contains(const QString &key) const { return last(key) != nullptr; }
    // Every key the file holds, with its value.
    QHash<QString, QVariant> values() const;

    // The text with a top-level key set to `value`, or without the key. A key holding '/' names
    // a section, which these never edit; isEditableKey() tells them apart.
    QByteArray withValue(const QString &key, const QVariant &value) const;
    QByteArray without(const QString &key) const;
    static bool isEditableKey(const QString &key);

    // The key's line as QSettings writes it, without the line break.
    static QByteArray entry(const QString &key, const QVariant &value);

private:
    struct Line {
        qsizetype start = 0;   // the first byte that is not white space
        qsizetype length = 0;  // up to the line break, or the ';' of a comment that ends it
        qsizetype equals = -1; // the '=' that ends the key; -1 for a section header
        bool topLevel = false; // a header that opens the top level, or a key line in it
        QString key;           // a key line's key as QSettings names it
    };

    const Line *last(const QString &key) const;
    qsizetype physicalStart(const Line &line) const;
    qsizetype physicalEnd(const Line &line) const;
    bool onlyWhiteSpace(qsizetype from, qsizetype to) const;
    bool onlySpacesAndTabs(qsizetype from, qsizetype to) const;
    // Whether a key line at `at`, right after a byte order mark, names another key than it
    // would on a later line: QSettings keeps white space, or a second mark, after the first.
    static bool keyReadOtherwiseAfterMark(QByteArrayView text, qsizetype at);

    QByteArray text_;
    qsizetype begin_ = 0; // after a UTF-8 byte order mark, which QSettings skips
    QByteArray ending_;   // what ends the last line when it runs to the end of the text
    std::vector<Line> lines_;
};

} // namespace velmora
