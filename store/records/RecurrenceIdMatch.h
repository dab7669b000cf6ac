#pragma once
// How the store finds the row of one occurrence of a series by its recurrence identifier.
// Safe to share: a pure function.
#include <string_view>

// Whether a stored recurrence identifier names the occurrence that `wanted` names: compared by
// value, so a TZID written with quotes and one written without are the same, and a bare
// date-time finds the identifier that carries it with a TZID parameter.
bool NamesSameOccurrence(std::string_view stored, std::string_view wanted);
