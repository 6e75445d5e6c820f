// The explorer: walks the editor's windows at random with the virtual pedal
// and checks after every step what must always hold (see invariants.h).
//
//   tst_explorer                        check: the fixed seeds, then the regression
//                                       list; shortens a failure (what ctest runs)
//   tst_explorer --fresh                search: fresh seeds for KORVO_EXPLORE_SECONDS;
//                                       shortens a failure (scripts/explore)
//   tst_explorer --seed N [--steps K]   one walk from seed N
//   tst_explorer --replay FILE|"s;s;.." one recorded sequence of steps
//
// Each walk and replay runs in a child process, so that a crash is caught
// and its steps kept.

#include "shrinking_parent.h"
#include "step.h"
#include "walk.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

// The walks every check makes, the same on every run; fresh seeds are a
// search (scripts/explore), and what one finds joins the regression list.
// Even seeds run the bridge at 1 ms, odd ones at 16 ms.
const QList<std::uint32_t> FixedSeeds = {1, 2, 3, 4, 5, 6, 7, 8};

int environmentOr(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

QList<Step> readSequence(const QString& argument)
{
    QFile file(argument);
    if (!argument.contains(QLatin1Char(';')) && file.open(QIODevice::ReadOnly))
        return Step::parseSequence(QString::fromUtf8(file.readAll()));
    return Step::parseSequence(argument);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const auto value = [&](const char* option) {
        const qsizetype at = args.indexOf(QLatin1String(option));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };

    WalkOptions walk;
    walk.logPath = value("--log");
    walk.steps = value("--steps").isEmpty() ? environmentOr("KORVO_EXPLORE_STEPS", 60)
                                            : value("--steps").toInt();
    if (!value("--replay").isEmpty()) {
        walk.replaying = true;
        walk.replay = readSequence(value("--replay"));
        if (walk.replay.isEmpty()) {
            std::fprintf(stderr, "explorer: no steps in %s\n", qPrintable(value("--replay")));
            return 2;
        }
        return runWalk(walk);
    }
    if (!value("--seed").isEmpty()) {
        bool ok = false;
        walk.seed = value("--seed").toUInt(&ok);
        if (!ok || walk.steps < 1) {
            std::fprintf(stderr, "explorer: --seed wants a number, --steps a positive number\n");
            return 2;
        }
        return runWalk(walk);
    }

    ExplorationPlan plan;
    plan.fresh = args.contains(QLatin1String("--fresh"));
    plan.fixedSeeds = FixedSeeds;
    plan.budgetSeconds = environmentOr("KORVO_EXPLORE_SECONDS", plan.budgetSeconds);
    plan.stepsPerWalk = environmentOr("KORVO_EXPLORE_STEPS", plan.stepsPerWalk);
    plan.shrinkSeconds = environmentOr("KORVO_SHRINK_SECONDS", plan.shrinkSeconds);
    plan.regressionFile = value("--regressions").isEmpty()
                              ? QStringLiteral(KORVO_EXPLORER_REGRESSIONS)
                              : value("--regressions");
    plan.program = app.applicationFilePath();
    return explore(plan);
}
