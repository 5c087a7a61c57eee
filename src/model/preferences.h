#pragma once

#include <QString>
#include <QtGlobal>

namespace velmora {

// The tolerant reader every preference goes through. It looks the key up in the user-defaults
// store at each call (nothing is cached, so a change made in the settings window shows at the
// next read) and yields the fallback when the key is absent or holds a value of another kind.
//
// An INI file keeps no types, so a value's kind is read from its text: "true" and "false" are
// Booleans, a whole decimal number is an integer, any finite decimal number (whole ones
// included) is a double, and any text is a string. "abc" for a Boolean or "4.5" for an integer
// is another kind and gives the fallback.
bool boolPreference(const QString &key, bool fallback);
qint64 intPreference(const QString &key, qint64 fallback);
double doublePreference(const QString &key, double fallback);
QString stringPreference(const QString &key, const QString &fallback);

// A preference key with the default every reader uses.
template <typename T>
struct PreferenceKey {
    const char *name;
    T fallback;
};

// The ten persisted preferences. The settings window edits all but `appearance`; `tabWidth`
// and `autoExpandTables` are stored but change nothing else.
namespace PreferenceKeys {
inline constexpr PreferenceKey<double> editorFontSize{"preferences.editorFontSize", 13.0};
inline constexpr PreferenceKey<bool> uppercaseKeywords{"preferences.uppercaseKeywords", true};
inline constexpr PreferenceKey<bool> showLineNumbers{"preferences.showLineNumbers", true};
inline constexpr PreferenceKey<qint64> tabWidth{"preferences.tabWidth", 4};
inline constexpr PreferenceKey<qint64> defaultRowLimit{"preferences.defaultRowLimit", 500};
inline constexpr PreferenceKey<double> resultRowHeight{"preferences.resultRowHeight", 24.0};
inline constexpr PreferenceKey<double> resultColumnWidth{"preferences.resultColumnWidth", 170.0};
inline constexpr PreferenceKey<bool> alternatingRows{"preferences.alternatingRows", true};
inline constexpr PreferenceKey<bool> autoExpandTables{"preferences.autoExpandTables", true};
inline constexpr PreferenceKey<const char *> appearance{"preferences.appearance", "light"};
} // namespace PreferenceKeys

bool preference(const PreferenceKey<bool> &key);
qint64 preference(const PreferenceKey<qint64> &key);
double preference(const PreferenceKey<double> &key);
QString preference(const PreferenceKey<const char *> &key);

// The row limit of a table preview. Unlike the other readers this one reads any number as a
// whole number (its fraction dropped) and treats an absent value or one that is not a number as
// 0; 0 or less means the default of 500, and larger values are capped at 100000, whatever the
// settings window stored.
qint64 tablePreviewRowLimit();

} // namespace velmora
