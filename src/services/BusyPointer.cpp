/*
 * Counts nested begin/end calls and signals only when the count leaves or returns to zero.
 */
#include "services/BusyPointer.h"

void BusyPointer::begin() {
    if (m_depth++ == 0)
        emit changed(true);
}

void BusyPointer::end() {
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        emit changed(false);
}
