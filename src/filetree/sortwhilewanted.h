#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Sorts `items` by `less` in slices of `slice` items, then merges the slices pairwise, and asks
// `wanted` before each step whether the result is still needed. A million names take a second
// or two to sort, and quitting waits for the worker that sorts them; stopped, the sort returns
// false and leaves the items in some order of their own. With a strict order the result is the
// one std::sort gives.
template<typename T, typename Less, typename Wanted>
bool sortWhileWanted(std::vector<T> &items, Less less, Wanted wanted, std::size_t slice = 1 << 14)
{
    const std::size_t count = items.size();
    const auto at = [&items](std::size_t offset) {
        return items.begin() + std::ptrdiff_t(offset);
    };
    for (std::size_t from = 0; from < count; from += slice) {
        if (!wanted())
            return false;
        std::sort(at(from), at(std::min(count, from + slice)), less);
    }
    for (std::size_t width = slice; width < count; width *= 2) {
        for (std::size_t from = 0; from + width < count; from += 2 * width) {
            if (!wanted())
                return false;
            std::inplace_merge(at(from), at(from + width), at(std::min(count, from + 2 * width)),
                               less);
        }
    }
    return true;
}
