#include "page/Series.h"

#include <algorithm>
#include <cmath>

namespace vesk::cli {

std::size_t TSeriesSet::AddRow() {
    fRows.emplace_back(fSlices, 0.0);
    return fRows.size() - 1;
}

std::size_t TSeriesSet::SliceOf(double seconds) {
    seconds = std::max(seconds, 0.0);
    while (seconds / fSlice >= double(MostSlices)) {
        // twice as wide: each pair of slices one
        for (std::vector<double>& row : fRows) {
            // In place, as i / 2 never passes i: {3, 1, 4} becomes {4, 4}, with the sum unchanged.
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i / 2] = (i % 2 == 0 ? 0 : row[i / 2]) + row[i];
            row.resize((row.size() + 1) / 2);
        }
        fSlices = (fSlices + 1) / 2;
        fSlice *= 2;
    }
    return std::min(static_cast<std::size_t>(seconds / fSlice), MostSlices - 1);
}

void TSeriesSet::Grow(std::size_t slices) {
    fSlices = std::max(fSlices, slices);
    for (std::vector<double>& row : fRows)
        if (row.size() < fSlices) row.resize(fSlices, 0.0);
}

void TSeriesSet::Add(std::size_t row, double seconds, double count) {
    if (!std::isfinite(seconds) || !std::isfinite(count)) return;
    const std::size_t slice = SliceOf(seconds);
    Grow(slice + 1);
    fRows[row][slice] += count;
}

void TSeriesSet::Spread(std::size_t row, double from, double to, double count) {
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(count)) return;
    // The count is not cut with the range: 8 over -2 to 2 puts all 8 into 0 to 2.
    from = std::max(from, 0.0);
    if (to <= from) return Add(row, from, count);
    // The later time goes first: it may widen the slices, which would make an index already taken
    // for from wrong.
    const std::size_t last = SliceOf(to), first = SliceOf(from);
    Grow(last + 1);
    for (std::size_t i = first; i <= last; ++i) {
        const double start = std::max(from, double(i) * fSlice),
                     end = std::min(to, double(i + 1) * fSlice);
        // the last slice takes what rounding left: the row's sum stays the count
        if (i == last)
            fRows[row][i] += count * (to - start) / (to - from);
        else if (end > start)
            fRows[row][i] += count * (end - start) / (to - from);
    }
}

double TSeriesSet::Sum(std::size_t row) const noexcept {
    double sum = 0;
    for (const double v : fRows[row]) sum += v;
    return sum;
}

}  // namespace vesk::cli
