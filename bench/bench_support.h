#pragma once

// What every benchmark program of the editor shares: dialogs that answer
// without a window, and a main that runs the benchmarks inside a Qt
// application on the offscreen platform.

#include "core/dialogs.h"

#include <QApplication>

#include <benchmark/benchmark.h>

class SilentDialogs : public Dialogs
{
public:
    void showMessage(const QString&) override {}
    bool confirm(const QString&) override { return true; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
};

inline int runBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
