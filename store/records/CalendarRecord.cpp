/*
 * Resets calendar rows to their defaults and reads their comma-joined list columns, judging from
 * the privileges list whether the user may write.
 */
#include "store/records/CalendarRecord.h"

void CalendarRecord::Clear() {
    *this = CalendarRecord();
}

bool HasListedName(const CStringA& list, const char* name) {
    int start = 0;
    while (start <= list.GetLength()) {
        int end = list.Find(',', start);
        if (end < 0) end = list.GetLength();
        CStringA part = list.Mid(start, end - start);
        // Trim drops the space after each comma, so "read, write" matches both "read" and "write".
        if (part.Trim() == name) return true;
        start = end + 1;
    }
    return false;
}

bool PrivilegesForbidWriting(const CalendarRecord& record) {
    // A server that reports no privileges leaves the calendar writable.
    if (record.privileges.IsEmpty()) return false;
    for (const char* writing : {"write", "write-content", "bind", "all"}) {
        if (HasListedName(record.privileges, writing)) return false;
    }
    return true;
}
