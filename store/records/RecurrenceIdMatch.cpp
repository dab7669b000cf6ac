#include "store/records/RecurrenceIdMatch.h"

#include <string>

namespace {

std::string WithoutQuotes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c != '"') result.push_back(c);
    }
    return result;
}

}  // namespace

bool NamesSameOccurrence(std::string_view stored, std::string_view wanted) {
    // Most identifiers carry no quotes: those are compared as they are, without copies.
    if (stored.find('"') == std::string_view::npos && wanted.find('"') == std::string_view::npos) {
        return stored.find(wanted) != std::string_view::npos;
    }
    return WithoutQuotes(stored).find(WithoutQuotes(wanted)) != std::string::npos;
}
