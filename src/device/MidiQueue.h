#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A bounded first-in first-out queue of raw MIDI messages whose storage is reserved up front, so that pushing
// (while the reserved bytes suffice), swapping a whole queue out and reading it never allocate.
// Messages are kept in send groups: a message pushed with joinsNext set belongs to one group with the message that
// follows it. When the queue is full the oldest whole groups are dropped to make room.
// Not locked: the owner serialises every use (MidiIOManager holds its queue lock).
class MidiQueue final
{
public:
    struct Entry
    {
        std::uint32_t offset = 0; // first byte in the byte store
        std::uint32_t size = 0;   // bytes of the message
        double timestamp = 0.0;   // as given by the producer
        double auxTime = 0.0;     // owner's annotation (ms), not interpreted here
        int auxValue = 0;         // owner's annotation, not interpreted here
        std::uint8_t flags = 0;   // joinsNext plus owner flags
    };

    static constexpr std::uint8_t joinsNext = 1;     // the next message belongs to this one's send group
    static constexpr std::uint8_t firstOwnerFlag = 2; // owners may use this bit and the ones above

    // capacity: messages held at most. reservedBytes: byte store reserved up front.
    MidiQueue (int capacity, std::size_t reservedBytes);

    // Appends one message; when the queue holds capacity messages, first drops the oldest whole groups until one
    // slot is free. Returns the number of messages dropped. Allocates only when the live bytes outgrow the store.
    int push (const std::uint8_t* data, int size, double timestamp, std::uint8_t flags = 0,
              double auxTime = 0.0, int auxValue = 0);

    // Exchanges the whole content with another queue in constant time, without allocating.
    void swapWith (MidiQueue& other) noexcept;

    // Forgets every message; keeps the reserved storage.
    void clear() noexcept;

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    // Visits the messages oldest first: fn (const Entry&, const std::uint8_t* bytes).
    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& entry = entries[(size_t) ((head + i) % (int) entries.size())];
            fn (entry, bytes.data() + entry.offset);
        }
    }

private:
    int dropOldestGroup() noexcept;
    void makeRoomForBytes (std::size_t needed);

    std::vector<Entry> entries;     // ring of capacity slots
    std::vector<std::uint8_t> bytes; // live bytes are [bytesBegin, bytesEnd), in entry order
    int head = 0;
    int count = 0;
    std::size_t bytesBegin = 0;
    std::size_t bytesEnd = 0;
};
