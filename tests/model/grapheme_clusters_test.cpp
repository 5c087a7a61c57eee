#include "model/grapheme_clusters.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using velmora::GraphemeClusters;

template <typename Char>
std::vector<std::size_t> boundaries(const std::basic_string<Char> &text, std::size_t window)
{
    GraphemeClusters<Char> clusters(text.data(), text.size(), window);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.size(); i = clusters.end(i))
        out.push_back(i);
    return out;
}

std::size_t longestCharacter(const std::vector<std::size_t> &starts, std::size_t size)
{
    std::size_t longest = 0;
    for (std::size_t k = 0; k < starts.size(); ++k)
        longest = std::max(longest, (k + 1 < starts.size() ? starts[k + 1] : size) - starts[k]);
    return longest;
}

// ICU is shown the text a window at a time; wherever a window ends, even inside a surrogate
// pair or a UTF-8 sequence, the characters must come out as from one window over everything.
TEST(GraphemeClustersTest, WindowSeamsChangeNoBoundary)
{
    const std::vector<QString> pieces{
        "a", "é", "e\u0301", "\u0301", "😀", "🏻", "\r", "\n", "名", "\u0903", "\u0600", "ж", "🇩", "🇪", "\u1100", "\u1161",
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    int failures = 0;
    for (int round = 0; round < 3000 && failures < 10; ++round) {
        QString text;
        for (int k = length(random); k > 0; --k)
            text += pieces[pick(random)];
        const std::u16string utf16(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
        const std::string utf8 = text.toStdString();
        const auto whole16 = boundaries(utf16, GraphemeClusters<char16_t>::defaultWindow);
        const auto whole8 = boundaries(utf8, GraphemeClusters<char>::defaultWindow);
        for (const std::size_t window : {5, 6, 7, 9, 13, 16}) {
            // A character longer than the window is cut at its seam: that is the window's limit.
            if (longestCharacter(whole16, utf16.size()) <= window
                && boundaries(utf16, window) != whole16) {
                ++failures;
                ADD_FAILURE() << "UTF-16, window " << window << ": " << utf8;
            }
            if (longestCharacter(whole8, utf8.size()) <= window && boundaries(utf8, window) != whole8) {
                ++failures;
                ADD_FAILURE() << "UTF-8, window " << window << ": " << utf8;
            }
        }
    }
}

}  // namespace
