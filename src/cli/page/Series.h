// Figures a second over a run, in rows that share one time axis: slices of time that widen as
// the run goes on, so that a run of any length keeps at most MostSlices of them, and memory
// bounded by the rows, not by the datagrams.
#pragma once

#include <cstddef>
#include <vector>

namespace vesk::cli {

class TSeriesSet {
public:
    static constexpr std::size_t MostSlices = 2048;
    explicit TSeriesSet(std::size_t rows = 1) : fRows(rows) {}

    // A row more, with its index.
    std::size_t AddRow();
    // count came so many seconds after the axis's start (before it: at its start)
    void Add(std::size_t row, double seconds, double count);
    // count came evenly from `from` to `to`
    void Spread(std::size_t row, double from, double to, double count);

    std::size_t Rows() const noexcept { return fRows.size(); }
    std::size_t Slices() const noexcept { return fSlices; }
    double SliceSeconds() const noexcept { return fSlice; }
    double At(std::size_t row, std::size_t slice) const noexcept {
        return slice < fRows[row].size() ? fRows[row][slice] : 0;
    }
    // Everything a row holds.
    double Sum(std::size_t row) const noexcept;

private:
    // Widened until a slice holds seconds; gives that slice.
    std::size_t SliceOf(double seconds);
    void Grow(std::size_t slices);
    double fSlice = 0.1;
    std::size_t fSlices = 0;
    std::vector<std::vector<double>> fRows;
};

}  // namespace vesk::cli
