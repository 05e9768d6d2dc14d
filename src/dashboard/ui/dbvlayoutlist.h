#pragma once

#include <qcustomplot.h>

#include <QList>

// A vertical list of equally high elements from the top of its inner
// rectangle; an element that does not fit above the bottom gets a zero
// size. The board does not use it.
//
// Thread: GUI thread only.
class DbvLayoutList : public QCPLayout
{
    Q_OBJECT
public:
    DbvLayoutList();
    ~DbvLayoutList() override;

    double itemHeight() const { return m_itemHeight; }
    void setItemHeight(double height) { m_itemHeight = height; }
    int spacing() const { return m_spacing; }
    void setSpacing(int spacing) { m_spacing = spacing; }

    void addElement(QCPLayoutElement *element);

    int elementCount() const override { return m_elements.size(); }
    QCPLayoutElement *elementAt(int index) const override { return m_elements.value(index, nullptr); }
    QCPLayoutElement *takeAt(int index) override;
    bool take(QCPLayoutElement *element) override;
    // Removes and deletes every element.
    void simplify() override;

protected:
    void updateLayout() override;

private:
    double m_itemHeight = 20.0;
    int m_spacing = 1;
    QList<QCPLayoutElement *> m_elements;
};
