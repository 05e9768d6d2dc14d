#pragma once

// A board with a real data manager and parameters for the plot and gauge
// tests: values are stored with their seconds of the UTC day, and a
// refresh runs the element's live refresh at a board time.

#include "dbvboardworld.h"

#include "dashboard/dataparameter.h"
#include "dashboard/ui/dbvdashboardelement.h"

#include <QDateTime>

struct PlotWorld
{
    explicit PlotWorld(int parameters = 0) : manager(new DbvDataManager), board(manager)
    {
        board.layout()->setSingleElementColumns(2);
        board.layout()->setSingleElementRows(2);
        for (int i = 0; i < parameters; ++i)
            addParameter(QStringLiteral("Axis %1").arg(i + 1));
    }
    QSharedPointer<DataParameter> addParameter(const QString &label)
    {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(label);
        parameter->setUnit(QStringLiteral("mm"));
        manager->addParameter(parameter);
        parameters.append(parameter);
        return parameter;
    }
    void feed(int index, double seconds, double value)
    {
        manager->addValue(parameters.at(index)->uuid(), seconds, DbvSampleValue::fromFloat(float(value)));
    }
    // The board's clock at that second of 18 December 2026 (UTC; past
    // 86400 the next day) and live.
    void at(double seconds)
    {
        const QDateTime day(QDate(2026, 12, 18), QTime(0, 0), Qt::UTC);
        board.setTime(day.addMSecs(qint64(seconds * 1000)));
        board.setLiveFlagForTest(true);
    }
    template <typename Element> Element *add(const QRect &cells)
    {
        auto *element = new Element(nullptr);
        element->initializeElement(&board);
        if (!board.layout()->addElement(element, cells.x(), cells.y(), cells.width(), cells.height()))
            return nullptr;
        return element;
    }

    QSharedPointer<DbvDataManager> manager;
    TestBoard board;
    QList<QSharedPointer<DataParameter>> parameters;
};
