#include "shrinking_parent.h"

#include "step.h"
#include "walk.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// How a child ended: clean, or the kind of failure and what it printed about it.
struct Outcome
{
    bool failed = false;
    QString kind;
    QString detail;
    QList<Step> steps; // as the child recorded them, the failing one last
};

Outcome classify(QProcess& child, const QString& output, bool finished)
{
    Outcome outcome;
    const auto lineAfter = [&](const QString& marker) {
        const qsizetype at = output.indexOf(marker);
        return at < 0 ? QString() : output.mid(at).section(QLatin1Char('\n'), 0, 0);
    };
    if (!finished) {
        outcome = {true, QStringLiteral("hang"), QStringLiteral("the child did not end"), {}};
    } else if (output.contains(QLatin1String("ERROR: LeakSanitizer"))) {
        outcome = {true, QStringLiteral("leak"), lineAfter(QStringLiteral("SUMMARY:")), {}};
    } else if (output.contains(QLatin1String("ERROR: AddressSanitizer"))) {
        outcome = {true, QStringLiteral("crash"), lineAfter(QStringLiteral("SUMMARY:")), {}};
    } else if (output.contains(QLatin1String("runtime error:"))) {
        outcome = {true, QStringLiteral("undefined"), lineAfter(QStringLiteral("runtime error:")), {}};
    } else if (child.exitStatus() == QProcess::CrashExit ||
               output.contains(QLatin1String("explorer-crash"))) {
        outcome = {true, QStringLiteral("crash"), lineAfter(QStringLiteral("explorer-crash")), {}};
    } else if (output.contains(QLatin1String("explorer-hang"))) {
        outcome = {true, QStringLiteral("hang"), lineAfter(QStringLiteral("explorer-hang")), {}};
    } else if (output.contains(QLatin1String("explorer-breach "))) {
        const QString line = lineAfter(QStringLiteral("explorer-breach "));
        outcome = {true, line.section(QLatin1Char(' '), 1, 1).chopped(1),
                   line.section(QLatin1Char(' '), 2), {}};
    } else if (child.exitCode() != 0) {
        outcome = {true, QStringLiteral("exit"),
                   QStringLiteral("the child ended with code %1").arg(child.exitCode()), {}};
    }
    return outcome;
}

// Failures alike enough to be one fault: the same kind, and for a violation
// the same sort of message.
QString signature(const Outcome& outcome)
{
    if (outcome.kind == QLatin1String("violation"))
        return outcome.kind + QLatin1Char(' ') + outcome.detail.section(QLatin1Char(' '), 0, 2);
    return outcome.kind;
}

// Steps alike for the first pass of the shortening.
QString groupOf(const Step& step)
{
    return step.verb == QLatin1String("menu") ? step.verb + QLatin1Char(' ') + step.arg(0)
                                              : step.verb;
}

class Explorer
{
public:
    explicit Explorer(const ExplorationPlan& plan) : m_plan(plan) {}

    // One child: a walk from `seed`, or a replay of `sequence` when it is not empty.
    Outcome run(std::uint32_t seed, const QList<Step>& sequence)
    {
        const QString log = m_dir.filePath(QStringLiteral("steps.txt"));
        QStringList args;
        if (sequence.isEmpty()) {
            args = {QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--steps"),
                    QString::number(m_plan.stepsPerWalk)};
        } else {
            const QString file = m_dir.filePath(QStringLiteral("replay.txt"));
            QFile out(file);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(Step::joinSequence(sequence).replace(QLatin1Char(';'), QLatin1Char('\n')).toUtf8() + '\n');
            args = {QStringLiteral("--replay"), file};
        }
        args << QStringLiteral("--log") << log;
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(m_plan.program, args);
        // Far beyond what the steps may take: the child's own watchdog ends a hang first.
        const int steps = sequence.isEmpty() ? m_plan.stepsPerWalk : int(sequence.size());
        const bool finished = child.waitForFinished((120 + 40 * steps) * 1000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        const QString output = QString::fromUtf8(child.readAll());
        Outcome outcome = classify(child, output, finished);
        QFile recorded(log);
        if (recorded.open(QIODevice::ReadOnly))
            outcome.steps = Step::parseSequence(QString::fromUtf8(recorded.readAll()));
        if (outcome.failed)
            m_lastOutput = output;
        return outcome;
    }

    // Drops steps while the replay still fails the same way (delta debugging),
    // until nothing more can go or the shrinking time is spent.
    QList<Step> shrink(QList<Step> steps, const QString& alike, int seconds)
    {
        QElapsedTimer clock;
        clock.start();
        const Step setup = steps.takeFirst(); // the latency line stays
        const auto failsAlike = [&](const QList<Step>& candidate) {
            const Outcome outcome = run(0, QList<Step>{setup} + candidate);
            std::printf("explorer:   %lld steps: %s\n", qlonglong(candidate.size()),
                        outcome.failed ? qPrintable(outcome.kind) : "passes");
            std::fflush(stdout);
            return outcome.failed && signature(outcome) == alike;
        };
        // First whole groups of alike steps (every key, every step of one menu
        // item, every knob...): most steps of a walk play no part in its fault.
        QMap<QString, int> groups;
        for (const Step& step : steps)
            ++groups[groupOf(step)];
        for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
            if (clock.elapsed() >= seconds * 1000LL)
                break;
            QList<Step> candidate;
            for (const Step& step : steps)
                if (groupOf(step) != group.key())
                    candidate.append(step);
            if (candidate.size() < steps.size() && !candidate.isEmpty() && failsAlike(candidate))
                steps = candidate;
        }
        // Then delta debugging: halves, quarters... of what is left.
        int parts = 2;
        while (steps.size() >= 2 && clock.elapsed() < seconds * 1000LL) {
            const qsizetype chunk = (steps.size() + parts - 1) / parts;
            bool dropped = false;
            for (qsizetype start = 0; start < steps.size() && !dropped; start += chunk) {
                if (clock.elapsed() >= seconds * 1000LL)
                    break;
                QList<Step> candidate = steps.mid(0, start) + steps.mid(start + chunk);
                if (failsAlike(candidate)) {
                    steps = candidate;
                    parts = std::max(parts - 1, 2);
                    dropped = true;
                }
            }
            if (!dropped) {
                if (parts >= steps.size())
                    break;
                parts = int(std::min<qsizetype>(steps.size(), 2 * parts));
            }
        }
        return QList<Step>{setup} + steps;
    }

    // Prints what a failed child printed last.
    void report(const QString& what, const Outcome& outcome)
    {
        std::printf("\nexplorer: FAILED: %s: %s: %s\n", qPrintable(what), qPrintable(outcome.kind),
                    qPrintable(outcome.detail));
        std::printf("%s\n", qPrintable(tail(m_lastOutput, 30)));
    }

    // Shortens a failed walk and prints the steps that still fail and the
    // command that replays them.
    void shorten(const QString& what, const Outcome& outcome, int seconds)
    {
        if (outcome.steps.size() < 2)
            return;
        std::printf("\nexplorer: shortening the %lld steps of %s (%s)...\n",
                    qlonglong(outcome.steps.size()), qPrintable(what), qPrintable(outcome.kind));
        std::fflush(stdout);
        const QList<Step> shortened = shrink(outcome.steps, signature(outcome), seconds);
        const QString sequence = Step::joinSequence(shortened);
        std::printf("explorer: %s fails (%s: %s) with these %lld steps:\n", qPrintable(what),
                    qPrintable(outcome.kind), qPrintable(outcome.detail),
                    qlonglong(shortened.size()));
        for (const Step& step : shortened)
            std::printf("    %s\n", qPrintable(step.toLine()));
        std::printf("explorer: replay it with:\n    %s --replay \"%s\"\n",
                    qPrintable(m_plan.program), qPrintable(sequence));
        std::printf("explorer: keep it: add that sequence as one line to "
                    "tests/explorer/regression_seeds.txt\n");
        std::fflush(stdout);
    }

private:
    static QString tail(const QString& text, int lines)
    {
        const QStringList all = text.split(QLatin1Char('\n'));
        return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
    }

    const ExplorationPlan& m_plan;
    QTemporaryDir m_dir;
    QString m_lastOutput;
};

// The regression list: one seed ("seed N" or "N") or one recorded sequence
// (steps separated by ';') a line; '#' starts a comment.
QStringList regressionEntries(const QString& path)
{
    QStringList entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#')))
            entries.append(entry);
    }
    return entries;
}

// Replays every entry of the regression list: a seed walks again, a sequence is replayed.
template <typename SeedWalk>
void replayRegressions(const ExplorationPlan& plan, Explorer& explorer, const SeedWalk& seedWalk,
                       int& failures)
{
    const QStringList entries = regressionEntries(plan.regressionFile);
    std::printf("explorer: %lld regression seeds from %s\n", qlonglong(entries.size()),
                qPrintable(plan.regressionFile));
    static const QRegularExpression seedLine(QStringLiteral("^(seed\\s+)?(\\d+)$"));
    for (const QString& entry : entries) {
        if (const auto match = seedLine.match(entry); match.hasMatch()) {
            seedWalk(match.captured(2).toUInt(),
                     QStringLiteral("regression seed %1").arg(match.captured(2)));
            continue;
        }
        const QList<Step> sequence = Step::parseSequence(entry);
        const Outcome outcome = explorer.run(0, sequence);
        const QString what = QStringLiteral("regression sequence of %1 steps").arg(sequence.size());
        std::printf("explorer: %s: %s\n", qPrintable(what),
                    outcome.failed ? qPrintable(QStringLiteral("FAILED (%1)").arg(outcome.kind))
                                   : "clean");
        if (outcome.failed) {
            ++failures;
            explorer.report(what, outcome);
            std::printf("explorer: replay it with:\n    %s --replay \"%s\"\n",
                        qPrintable(plan.program), qPrintable(entry));
        }
        std::fflush(stdout);
    }
}

} // namespace

int explore(const ExplorationPlan& plan)
{
    Explorer explorer(plan);
    int failures = 0;
    // The failures to shorten, one of each kind, found while the budget lasts.
    QList<std::pair<QString, Outcome>> toShorten;
    QStringList kindsSeen;
    const auto seedWalk = [&](std::uint32_t seed, const QString& what) {
        const Outcome outcome = explorer.run(seed, {});
        std::printf("explorer: %s (latency %d ms): %s\n", qPrintable(what), latencyForSeed(seed),
                    outcome.failed ? qPrintable(QStringLiteral("FAILED (%1)").arg(outcome.kind))
                                   : "clean");
        if (outcome.failed) {
            ++failures;
            explorer.report(what, outcome);
            std::printf("explorer: replay the walk with:\n    %s --seed %u --steps %d\n",
                        qPrintable(plan.program), seed, plan.stepsPerWalk);
            if (!kindsSeen.contains(signature(outcome))) {
                kindsSeen.append(signature(outcome));
                toShorten.append({what, outcome});
            }
        }
        std::fflush(stdout);
    };

    if (plan.fresh) {
        // A fresh seed each run, from the clock.
        const auto first = std::uint32_t(QDateTime::currentMSecsSinceEpoch() % 1000000000);
        std::printf("explorer: fresh seeds from %u, %d s, %d steps a walk\n", first,
                    plan.budgetSeconds, plan.stepsPerWalk);
        std::fflush(stdout);
        QElapsedTimer clock;
        clock.start();
        for (std::uint32_t seed = first; clock.elapsed() < plan.budgetSeconds * 1000LL; ++seed)
            seedWalk(seed, QStringLiteral("seed %1").arg(seed));
    } else {
        std::printf("explorer: %lld fixed seeds, %d steps a walk\n",
                    qlonglong(plan.fixedSeeds.size()), plan.stepsPerWalk);
        for (const std::uint32_t seed : plan.fixedSeeds)
            seedWalk(seed, QStringLiteral("fixed seed %1").arg(seed));
        replayRegressions(plan, explorer, seedWalk, failures);
    }

    // Each kind of failure the walks found, shortened, in the time given to shortening.
    for (qsizetype i = 0; i < toShorten.size(); ++i)
        explorer.shorten(toShorten[i].first, toShorten[i].second,
                         int(plan.shrinkSeconds / toShorten.size()));
    std::printf("explorer: %s\n", failures ? "FAILED" : "every walk held every invariant");
    return failures ? 1 : 0;
}
