// Private to platform/ui: what the edits accept of the user's input.
#pragma once

#include <QString>

namespace zv7::ui {

inline int NonDigits(const QString& text)
{
    int count = 0;
    for (QChar c : text) {
        count += c.isDigit() ? 0 : 1;
    }
    return count;
}

// Input that takes the text from before to after is accepted when it makes
// the text no longer than the limit (0: none), or shorter, and, for a
// digits-only edit, adds no other character.
inline bool AcceptsInput(const QString& before, const QString& after, int limit, bool digitsOnly)
{
    if (limit > 0 && after.size() > limit && after.size() > before.size()) {
        return false;
    }
    if (digitsOnly && NonDigits(after) > NonDigits(before)) {
        return false;
    }
    return true;
}

}  // namespace zv7::ui
