#pragma once

#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

namespace lumelo {

// Every enumeration that is stored or sent as text spells its cases with a
// `toString(E)` overload and reads them back with an `xxxFromString(text)`
// built on this: the case of `cases` whose text is exactly `text`, matched
// case-sensitively; empty for any other text.
template <class Cases>
auto caseFromString(const Cases& cases, std::string_view text)
    -> std::optional<std::decay_t<decltype(*std::begin(cases))>> {
    for (auto item : cases) {
        if (toString(item) == text) {
            return item;
        }
    }
    return std::nullopt;
}

}  // namespace lumelo
