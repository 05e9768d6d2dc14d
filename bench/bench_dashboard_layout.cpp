// The dashboard board's layout on a 24 x 24 board with 60 elements of one
// parameter each (each arranging a label and a value in a grid of its
// own), offscreen. Prints per operation p50/p99/max:
//   - a layout pass with refresh after new data (every element reads its
//     newest sample and sets its texts; target 5 ms, a twentieth of the
//     100 ms data tick), and the full replot that follows it;
//   - a layout pass with nothing changed (the inner grids skip; target
//     0.5 ms);
//   - one drag step across ten cells, with the overlay replot (target
//     10 ms);
//   - clearElements of the 60 elements.
//
//   bench_dashboard_layout [rounds]       (default 200)

#include "benchstats.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvboardworld.h"
#include "dashboard/ui/dbvlayoutgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kElements = 60;

// A label over a value in a grid that skips unchanged passes.
class BenchElement : public DbvDashboardElement
{
public:
    explicit BenchElement(DbvCanvas *board) : DbvDashboardElement(board) { setConfigKind(1); }
    void initializeElement(DbvCanvas *board) override
    {
        DbvDashboardElement::initializeElement(board);
        // The grid itself needs no plot: it only places the texts.
        m_grid = new DbvLayoutGrid;
        m_label = new QCPTextElement(board, QString(), board->lightFont());
        m_value = new QCPTextElement(board, QString(), board->blackFont());
        m_grid->addElement(0, 0, m_label);
        m_grid->addElement(1, 0, m_value);
    }
    void clearElement() override
    {
        delete m_grid;
        m_grid = nullptr;
    }
    void update(UpdatePhase phase) override
    {
        DbvDashboardElement::update(phase);
        if (!m_grid)
            return;
        if (phase == upLayout)
            m_grid->setOuterRect(rect());
        m_grid->update(phase);
    }
    void updateLabels() override
    {
        if (const ParameterPtr slot = parameter(0); slot && m_label)
            m_label->setText(slot->displayLabel());
    }
    void updateDisplay() override
    {
        const ParameterPtr slot = parameter(0);
        if (!slot || !m_value)
            return;
        const QString text = slot->valueText(0);
        if (text != m_value->text())
            m_value->setText(text);
        m_value->setTextColor(slot->foregroundColor());
    }

private:
    DbvLayoutGrid *m_grid = nullptr;
    QCPTextElement *m_label = nullptr;
    QCPTextElement *m_value = nullptr;
};

// The tests' board, with a layout pass alone (no painting).
class BenchBoard : public TestBoard
{
public:
    using TestBoard::TestBoard;
    void layoutPass()
    {
        plotLayout()->update(QCPLayoutElement::upPreparation);
        plotLayout()->update(QCPLayoutElement::upMargins);
        plotLayout()->update(QCPLayoutElement::upLayout);
    }
};

void printRow(const char *what, const std::vector<double> &us, double targetUs)
{
    const double max = us.empty() ? 0.0 : *std::max_element(us.begin(), us.end());
    std::printf("  %-40s n=%-5zu p50 %9.1f us  p99 %9.1f us  max %9.1f us", what, us.size(),
                percentile(us, 0.5), percentile(us, 0.99), max);
    if (targetUs > 0)
        std::printf("  (target %.0f us)", targetUs);
    std::printf("\n");
}

QList<QSharedPointer<DataParameter>> fill(BenchBoard &board, DbvDataManager &manager,
                                          QList<QSharedPointer<DataParameter>> parameters)
{
    for (int i = 0; i < kElements; ++i) {
        if (parameters.size() <= i) {
            auto parameter = QSharedPointer<DataParameter>::create();
            parameter->setLabel(QStringLiteral("Parameter %1").arg(i + 1));
            parameter->setUnit(QStringLiteral("mm"));
            manager.addParameter(parameter);
            parameters << parameter;
        }
        auto *element = new BenchElement(nullptr);
        element->initializeElement(&board);
        // Twelve columns of 2 x 2 cells, five rows: rows 0 to 9 of the 24 x
        // 24 cells, the rows below free for the drag.
        board.layout()->addElement(element, (i % 12) * 2, (i / 12) * 2, 2, 2);
        element->addParameter(parameters.at(i));
    }
    return parameters;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    auto manager = QSharedPointer<DbvDataManager>::create();
    BenchBoard board(manager);
    board.show();
    QList<QSharedPointer<DataParameter>> parameters = fill(board, *manager, {});
    board.pass();

    std::printf("bench_dashboard_layout: %d elements on 24 x 24 cells, %d rounds, load %s\n", kElements,
                rounds, loadAverageText().c_str());
    std::vector<double> refresh, replot, unchanged, drag, clear;
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < parameters.size(); ++i)
            manager->addValue(parameters.at(i)->uuid(), round, DbvSampleValue::fromInt32(round * 100 + i));
        clock.start();
        board.layoutPass();
        refresh.push_back(clock.nsecsElapsed() / 1000.0);
        clock.start();
        board.replot(QCustomPlot::rpImmediateRefresh);
        replot.push_back(clock.nsecsElapsed() / 1000.0);
        clock.start();
        board.layoutPass();
        unchanged.push_back(clock.nsecsElapsed() / 1000.0);
    }

    // Drag the first element ten rows down into the free rows and back:
    // every step moves it (cells rebuilt) and replots the overlay.
    const QPoint press(2 + 40, 2 + 20);
    QTest::mousePress(&board, Qt::LeftButton, Qt::NoModifier, press);
    for (int step = 0; step < rounds; ++step) {
        const QPoint at = press + QPoint(0, step % 2 ? 0 : 200);
        clock.start();
        board.moveMouse(at);
        drag.push_back(clock.nsecsElapsed() / 1000.0);
        if (board.layout()->elementRow(0) != (step % 2 ? 0 : 10)) {
            std::printf("drag step %d: the element did not move\n", step);
            return 1;
        }
    }
    QTest::mouseRelease(&board, Qt::LeftButton, Qt::NoModifier, press);

    for (int round = 0; round < std::max(10, rounds / 10); ++round) {
        board.layout()->clearElements();
        fill(board, *manager, parameters);
        board.pass();
        clock.start();
        board.layout()->clearElements();
        clear.push_back(clock.nsecsElapsed() / 1000.0);
    }

    printRow("layout pass with refresh (new data)", refresh, 5000);
    printRow("full replot after it", replot, 0);
    printRow("layout pass, nothing changed", unchanged, 500);
    printRow("drag step across ten cells + overlay", drag, 10000);
    printRow("clearElements of 60 elements", clear, 0);
    return 0;
}
