/*
 * Keeps messages in a ring of Entry slots over one byte store that grows only when its live bytes
 * outgrow it. push first frees a slot by dropping whole groups, then makes byte room, copies the
 * message to bytesEnd and fills the slot at head + count. Dropping only moves head and bytesBegin.
 * The dead bytes are reclaimed on the next compaction in makeRoomForBytes.
 */
#include "device/MidiQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

MidiQueue::MidiQueue (int capacity, std::size_t reservedBytes)
    : entries ((size_t) std::max (1, capacity))
{
    // Sized rather than reserved: makeRoomForBytes treats bytes.size() as the usable store.
    bytes.resize (reservedBytes);
}

int MidiQueue::push (const std::uint8_t* data, int size, double timestamp, std::uint8_t flags, double auxTime,
                     int auxValue)
{
    // A null or empty message is ignored and reports no drops.
    if (data == nullptr || size <= 0)
        return 0;

    int dropped = 0;
    // With count positive, dropOldestGroup removes at least one message, so this frees a slot in
    // one pass.
    while (count >= (int) entries.size())
        dropped += dropOldestGroup();

    // Must precede the copy: it may shift bytesEnd by compacting, or move bytes.data() by growing.
    makeRoomForBytes ((size_t) size);
    std::memcpy (bytes.data() + bytesEnd, data, (size_t) size);

    // Next free slot of the ring; capacity 4, head 3, count 2 gives slot 1.
    auto& entry = entries[(size_t) ((head + count) % (int) entries.size())];
    entry.offset = (std::uint32_t) bytesEnd;
    entry.size = (std::uint32_t) size;
    entry.timestamp = timestamp;
    entry.auxTime = auxTime;
    entry.auxValue = auxValue;
    entry.flags = flags;

    bytesEnd += (size_t) size;
    ++count;
    return dropped;
}

int MidiQueue::dropOldestGroup() noexcept
{
    int dropped = 0;
    bool continues = true;
    // The newest message is never dropped as part of a group that is still open: it is where the group ends.
    while (continues && count > 0)
    {
        const auto& entry = entries[(size_t) head];
        // A group ends at the first message without joinsNext, and that message is dropped with
        // it.
        continues = (entry.flags & joinsNext) != 0;
        head = (head + 1) % (int) entries.size();
        --count;
        ++dropped;
    }

    // An empty queue restarts at the front of the store, reclaiming all bytes without a memmove.
    if (count == 0)
    {
        head = 0;
        bytesBegin = bytesEnd = 0;
    }
    else
    {
        // Bytes before the new oldest message are dead until the next compaction.
        bytesBegin = entries[(size_t) head].offset;
    }
    return dropped;
}

void MidiQueue::makeRoomForBytes (std::size_t needed)
{
    if (bytesEnd + needed <= bytes.size())
        return;

    // Move the live bytes to the front; the dropped and taken messages left dead space before them.
    if (bytesBegin > 0)
    {
        const auto live = bytesEnd - bytesBegin;
        // The ranges may overlap, hence memmove; with bytesBegin 100 and bytesEnd 160, 60 bytes
        // move to 0 and every live offset drops by 100.
        std::memmove (bytes.data(), bytes.data() + bytesBegin, live);
        for (int i = 0; i < count; ++i)
            entries[(size_t) ((head + i) % (int) entries.size())].offset -= (std::uint32_t) bytesBegin;
        bytesBegin = 0;
        bytesEnd = live;
    }

    if (bytesEnd + needed > bytes.size())
        bytes.resize (std::max (bytes.size() * 2, bytesEnd + needed));
}

void MidiQueue::swapWith (MidiQueue& other) noexcept
{
    std::swap (entries, other.entries);
    std::swap (bytes, other.bytes);
    std::swap (head, other.head);
    std::swap (count, other.count);
    std::swap (bytesBegin, other.bytesBegin);
    std::swap (bytesEnd, other.bytesEnd);
}

void MidiQueue::clear() noexcept
{
    // Only the indices reset; both vectors keep their size, so later pushes reuse the store.
    head = 0;
    count = 0;
    bytesBegin = bytesEnd = 0;
}
