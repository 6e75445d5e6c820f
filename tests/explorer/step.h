#pragma once

// One thing a user, the pedal or the world does, as one line of text:
//   <verb> <seed> <argument>...
// The seed drives the answers of the message boxes and file choosers that
// the step brings up, so that a recorded step replays with the same answers.
// The last argument may hold spaces (a menu item's caption).

#include <QString>
#include <QStringList>

#include <cstdint>

struct Step
{
    QString verb;
    std::uint32_t seed = 0;
    QStringList args;

    QString arg(int i) const { return args.value(i); }
    int intArg(int i) const { return args.value(i).toInt(); }

    QString toLine() const
    {
        QStringList parts{verb, QString::number(seed)};
        parts += args;
        return parts.join(QLatin1Char(' '));
    }
    // Verbs whose last argument is the rest of the line.
    static int argumentCount(const QString& verb)
    {
        if (verb == QLatin1String("menu") || verb == QLatin1String("notice"))
            return 1;
        if (verb == QLatin1String("type"))
            return 2;
        return -1; // split at every space
    }
    static Step parse(const QString& line)
    {
        Step step;
        QStringList words = line.trimmed().split(QLatin1Char(' '));
        step.verb = words.value(0);
        step.seed = words.value(1).toUInt();
        words = words.mid(2);
        const int count = argumentCount(step.verb);
        if (count > 0 && words.size() > count) {
            const QString rest = words.mid(count - 1).join(QLatin1Char(' '));
            words = words.mid(0, count - 1);
            words.append(rest);
        }
        step.args = words;
        return step;
    }
    // A recorded sequence: one step a line in a file, or steps separated by ';'.
    static QList<Step> parseSequence(const QString& text)
    {
        QList<Step> steps;
        const QChar separator = text.contains(QLatin1Char('\n')) ? QLatin1Char('\n') : QLatin1Char(';');
        for (const QString& line : text.split(separator)) {
            if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('#')))
                steps.append(parse(line));
        }
        return steps;
    }
    static QString joinSequence(const QList<Step>& steps)
    {
        QStringList lines;
        for (const Step& step : steps)
            lines.append(step.toLine());
        return lines.join(QLatin1Char(';'));
    }
};
