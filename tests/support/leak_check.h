// Whether logons leave memory or handles behind: the one check of the benchmark's memory mode and
// of the generated logons, linkable without a test framework.
//
// The measure, taken after a warm-up and again after the logons: the bytes of every heap's blocks
// in use (fine enough to see a few bytes per logon over a few thousand logons), committed private
// bytes (which also see memory outside the heaps, but move in 64 KiB steps), and the process's
// handles in the system's handle table. Wine's client keeps some bytes of its own on calls that
// Corvane makes (each ldap_get_values_len with its ldap_value_free_len): the caller measures that
// growth by making the same client calls directly over the same span (the benchmark's floor, the
// generated logons' replay of their value reads), and it is taken out of both byte counts.
//
// The threshold: Corvane's own growth must stay under 16 bytes of heap, under 16 bytes of
// committed memory (four 64 KiB steps over the span are allowed on top: a few of them come and go
// with the allocator), and under 0.1 handles, per logon. A leak of 32 bytes or of one handle per
// logon fails; a handle table that cannot be read fails too.
#pragma once

#include "process_counters.h"

#include <windows.h>

struct Footprint {
    SIZE_T heap;      // HeapBytesInUse
    SIZE_T committed; // PrivateBytes
    long handles;     // HandleCount; -1 when unknown
};

Footprint MeasureFootprint();

// What the client itself grew by over the same span, in bytes: taken out before judging.
struct ClientBytes {
    double heap = 0, committed = 0;
};

struct LeakVerdict {
    double heapPerLogon, committedPerLogon, handlesPerLogon; // Corvane's own, the client's taken out
    double committedAllowance; // the bytes per logon allowed for committed memory, steps included
    bool flat;
};

constexpr double kLeakBytesPerLogon = 16;
constexpr double kLeakHandlesPerLogon = 0.1;
constexpr double kLeakCommittedSteps = 4 * 65536.0; // over the whole span

LeakVerdict JudgeGrowth(const Footprint &before, const Footprint &after, int logons, const ClientBytes &client);
