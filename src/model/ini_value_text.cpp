#include "model/ini_value_text.h"

#include "wire/ascii_case.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace velmora::IniValueText {

namespace {

int octalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

bool isHexDigit(char16_t c)
{
    return c < 0x80 && asciiHexValue(char(c)) >= 0;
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

// Bytes written straight into the end of a QByteArray made large enough beforehand, and cut to
// what was written at the end: a value holds megabytes, written a character or an escape at a
// time.
class ByteSink {
public:
    ByteSink(QByteArray &out, qsizetype expected) : out_(out), size_(out.size())
    {
        out_.resize(size_ + expected);
        data_ = out_.data();
    }
    ~ByteSink() { out_.truncate(size_); }
    ByteSink(const ByteSink &) = delete;
    ByteSink &operator=(const ByteSink &) = delete;

    void put(char c)
    {
        if (size_ == out_.size()) grow(1);
        data_[size_++] = c;
    }
    // Room for `needed` bytes, to be claimed with advance().
    char *room(qsizetype needed)
    {
        if (size_ + needed > out_.size()) grow(needed);
        return data_ + size_;
    }
    void advance(qsizetype count) { size_ += count; }

private:
    void grow(qsizetype needed)
    {
        out_.resize(std::max(out_.size() * 2, size_ + needed));
        data_ = out_.data();
    }

    QByteArray &out_;
    char *data_ = nullptr;
    qsizetype size_;
};

// "\\x" and the code in lower-case hexadecimal, no leading zeros.
void putHexEscape(char16_t ch, ByteSink &out)
{
    static const char digits[] = "0123456789abcdef";
    char *at = out.room(6);
    char *const begin = at;
    *at++ = '\\';
    *at++ = 'x';
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (ch >> shift) & 0xF;
        if (leading && digit == 0 && shift > 0) continue;
        leading = false;
        *at++ = digits[digit];
    }
    out.advance(at - begin);
}

char escapeLetter(char16_t ch)
{
    switch (ch) {
    case u'\a': return 'a';
    case u'\b': return 'b';
    case u'\f': return 'f';
    case u'\n': return 'n';
    case u'\r': return 'r';
    case u'\t': return 't';
    case u'\v': return 'v';
    case u'"': return '"';
    case u'\\': return '\\';
    default: return 0;
    }
}

// Escapes characters one run at a time, as QSettings escapes a value's text: control characters
// and, in the text of a byte array or a streamed variant, every character past ASCII as \x
// escapes; any other text as UTF-8. The encoder keeps its state from one run to the next, as it
// does when QSettings hands it one character at a time.
class Escaper {
public:
    Escaper(ByteSink &sink, bool asUtf8) : sink_(sink), asUtf8_(asUtf8) {}

    // `Unit` is QChar, or char for the bytes of a byte array (as Latin-1 characters).
    template <typename Unit>
    void escape(const Unit *units, qsizetype size)
    {
        qsizetype i = 0;
        while (i < size) {
            const char16_t ch = code(units[i]);
            // "\x4" followed by "1" would read back as "\x41".
            if (escapeNextIfDigit_ && isHexDigit(ch)) {
                putHexEscape(ch, sink_);
                ++i;
                continue;
            }
            escapeNextIfDigit_ = false;
            if (plain(ch)) {
                qsizetype end = i + 1;
                while (end < size && end - i < 4096 && plain(code(units[end]))) ++end;
                putPlain(units + i, end - i);
                i = end;
                continue;
            }
            if (ch == u'\0') {
                sink_.put('\\');
                sink_.put('0');
                escapeNextIfDigit_ = true;
            } else if (const char letter = escapeLetter(ch)) {
                sink_.put('\\');
                sink_.put(letter);
            } else {
                putHexEscape(ch, sink_);
                escapeNextIfDigit_ = true;
            }
            ++i;
        }
    }

private:
    static char16_t code(QChar c) { return c.unicode(); }
    static char16_t code(char c) { return uchar(c); }

    bool plain(char16_t ch) const
    {
        if (ch <= 0x1F || escapeLetter(ch) != 0) return false;
        return asUtf8_ || ch < 0x7F;
    }
    void putPlain(const QChar *units, qsizetype size)
    {
        if (!asUtf8_) {
            for (qsizetype i = 0; i < size; ++i) sink_.put(char(units[i].unicode()));
            return;
        }
        const QStringView run(units, size);
        char *room = sink_.room(toUtf8_.requiredSpace(size));
        sink_.advance(toUtf8_.appendToBuffer(room, run) - room);
    }
    void putPlain(const char *units, qsizetype size)
    {
        char *room = sink_.room(size);
        std::copy(units, units + size, room);
        sink_.advance(size);
    }

    ByteSink &sink_;
    const bool asUtf8_;
    bool escapeNextIfDigit_ = false;
    QStringEncoder toUtf8_{QStringEncoder::Utf8};
};

// In double quotes when it holds ';', ',' or '=' or starts or ends with a space.
void quoteIfNeeded(QByteArray &out, qsizetype start, bool quoted)
{
    if (quoted) {
        out += '"';
    } else if (start < out.size() && out.back() == ' ') {
        out.insert(start, '"');
        out += '"';
    }
}

bool holdsSeparator(QByteArrayView text)
{
    return text.contains(';') || text.contains(',') || text.contains('=');
}

void escapeString(const QString &text, QByteArray &out)
{
    const bool asUtf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                          || text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    const bool quoted = text.contains(u';') || text.contains(u',') || text.contains(u'=') || text.startsWith(u' ');
    if (quoted) out += '"';
    {
        // Four bytes at most for each character ("\xff", or UTF-8).
        ByteSink sink(out, text.size() * 4 + 1);
        Escaper(sink, asUtf8).escape(text.constData(), text.size());
    }
    quoteIfNeeded(out, start, quoted);
}

// The same as escapeString() on "@ByteArray(" + the bytes as Latin-1 + ")", without making that
// text: a byte array is the stored list, megabytes of it.
void escapeByteArray(const QByteArray &bytes, QByteArray &out)
{
    const qsizetype start = out.size();
    const bool quoted = holdsSeparator(bytes);
    if (quoted) out += '"';
    {
        ByteSink sink(out, bytes.size() * 4 + 13);
        Escaper escaper(sink, false);
        static const char opening[] = "@ByteArray(";
        escaper.escape(opening, qsizetype(sizeof opening - 1));
        escaper.escape(bytes.constData(), bytes.size());
        escaper.escape(")", 1);
    }
    quoteIfNeeded(out, start, quoted);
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

// The characters of one piece of a value, written straight into a buffer sized for the whole
// value: a value holds megabytes, most of them escapes of a single character. While every
// character fits in one byte (a byte array's text always does) they are kept as Latin-1 bytes,
// half the memory, and a byte array needs no conversion at the end.
class PieceBuffer {
public:
    explicit PieceBuffer(qsizetype bound) { narrow_.reserve(bound); }

    qsizetype size() const { return wide_ ? wideText_.size() : narrow_.size(); }
    void add(QChar c)
    {
        if (!wide_ && c.unicode() <= 0xFF)
            narrow_ += char(c.unicode());
        else
            widened() += c;
    }
    // The value's text between escapes, quotes and commas, all of it through one decoder as
    // QSettings decodes it.
    void addUtf8(QByteArrayView bytes)
    {
        // ASCII goes in as it is until the decoder has seen anything else: from then on it may
        // hold the start of a character that the next bytes complete.
        if (!decoder_ && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
            if (wide_)
                wideText_ += QLatin1StringView(bytes);
            else
                narrow_ += bytes;
            textDecoded_ = true;
            return;
        }
        // The decoder drops a byte order mark only from the start of the first text it is given;
        // once ASCII has gone in without it, a mark is a character like any other.
        if (!decoder_)
            decoder_.emplace(QStringDecoder::Utf8,
                             textDecoded_ ? QStringDecoder::Flag::ConvertInitialBom : QStringDecoder::Flag::Default);
        QString &text = widened();
        const qsizetype at = text.size();
        text.resize(at + decoder_->requiredSpace(bytes.size()));
        text.truncate(decoder_->appendToBuffer(text.data() + at, bytes) - text.constData());
    }
    // Spaces and tabs that end the piece go, back to `limit`.
    void chopSpaces(qsizetype limit)
    {
        const auto space = [](char16_t c) { return c == u' ' || c == u'\t'; };
        if (wide_) {
            qsizetype n = wideText_.size();
            while (n > limit && space(wideText_.at(n - 1).unicode())) --n;
            wideText_.truncate(n);
        } else {
            qsizetype n = narrow_.size();
            while (n > limit && space(uchar(narrow_.at(n - 1)))) --n;
            narrow_.truncate(n);
        }
    }
    QString takePiece()
    {
        QString piece = wide_ ? wideText_ : QString::fromLatin1(narrow_);
        wideText_.clear();
        narrow_.clear();
        wide_ = false;
        return piece;
    }
    // The whole value, as QSettings makes it of its text.
    QVariant takeValue()
    {
        static const QByteArrayView opening = "@ByteArray(";
        if (!wide_ && narrow_.startsWith(opening) && narrow_.endsWith(')')) {
            narrow_.chop(1);
            narrow_.remove(0, opening.size());
            narrow_.squeeze();
            return std::move(narrow_);
        }
        return variantOf(takePiece());
    }

private:
    QString &widened()
    {
        if (!wide_) {
            wide_ = true;
            wideText_ = QString::fromLatin1(narrow_);
            narrow_ = QByteArray();
        }
        return wideText_;
    }

    QByteArray narrow_;
    QString wideText_;
    bool wide_ = false;
    bool textDecoded_ = false; // some of the value's text went in, through the decoder or not
    std::optional<QStringDecoder> decoder_;
};

// The value after '=': escapes undone, quotes dropped, and a list where unquoted commas part it.
// Spaces that end a piece are dropped, unless an escape or a quote made them.
QVariant valueOf(QByteArrayView text)
{
    const qsizetype size = text.size();
    PieceBuffer current(size + 4);
    QStringList list;
    bool isList = false;
    bool inQuotes = false;
    bool currentIsQuoted = false;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (text.at(i) == ' ' || text.at(i) == '\t')) ++i;
    };
    // The digits of a numeric escape, as many as there are.
    const auto addNumber = [&](char16_t code, int base, int (*digit)(char)) {
        while (i < size && digit(text.at(i)) >= 0) code = char16_t(code * base + digit(text.at(i++)));
        current.add(QChar(code));
    };

    skipSpaces();
    qsizetype chopLimit = 0;
    bool ranOut = true; // false: the value ended inside an escape, and nothing is chopped
    while (i < size) {
        const char c = text.at(i);
        if (c == '\\') {
            if (++i >= size) {
                ranOut = false;
                break;
            }
            const char e = text.at(i++);
            if (const char named = namedEscape(e)) {
                current.add(QLatin1Char(named));
            } else if (e == 'x') {
                if (i >= size) {
                    ranOut = false;
                    break;
                }
                if (asciiHexValue(text.at(i)) >= 0) addNumber(0, 16, asciiHexValue); // "\x" alone is dropped
            } else if (octalValue(e) >= 0) {
                addNumber(char16_t(octalValue(e)), 8, octalValue);
            } else if ((e == '\n' || e == '\r') && i < size) {
                // A line continued: "\" and its line break are dropped, as is anything else
                // after a backslash.
                const char next = text.at(i);
                if ((next == '\n' || next == '\r') && next != e) ++i;
            }
            if (i >= size && (e == 'x' || octalValue(e) >= 0)) {
                ranOut = false;
                break;
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            currentIsQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = current.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!currentIsQuoted) current.chopSpaces(chopLimit);
            isList = true;
            list.append(current.takePiece());
            currentIsQuoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            while (j < size && text.at(j) != '\\' && text.at(j) != '"' && text.at(j) != ',') ++j;
            current.addUtf8(text.sliced(i, j - i));
            i = j;
        }
    }
    if (ranOut && !currentIsQuoted) current.chopSpaces(chopLimit);
    if (isList) {
        list.append(current.takePiece());
        return variantOf(list);
    }
    return current.takeValue();
}

} // namespace

QString key(QByteArrayView spelled)
{
    return unescapedKey(spelled);
}

void appendKey(const QString &key, QByteArray &out)
{
    escapeKey(key, out);
}

QVariant value(QByteArrayView spelled)
{
    return valueOf(spelled);
}

void appendValue(const QVariant &value, QByteArray &out)
{
    // A list of one is written as its one item, and read back as that item.
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty()) out += "@Invalid()";
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0) out += ", ";
            escapeString(variantText(items.at(i)), out);
        }
    } else if (type == QMetaType::QByteArray) {
        escapeByteArray(value.toByteArray(), out);
    } else {
        escapeString(variantText(value), out);
    }
}

} // namespace velmora::IniValueText
