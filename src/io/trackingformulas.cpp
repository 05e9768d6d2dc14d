#include "io/trackingformulas.h"

#include "io/formularunner.h"

#include <QScriptEngine>
#include <QScriptSyntaxCheckResult>

TrackingFormulas::TrackingFormulas() = default;
TrackingFormulas::~TrackingFormulas() = default;

FormulaRunner *TrackingFormulas::runner()
{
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
            runner()->evaluate(Values{{0, 0, 0, 0, 0, 0}}, &expression, &aborted);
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

TrackingFormulas::Values TrackingFormulas::evaluate(const Values &raw)
{
    // Six empty expressions need no script.
    return isEmpty() ? raw : runner()->evaluate(raw);
}
