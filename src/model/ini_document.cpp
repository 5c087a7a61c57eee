#include "model/ini_document.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>

namespace velmora {

namespace {

// The rules below are QSettings' own (Qt 6, INI format, Linux): how a line ends, how keys and
// values are escaped, and which text stands for which type. They are followed to the letter,
// odd corners included, since the file is shared with readers that use QSettings.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int octalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

bool isHexDigit(char16_t c)
{
    return c < 0x80 && hexValue(char(c)) >= 0;
}

// One logical line from `pos` on: leading white space and comment lines skipped; a line break
// inside double quotes, or after a backslash, does not end it; an unquoted ';' does. False at
// the end of the text.
bool readLine(const QByteArray &data, qsizetype &pos, qsizetype &lineStart, qsizetype &lineLength, qsizetype &equalsPos)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = pos;
    while (lineStart < size && isSpace(data.at(lineStart))) ++lineStart;

    qsizetype i = lineStart;
    bool ended = false;
    while (i < size && !ended) {
        char ch = data.at(i);
        while (!isSpecial(ch)) {
            if (++i == size) break;
            ch = data.at(i);
        }
        if (i == size) break;
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1) equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r') ++i;
                while (i < size && isSpace(data.at(i))) ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        }
    }
    pos = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

QString unescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded.at(i);
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        if (decoded.at(i + 1) == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits > size ? 0 : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

void escapeKey(const QString &key, QByteArray &out)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar qch : key) {
        const char16_t ch = qch.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_'
                   || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(ch >> shift) & 0xF];
        }
    }
}

// "\\x" and the code in lower-case hexadecimal, no leading zeros.
void appendHexEscape(char16_t ch, QByteArray &out)
{
    static const char digits[] = "0123456789abcdef";
    char reversed[4];
    int count = 0;
    unsigned code = ch;
    do {
        reversed[count++] = digits[code & 0xF];
        code >>= 4;
    } while (code != 0);
    out += "\\x";
    while (count > 0) out += reversed[--count];
}

// A value's text as QSettings escapes it: control characters and, in the text of a byte array
// or a streamed variant, every character past ASCII as \x escapes; any other text as UTF-8; in
// double quotes when it holds ';', ',' or '=' or starts or ends with a space.
void escapeString(const QString &text, QByteArray &out)
{
    const bool asUtf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                          || text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    out.reserve(start + text.size() * 3 / 2);
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const QChar qch : text) {
        const char16_t ch = qch.unicode();
        if (ch == u';' || ch == u',' || ch == u'=') needsQuotes = true;
        // "\x4" followed by "1" would read back as "\x41".
        if (escapeNextIfDigit && isHexDigit(ch)) {
            appendHexEscape(ch, out);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case u'\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && !asUtf8)) {
                appendHexEscape(ch, out);
                escapeNextIfDigit = true;
            } else if (asUtf8) {
                out += QByteArray(toUtf8(QStringView(&qch, 1)));
            } else {
                out += char(ch);
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString variantText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: return QStringLiteral("@ByteArray(") + QLatin1StringView(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            text = QStringLiteral("@String(") + text + u')';
        else if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = value.userType() == QMetaType::QDateTime;
        QByteArray streamed;
        {
            QDataStream stream(&streamed, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QString::fromLatin1(dateTime ? "@DateTime(" : "@Variant(") + QLatin1StringView(streamed) + u')';
    }
    }
}

QStringList splitArguments(const QString &text, qsizetype open)
{
    QStringList arguments;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u')') {
            arguments.append(item);
        } else if (c == u' ') {
            arguments.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return arguments;
}

QVariant variantOf(const QString &text)
{
    if (!text.startsWith(u'@')) return text;
    if (text.endsWith(u')')) {
        if (text.startsWith(QLatin1String("@ByteArray("))) return QStringView(text).sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String("))) return QStringView(text).sliced(8).chopped(1).toString();
        if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = text.at(1) == u'D';
            QByteArray streamed = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&streamed, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            stream >> result;
            return result;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 4) return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 2) return QSize(a[0].toInt(), a[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = splitArguments(text, 6);
            if (a.size() == 2) return QPoint(a[0].toInt(), a[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@"))) return text.sliced(1);
    return text;
}

QVariant variantOf(const QStringList &list)
{
    QStringList strings = list;
    for (QString &item : strings) {
        if (!item.startsWith(u'@')) continue;
        if (item.size() < 2 || item.at(1) != u'@') {
            QVariantList variants;
            variants.reserve(list.size());
            for (const QString &each : list) variants.append(variantOf(each));
            return variants;
        }
        item.remove(0, 1);
    }
    return strings;
}

void chopTrailingSpaces(QString &text, qsizetype limit)
{
    qsizetype n = text.size();
    while (n > limit && (text.at(n - 1) == u' ' || text.at(n - 1) == u'\t')) --n;
    text.truncate(n);
}

char namedEscape(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"': return '"';
    case '?': return '?';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

// The value after '=': escapes undone, quotes dropped, and a list where unquoted commas part it.
QVariant valueOf(QByteArrayView text)
{
    enum class State { skipSpaces, normal, hexEscape, octalEscape, end };
    QString current;
    QStringList list;
    bool isList = false;
    bool inQuotes = false;
    bool currentIsQuoted = false;
    char16_t escaped = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    QStringDecoder fromUtf8(QStringDecoder::Utf8);

    State state = State::skipSpaces;
    while (state != State::end) {
        switch (state) {
        case State::skipSpaces:
            while (i < size && (text.at(i) == ' ' || text.at(i) == '\t')) ++i;
            state = State::normal;
            break;
        case State::normal: {
            // Spaces that end a piece are dropped, unless an escape or a quote made them.
            qsizetype chopLimit = current.size();
            state = State::end;
            bool ranOut = true;
            while (i < size && ranOut) {
                const char c = text.at(i);
                if (c == '\\') {
                    ++i;
                    if (i >= size) {
                        ranOut = false;
                        break;
                    }
                    const char e = text.at(i++);
                    if (const char named = namedEscape(e)) {
                        current += QLatin1Char(named);
                        state = State::normal;
                        ranOut = false;
                    } else if (e == 'x') {
                        escaped = 0;
                        if (i >= size) {
                            ranOut = false;
                        } else if (hexValue(text.at(i)) >= 0) {
                            state = State::hexEscape;
                            ranOut = false;
                        } else {
                            chopLimit = current.size();
                        }
                    } else if (octalValue(e) >= 0) {
                        escaped = char16_t(octalValue(e));
                        state = State::octalEscape;
                        ranOut = false;
                    } else {
                        // A line continued: "\" and its line break are dropped; any other
                        // character after a backslash is dropped with it.
                        if ((e == '\n' || e == '\r') && i < size) {
                            const char next = text.at(i);
                            if ((next == '\n' || next == '\r') && next != e) ++i;
                        }
                        chopLimit = current.size();
                    }
                } else if (c == '"') {
                    ++i;
                    currentIsQuoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes) {
                        state = State::skipSpaces;
                        ranOut = false;
                    }
                } else if (c == ',' && !inQuotes) {
                    if (!currentIsQuoted) chopTrailingSpaces(current, chopLimit);
                    if (!isList) {
                        isList = true;
                        list.clear();
                        current.squeeze();
                    }
                    list.append(current);
                    current.clear();
                    currentIsQuoted = false;
                    ++i;
                    state = State::skipSpaces;
                    ranOut = false;
                } else {
                    qsizetype j = i + 1;
                    while (j < size && text.at(j) != '\\' && text.at(j) != '"' && text.at(j) != ',') ++j;
                    current += QString(fromUtf8(text.sliced(i, j - i)));
                    i = j;
                }
            }
            if (ranOut && !currentIsQuoted) chopTrailingSpaces(current, chopLimit);
            break;
        }
        case State::hexEscape:
        case State::octalEscape: {
            const bool hex = state == State::hexEscape;
            int digit = -1;
            if (i < size) digit = hex ? hexValue(text.at(i)) : octalValue(text.at(i));
            if (digit >= 0) {
                escaped = char16_t(escaped * (hex ? 16 : 8) + digit);
                ++i;
                break;
            }
            current += QChar(escaped);
            state = i < size ? State::normal : State::end;
            break;
        }
        case State::end: break;
        }
    }
    if (isList) {
        list.append(current);
        return variantOf(list);
    }
    return variantOf(current);
}

} // namespace

IniDocument::IniDocument(QByteArray text) : text_(std::move(text))
{
    if (text_.startsWith("\xef\xbb\xbf")) begin_ = 3;
    QString section; // "" for the top level, else the section's name and a slash
    bool topLevel = true;
    qsizetype pos = begin_;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equals = -1;
    while (readLine(text_, pos, lineStart, lineLength, equals)) {
        const QByteArrayView line = QByteArrayView(text_).sliced(lineStart, lineLength);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0) close = lineLength;
            const QByteArrayView name = line.first(close).sliced(1).trimmed();
            topLevel = name.compare("general", Qt::CaseInsensitive) == 0;
            if (topLevel) {
                section.clear();
            } else if (name.compare("%general", Qt::CaseInsensitive) == 0) {
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            } else {
                section = unescapedKey(name) + u'/';
            }
            lines_.push_back({lineStart, lineLength, -1, topLevel, QString()});
            continue;
        }
        if (equals < 0) continue; // neither a key nor a header: QSettings skips it
        const QByteArrayView key = QByteArrayView(text_).sliced(lineStart, equals - lineStart).trimmed();
        lines_.push_back({lineStart, lineLength, equals, topLevel, section + unescapedKey(key)});
    }
}

const IniDocument::Line *IniDocument::last(const QString &key) const
{
    // A key given twice holds what its last line says, as QSettings reads it.
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line)
        if (line->equals >= 0 && line->key == key) return &*line;
    return nullptr;
}

QVariant IniDocument::value(const QString &key) const
{
    const std::optional<QByteArray> spelled = spelling(key);
    return spelled ? valueOf(*spelled) : QVariant();
}

std::optional<QByteArray> IniDocument::spelling(const QString &key) const
{
    const Line *line = last(key);
    if (!line) return std::nullopt;
    return text_.sliced(line->equals + 1, line->start + line->length - line->equals - 1);
}

QHash<QString, QVariant> IniDocument::values() const
{
    QHash<QString, QVariant> values;
    for (const Line &line : lines_) {
        if (line.equals < 0) continue;
        values.insert(line.key, valueOf(QByteArrayView(text_).sliced(line.equals + 1,
                                                                     line.start + line.length - line.equals - 1)));
    }
    return values;
}

bool IniDocument::isEditableKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(u'/');
}

QByteArray IniDocument::entry(const QString &key, const QVariant &value)
{
    QByteArray line;
    escapeKey(key, line);
    line += '=';
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty()) line += "@Invalid()";
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0) line += ", ";
            escapeString(variantText(items.at(i)), line);
        }
    } else {
        escapeString(variantText(value), line);
    }
    return line;
}

qsizetype IniDocument::physicalStart(const Line &line) const
{
    qsizetype start = line.start;
    while (start > begin_ && (text_.at(start - 1) == ' ' || text_.at(start - 1) == '\t')) --start;
    return start;
}

// After the line's break, a comment that ends it included; the end of the text when it has none.
qsizetype IniDocument::physicalEnd(const Line &line) const
{
    qsizetype end = line.start + line.length;
    while (end < text_.size() && text_.at(end) != '\n' && text_.at(end) != '\r') ++end;
    if (end == text_.size()) return end;
    if (text_.at(end) == '\r' && end + 1 < text_.size() && text_.at(end + 1) == '\n') return end + 2;
    return end + 1;
}

bool IniDocument::onlyWhiteSpace(qsizetype from, qsizetype to) const
{
    for (qsizetype i = from; i < to; ++i)
        if (!isSpace(text_.at(i))) return false;
    return true;
}

namespace {

struct Edit {
    qsizetype from;
    qsizetype to;
    QByteArray replacement;
};

QByteArray applied(const QByteArray &text, std::vector<Edit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.from < b.from; });
    QByteArray result;
    result.reserve(text.size() + 64);
    qsizetype at = 0;
    for (Edit &edit : edits) {
        const qsizetype from = std::max(edit.from, at);
        result += QByteArrayView(text).sliced(at, from - at);
        result += edit.replacement;
        at = std::max(at, edit.to);
    }
    result += QByteArrayView(text).sliced(at);
    return result;
}

} // namespace

QByteArray IniDocument::withValue(const QString &key, const QVariant &value) const
{
    Q_ASSERT(isEditableKey(key));
    const QByteArray line = entry(key, value);
    std::vector<Edit> edits;
    for (const Line &each : lines_) {
        if (each.equals < 0 || !each.topLevel || each.key != key) continue;
        // The first line takes the value; a key given twice keeps one line, as QSettings writes it.
        if (edits.empty())
            edits.push_back({each.start, each.start + each.length, line});
        else
            edits.push_back({physicalStart(each), physicalEnd(each), QByteArray()});
    }
    if (!edits.empty()) return applied(text_, std::move(edits));

    // A new key goes where QSettings puts it, among the top-level keys in order.
    const Line *lastKey = nullptr;
    const Line *header = nullptr;
    for (const Line &each : lines_) {
        if (!each.topLevel) continue;
        if (each.equals < 0) {
            if (!header) header = &each;
            continue;
        }
        if (each.key.contains(u'/')) continue;
        if (key < each.key) return applied(text_, {{physicalStart(each), physicalStart(each), line + '\n'}});
        lastKey = &each;
    }
    const Line *after = lastKey ? lastKey : header;
    if (after) {
        const qsizetype end = physicalEnd(*after);
        const bool broken = end > 0 && (text_.at(end - 1) == '\n' || text_.at(end - 1) == '\r');
        return applied(text_, {{end, end, (broken ? QByteArray() : QByteArray("\n")) + line + '\n'}});
    }
    // No top level yet: it comes first, a blank line before the next section.
    QByteArray opening = "[General]\n" + line + '\n';
    if (!onlyWhiteSpace(begin_, text_.size())) opening += '\n';
    return applied(text_, {{begin_, begin_, opening}});
}

QByteArray IniDocument::without(const QString &key) const
{
    Q_ASSERT(isEditableKey(key));
    std::vector<Edit> edits;
    bool keysLeft = false;
    for (const Line &each : lines_) {
        if (each.equals < 0 || !each.topLevel) continue;
        if (each.key != key) {
            keysLeft = true;
            continue;
        }
        // A comment after the value stays.
        const qsizetype contentEnd = each.start + each.length;
        const bool comment = contentEnd < text_.size() && text_.at(contentEnd) == ';';
        edits.push_back({physicalStart(each), comment ? contentEnd : physicalEnd(each), QByteArray()});
    }
    if (edits.empty()) return text_;

    // QSettings writes no [General] without a key under it: a header left with nothing but white
    // space under it goes too, with the blank line before the next section.
    if (!keysLeft) {
        // Whether only white space is left between two positions once the key's lines are gone.
        const auto emptyBetween = [this, &edits](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const auto removed = std::find_if(edits.begin(), edits.end(),
                                                  [i](const Edit &e) { return i >= e.from && i < e.to; });
                if (removed != edits.end()) {
                    i = removed->to - 1;
                    continue;
                }
                if (!isSpace(text_.at(i))) return false;
            }
            return true;
        };
        std::vector<Edit> headers;
        for (auto each = lines_.begin(); each != lines_.end(); ++each) {
            if (each->equals >= 0 || !each->topLevel) continue;
            const auto next = std::find_if(each + 1, lines_.end(), [](const Line &l) { return l.equals < 0; });
            const qsizetype end = next == lines_.end() ? text_.size() : physicalStart(*next);
            if (emptyBetween(physicalEnd(*each), end)) headers.push_back({physicalStart(*each), end, QByteArray()});
        }
        for (Edit &header : headers) {
            // The header's range holds the removed lines; it replaces them.
            edits.erase(std::remove_if(edits.begin(), edits.end(),
                                       [&header](const Edit &e) { return e.from >= header.from && e.to <= header.to; }),
                        edits.end());
            edits.push_back(std::move(header));
        }
    }
    return applied(text_, std::move(edits));
}

} // namespace velmora
