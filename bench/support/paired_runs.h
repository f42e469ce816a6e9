#pragma once
// How every benchmark compares a path with its floor and its limit: each side of a pair starts
// from a fresh copy of the same database at the same attach path, the sides take turns at going
// first (so that whatever else loads the machine weighs on each alike), and the comparison is
// the median of the per-pair ratios with their minimum and maximum, never a ratio of sums.
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Copies `master` over `work` (the path every side attaches), the copy readable and writable.
void freshCopy(const QString &master, const QString &work);

// A measured side: its name and its run of pair `pair`, which returns the side's figure (a
// rate: more is better, such as rows or counts per second).
struct Side {
    std::string name;
    std::function<double(int pair)> run;
};

class PairedRuns {
public:
    // Runs `pairs` rounds of every side; round i starts with side i modulo the sides and goes
    // on in order, so each side goes first as often as any other.
    PairedRuns(int pairs, std::vector<Side> sides);

    int pairs() const { return m_pairs; }
    // The figures of side `side`, one per round.
    const std::vector<double> &figures(std::size_t side) const { return m_figures[side]; }
    double median(std::size_t side) const;

    struct Ratio {
        double median = 0;
        double min = 0;
        double max = 0;
    };
    // figure(a) / figure(b) of each round: median, min, max.
    Ratio ratio(std::size_t a, std::size_t b) const;

    // "<a> / <b>: 0.83x median (0.79x to 0.90x) of 5 pairs"
    void printRatio(std::size_t a, std::size_t b) const;
    // Every side's median figure with `unit`, then each side's ratio to every later side.
    void print(const char *unit) const;

private:
    int m_pairs;
    std::vector<Side> m_sides;
    std::vector<std::vector<double>> m_figures;
};

// Processor time (user and system) that process `pid` has used so far, in seconds; 0 for
// this process. 0 when it cannot be read.
double processorSeconds(int pid);

// The median of `values` (0 for none).
double median(std::vector<double> values);

} // namespace bench
