#include "model/ini_document.h"

#include "model/ini_value_text.h"

#include <algorithm>

namespace velmora {

namespace {

// How a line ends and which lines hold what are QSettings' own rules (Qt 6, INI format, Linux),
// followed to the letter, odd corners included: the file is shared with readers that use
// QSettings.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// One logical line from `pos` on: leading white space and comment lines skipped; a line break
// inside double quotes, or after a backslash, does not end it; an unquoted ';' does. False at
// the end of the text. A line that runs to the end of the text gets in `ending` what must follow
// it for a line break to end it.
bool readLine(const QByteArray &data, qsizetype &pos, qsizetype &lineStart, qsizetype &lineLength, qsizetype &equalsPos,
              QByteArray &ending)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    qsizetype escapeAt = -1;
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
            escapeAt = i - 1;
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
    if (!ended) {
        // Whatever follows goes on the line. A line break first for a backslash that waits for
        // its character, or that took a CR whose LF would follow it: the backslash takes that
        // break, which adds nothing to the value. Then a quote for one left open, the value's
        // text unchanged; then the break that ends the line.
        ending.clear();
        if (escapeAt == size - 1 || (escapeAt == size - 2 && data.at(size - 1) == '\r')) ending += '\n';
        if (inQuotes) ending += '"';
        ending += '\n';
    }
    return lineLength > 0;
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
    QByteArray ending;
    bool first = true;
    while (readLine(text_, pos, lineStart, lineLength, equals, ending)) {
        if (pos == text_.size()) ending_ = ending;
        // QSettings finds the sections past a byte order mark but reads the first one's keys
        // from the file's first byte, and drops the mark only as it decodes the key: white space
        // after the mark (or a second mark) stays in the first line's key.
        const bool afterMark = first && begin_ > 0 && onlySpacesAndTabs(begin_, lineStart);
        first = false;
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
                section = IniValueText::key(name) + u'/';
            }
            lines_.push_back({lineStart, lineLength, -1, topLevel, QString()});
            continue;
        }
        if (equals < 0) continue; // neither a key nor a header: QSettings skips it
        if (afterMark) {
            lineLength += lineStart - begin_;
            lineStart = begin_;
        }
        // From the mark on, nothing before the key is white space: only its end is trimmed.
        const qsizetype keyStart = afterMark ? 0 : lineStart;
        const QByteArrayView key = QByteArrayView(text_).sliced(keyStart, equals - keyStart).trimmed();
        lines_.push_back({lineStart, lineLength, equals, topLevel, section + IniValueText::key(key)});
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
    return spelled ? IniValueText::value(*spelled) : QVariant();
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
        values.insert(line.key, IniValueText::value(QByteArrayView(text_).sliced(
                                    line.equals + 1, line.start + line.length - line.equals - 1)));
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
    IniValueText::appendKey(key, line);
    line += '=';
    IniValueText::appendValue(value, line);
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

bool IniDocument::onlySpacesAndTabs(qsizetype from, qsizetype to) const
{
    for (qsizetype i = from; i < to; ++i)
        if (text_.at(i) != ' ' && text_.at(i) != '\t') return false;
    return true;
}

bool IniDocument::keyReadOtherwiseAfterMark(QByteArrayView text, qsizetype at)
{
    if (at >= text.size()) return false;
    const char c = text.at(at);
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || text.sliced(at).startsWith("\xef\xbb\xbf");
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
    qsizetype size = text.size();
    for (const Edit &edit : edits) size += edit.replacement.size();
    result.reserve(size);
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
    QByteArray line = entry(key, value);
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
        // A first line that holds its key only right after the byte order mark stays first.
        const bool staysFirst = begin_ > 0 && physicalStart(each) == begin_ && keyReadOtherwiseAfterMark(text_, begin_);
        if (key < each.key && !staysFirst) {
            line += '\n';
            return applied(text_, {{physicalStart(each), physicalStart(each), std::move(line)}});
        }
        lastKey = &each;
    }
    line += '\n';
    const Line *after = lastKey ? lastKey : header;
    if (after) {
        const qsizetype end = physicalEnd(*after);
        const bool broken = end > 0 && (text_.at(end - 1) == '\n' || text_.at(end - 1) == '\r');
        // A line that runs to the end of the text (a quote never closed, a backslash that carries
        // it on, no line break) would take the new key into its value: it is ended first.
        if (after->start + after->length == text_.size())
            line.prepend(ending_);
        else if (!broken)
            line.prepend('\n');
        return applied(text_, {{end, end, std::move(line)}});
    }
    // No top level yet: it comes first, a blank line before the next section.
    line.prepend("[General]\n");
    if (!onlyWhiteSpace(begin_, text_.size())) line += '\n';
    return applied(text_, {{begin_, begin_, std::move(line)}});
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
    const bool firstLineRemoved = std::any_of(edits.begin(), edits.end(),
                                              [this](const Edit &e) { return e.from == begin_; });
    QByteArray result = applied(text_, std::move(edits));
    // What comes right after the byte order mark now was read as a line of its own before.
    if (begin_ > 0 && firstLineRemoved && keyReadOtherwiseAfterMark(result, begin_)) result.insert(begin_, '\n');
    return result;
}

} // namespace velmora
