#pragma once
// The records an exported call hands to the caller's callbacks on its own
// thread wait until the call has done all its work. A callback may call
// back in, an update start included; the update thread it starts must then
// find nothing of the call still at work beside it: no exchange with the
// card, no report buffer, no field the call still reads or writes.
//
// Only the records delivered on the caller's thread are held: the device
// state, the light and the audio records. The update records are not: an
// update start's own must reach the caller before its thread's first, and
// the calls that send them keep a start from inside them away otherwise
// (file selection has done its work by then; an update start and a flash
// call refuse a start).
#include <functional>
#include <vector>

namespace telvoran {

class RecordsAfterCall {
public:
    // Holds this thread's records, unless a call further out on this thread
    // holds them already: then that call delivers them.
    RecordsAfterCall();
    // Records still held are dropped.
    ~RecordsAfterCall();
    RecordsAfterCall(const RecordsAfterCall&) = delete;
    RecordsAfterCall& operator=(const RecordsAfterCall&) = delete;

    // Lets go of the hold, then delivers the held records in order. An
    // exception one of them lets out is thrown once the others are
    // delivered.
    void deliver();

    // Runs `delivery` once the call that holds this thread's records is
    // done; at once when no call does (outside an export, or on a thread of
    // the library's own).
    static void deliverAfterCall(std::function<void()> delivery);

private:
    bool m_holding;
    std::vector<std::function<void()>> m_held;
};

} // namespace telvoran
