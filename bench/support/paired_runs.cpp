/*
 * Helpers shared by the paired benchmarks: a fresh copy of the database, process processor time
 * read from /proc, a median, and PairedRuns. PairedRuns does all its measuring in its constructor,
 * running every side once per round in rotating order and keeping one figure per side per round.
 * Its median and ratio methods only read those figures afterwards.
 */
#include "paired_runs.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace bench {

void freshCopy(const QString &master, const QString &work)
{
    QFile::remove(work);
    if (!QFile::copy(master, work))
        throw std::runtime_error("cannot copy " + master.toStdString() + " to " + work.toStdString());
    // The permissions are set explicitly so the work copy can be written even when the master file
    // is read-only.
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup);
}

double processorSeconds(int pid)
{
    QFile stat(pid == 0 ? QStringLiteral("/proc/self/stat") : QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command (in parentheses, which may hold blanks): utime is the 14th
    // field of the line, stime the 15th.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // A shorter line has no stime, so it counts as unreadable and gives 0.
    if (f.size() < 13)
        return 0;
    const double tick = double(sysconf(_SC_CLK_TCK));
    // The fields are in clock ticks; for example, 180 + 70 ticks at 100 ticks per second is 2.5 s.
    return (f[11].toDouble() + f[12].toDouble()) / tick;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An odd count takes the middle value; an even count averages the two middle values, so {1, 3,
    // 5, 7} gives (3 + 5) / 2 = 4.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

PairedRuns::PairedRuns(int pairs, std::vector<Side> sides)
    : m_pairs(std::max(1, pairs)), m_sides(std::move(sides)), m_figures(m_sides.size())
{
    const std::size_t n = m_sides.size();
    for (int round = 0; round < m_pairs; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            // With 3 sides, round 0 runs 0, 1, 2, round 1 runs 1, 2, 0, and round 2 runs 2, 0, 1.
            const std::size_t side = (std::size_t(round) + k) % n;
            m_figures[side].push_back(m_sides[side].run(round));
        }
        std::printf("pair %d of %d done\n", round + 1, m_pairs);
    }
}

double PairedRuns::median(std::size_t side) const
{
    return bench::median(m_figures[side]);
}

PairedRuns::Ratio PairedRuns::ratio(std::size_t a, std::size_t b) const
{
    std::vector<double> r;
    for (int i = 0; i < m_pairs; ++i)
        r.push_back(m_figures[b][std::size_t(i)] > 0 ? m_figures[a][std::size_t(i)] / m_figures[b][std::size_t(i)] : 0);
    Ratio out;
    out.median = bench::median(r);
    out.min = *std::min_element(r.begin(), r.end());
    out.max = *std::max_element(r.begin(), r.end());
    return out;
}

void PairedRuns::printRatio(std::size_t a, std::size_t b) const
{
    const Ratio r = ratio(a, b);
    std::printf("  %s / %s: %.2fx median (%.2fx to %.2fx) of %d pairs\n", m_sides[a].name.c_str(),
                m_sides[b].name.c_str(), r.median, r.min, r.max, m_pairs);
}

void PairedRuns::print(const char *unit) const
{
    for (std::size_t s = 0; s < m_sides.size(); ++s)
        std::printf("  %-34s %12.0f %s (median of %d)\n", m_sides[s].name.c_str(), median(s), unit, m_pairs);
    for (std::size_t a = 0; a < m_sides.size(); ++a)
        for (std::size_t b = a + 1; b < m_sides.size(); ++b)
            printRatio(a, b);
}

} // namespace bench
