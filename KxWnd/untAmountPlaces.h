#pragma once
// How amounts name their places: the one table of place names and place words, used by the
// amount items' columns and cells, the amount in capital words, the inspector's highest and
// lowest place and limitation choices, and the limit picker. To change how a place is spelt,
// change it here.
//
// A place code counts from the right: 0 分, 1 角, 2 元, 3 the tens and so on up to 11, the
// highest place an amount item has. Texts are code page 936 bytes; each entry's text is in
// its comment.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The highest place code of an amount item.
inline constexpr int kHighestAmountPlace = 11;

// The name of each place, as the place choices and the limitation texts show it.
inline constexpr std::array<std::string_view, kHighestAmountPlace + 1> AmountPlaceNames = {
    "\xB7\xD6",         // 分
    "\xBD\xC7",         // 角
    "\xD4\xAA",         // 元
    "\xCA\xAE",         // 十
    "\xB0\xD9",         // 百
    "\xC7\xA7",         // 千
    "\xCD\xF2",         // 万
    "\xCA\xAE\xCD\xF2", // 十万
    "\xB0\xD9\xCD\xF2", // 百万
    "\xC7\xA7\xCD\xF2", // 千万
    "\xD2\xDA",         // 亿
    "\xCA\xAE\xD2\xDA", // 十亿
};

// The place words of capital amounts up to 仟亿 (place 13): the cells of a capital amount
// take places 0..11, the amount in capital words all of them.
inline constexpr std::array<std::string_view, 14> CapitalPlaceWords = {
    "\xB7\xD6", // 分
    "\xBD\xC7", // 角
    "\xD4\xAA", // 元
    "\xCA\xB0", // 拾
    "\xB0\xDB", // 佰
    "\xC7\xAA", // 仟
    "\xCD\xF2", // 万
    "\xCA\xB0", // 拾
    "\xB0\xDB", // 佰
    "\xC7\xAA", // 仟
    "\xD2\xDA", // 亿
    "\xCA\xB0", // 拾
    "\xB0\xDB", // 佰
    "\xC7\xAA", // 仟
};

// Captions over the digit columns of an amount, index = place code: the first character (two
// bytes) of the place's name, so 十 heads the 十万 column.
inline constexpr std::array<std::string_view, kHighestAmountPlace + 1> CurrencyCaptions = [] {
    std::array<std::string_view, kHighestAmountPlace + 1> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = AmountPlaceNames[i].substr(0, 2);
    return out;
}();

// Captions beside the cells of a capital amount, index = place code.
inline constexpr std::array<std::string_view, kHighestAmountPlace + 1> UpperCurrencyCaptions = [] {
    std::array<std::string_view, kHighestAmountPlace + 1> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = CapitalPlaceWords[i];
    return out;
}();

// An amount's limitation names one of the places from 千 up: the names of those places, in
// place order, are the limitation texts.
inline constexpr int kFirstLimitationPlace = 5;
inline constexpr std::span<const std::string_view> LimitationNames =
    std::span<const std::string_view>(AmountPlaceNames).subspan(kFirstLimitationPlace);

// The place a limitation text names, or -1 for any other text (the empty one included).
constexpr int LimitationPlace(std::string_view text) {
    for (std::size_t i = 0; i < LimitationNames.size(); ++i)
        if (LimitationNames[i] == text)
            return kFirstLimitationPlace + static_cast<int>(i);
    return -1;
}
