/*
 * Turns the six raw values of a sample into results through script formulas and vets a formula
 * before it is set. The runner is created on first need. prepare() stores batch results in a hash
 * keyed by the raw sample; evaluate() looks there before asking the runner, and setting an
 * expression empties the hash.
 */
#include "io/trackingformulas.h"

#include "io/formularunner.h"

#include <QScriptEngine>
#include <QScriptSyntaxCheckResult>

TrackingFormulas::TrackingFormulas() = default;
TrackingFormulas::~TrackingFormulas() = default;

FormulaRunner *TrackingFormulas::runner()
{
    // A runner created late takes over the expressions stored so far; afterwards setExpression()
    // passes on each change.
    if (!m_runner) {
        m_runner = std::make_unique<FormulaRunner>();
        m_runner->setExpressions(m_expressions);
    }
    return m_runner.get();
}

bool TrackingFormulas::accepts(const QString &expression, QString *why)
{
    QString reason;
    if (expression.size() > MaxLength) {
        reason = QStringLiteral("is longer than %1 characters").arg(MaxLength);
    } else if (!expression.trimmed().isEmpty()) {
        const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(expression);
        if (check.state() != QScriptSyntaxCheckResult::Valid) {
            reason = QStringLiteral("is not a valid formula (%1)").arg(check.errorMessage());
        } else {
            bool aborted = false;
            // Trial run on a sample of six zeros. The candidate goes along as an argument, so
            // m_expressions stays unchanged; the computed values are ignored.
            runner()->evaluate({Values{{0, 0, 0, 0, 0, 0}}}, &expression, &aborted);
            if (aborted)
                reason = QStringLiteral("runs too long or nests too deep");
        }
    }
    if (why)
        *why = reason;
    return reason.isEmpty();
}

void TrackingFormulas::setExpression(int index, const QString &expression)
{
    if (index < 0 || index > 5)
        return;
    m_expressions[size_t(index)] = expression;
    // Prepared values came from the old formulas, and evaluate() would go on returning them.
    m_prepared.clear();
    if (m_runner)
        m_runner->setExpressions(m_expressions);
}

QString TrackingFormulas::expression(int index) const
{
    return index >= 0 && index <= 5 ? m_expressions[size_t(index)] : QString();
}

bool TrackingFormulas::isEmpty() const
{
    for (const QString &expression : m_expressions) {
        if (!expression.isEmpty())
            return false;
    }
    return true;
}

namespace {

QByteArray key(const TrackingFormulas::Values &raw)
{
    // Six times four gives 24 bytes in the machine's own byte order: a key for use within the
    // process.
    return QByteArray(reinterpret_cast<const char *>(raw.data()), int(sizeof(qint32) * raw.size()));
}

} // namespace

TrackingFormulas::Values TrackingFormulas::evaluate(const Values &raw)
{
    // Six empty expressions need no script.
    if (isEmpty())
        return raw;
    const auto prepared = m_prepared.constFind(key(raw));
    if (prepared != m_prepared.constEnd())
        return prepared.value();
    return runner()->evaluate({raw}).constFirst();
}

void TrackingFormulas::prepare(const QVector<Values> &raws)
{
    if (isEmpty() || raws.isEmpty())
        return;
    const QVector<Values> values = runner()->evaluate(raws);
    for (int i = 0; i < raws.size() && i < values.size(); ++i)
        m_prepared.insert(key(raws.at(i)), values.at(i));
}
