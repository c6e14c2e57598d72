#include "leak_check.h"

#include "process_counters.h"

Footprint MeasureFootprint() { return {HeapBytesInUse(), PrivateBytes(), HandleCount()}; }

LeakVerdict JudgeGrowth(const Footprint &before, const Footprint &after, int logons, const ClientBytes &client)
{
    LeakVerdict v{};
    if (logons <= 0)
        return v; // nothing measured is nothing proven: not flat
    const double n = logons;
    v.heapPerLogon = (static_cast<double>(after.heap) - static_cast<double>(before.heap) - client.heap) / n;
    v.committedPerLogon =
        (static_cast<double>(after.committed) - static_cast<double>(before.committed) - client.committed) / n;
    v.handlesPerLogon = static_cast<double>(after.handles - before.handles) / n;
    v.committedAllowance = kLeakBytesPerLogon + kLeakCommittedSteps / n;
    v.flat = before.handles > 0 && after.handles > 0 && v.heapPerLogon < kLeakBytesPerLogon &&
             v.committedPerLogon < v.committedAllowance && v.handlesPerLogon < kLeakHandlesPerLogon;
    return v;
}
