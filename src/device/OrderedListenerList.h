#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <vector>

// Listeners called in the order they were added (JUCE's own list calls the newest first). A listener removed during
// a pass is not called later in that pass; one added during a pass is first called by the next pass; removing one
// that is not in the list does nothing. One thread only (the message thread where it is used).
template <typename ListenerType>
class OrderedListenerList final
{
public:
    OrderedListenerList() = default;

    void add (ListenerType* listener)
    {
        if (listener != nullptr && ! contains (listener))
            list.push_back (listener);
    }

    void remove (ListenerType* listener)
    {
        const auto found = std::find (list.begin(), list.end(), listener);
        if (found == list.end())
            return;
        const auto index = static_cast<size_t> (found - list.begin());
        list.erase (found);
        for (auto* pass : passes)
        {
            if (index < pass->next)
                --pass->next;
            if (index < pass->end)
                --pass->end;
        }
    }

    // Also ends every pass in progress.
    void clear()
    {
        list.clear();
        for (auto* pass : passes)
            pass->next = pass->end = 0;
    }

    bool contains (const ListenerType* listener) const
    {
        return std::find (list.begin(), list.end(), listener) != list.end();
    }

    int size() const noexcept { return static_cast<int> (list.size()); }
    bool isEmpty() const noexcept { return list.empty(); }
    const std::vector<ListenerType*>& getListeners() const noexcept { return list; } // in call order

    // Calls fn (listener&) for each listener, oldest first.
    template <typename Fn>
    void call (Fn&& fn)
    {
        Pass pass { 0, list.size() };
        passes.push_back (&pass);
        struct EndPass
        {
            std::vector<Pass*>& passes;
            ~EndPass() { passes.pop_back(); }
        } endPass { passes };
        while (pass.next < pass.end)
            fn (*list[pass.next++]);
    }

private:
    struct Pass
    {
        size_t next; // index of the next listener to call
        size_t end;  // listeners from here on were added during the pass
    };

    std::vector<ListenerType*> list;
    std::vector<Pass*> passes; // every pass in progress, innermost last

    JUCE_DECLARE_NON_COPYABLE (OrderedListenerList)
};
