/*
 * Splits one batch script line into an upper-cased command word and either raw text or up to three
 * 32-bit integers. ParseBatchLine upper-cases a copy only for the command word and the
 * text-command test; arguments are cut from the line as typed, and ParseBatchInteger parses each
 * one.
 */
#include "publish/BatchLine.h"

#include <cstdint>

namespace lumora {

namespace {

// ASCII-only: bytes outside a..z, non-ASCII bytes included, stay as they are.
std::string Upper(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return result;
}

} // namespace

bool ParseBatchInteger(const std::string& text, int& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // The bound is INT32_MAX + 1 so that "-2147483648" still parses, and a long run of digits
        // stops before v can overflow.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = int(v);
    return true;
}

TBatchLine ParseBatchLine(const std::string& line) {
    TBatchLine result;
    const std::string upper = Upper(line);
    const size_t equals = line.find('=');
    // "=" as the very first character does not end a command word.
    const bool split = equals != std::string::npos && equals >= 1;
    result.Command = split ? upper.substr(0, equals) : upper;
    const std::string rest = equals == std::string::npos ? std::string() : line.substr(equals + 1);

    // The words are searched anywhere in the line, not just in the command word: "CROP=1,SAVE"
    // becomes a text line whose Text is "1,SAVE".
    if (upper.find("TEXTMARK") != std::string::npos || upper.find("SAVE") != std::string::npos ||
        upper.find("STRING") != std::string::npos) {
        result.HasText = true;
        result.Text = rest;
        return result;
    }
    if (rest.empty()) return result;
    int* const targets[3] = {&result.A, &result.B, &result.C};
    size_t start = 0;
    // Example: "BLUR=3,4" gives A=3, B=4, C=0. "X=1,,2" fails on the empty second piece, because
    // ParseBatchInteger rejects empty text, so Valid turns false and all three reset to 0.
    for (int k = 0; k < 3; ++k) {
        size_t comma = rest.find(',', start);
        // The third argument runs to the end of the line.
        if (k == 2) comma = std::string::npos;
        const std::string piece =
            rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!ParseBatchInteger(piece, *targets[k])) {
            result.Valid = false;
            result.A = result.B = result.C = 0;
            return result;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return result;
}

} // namespace lumora
